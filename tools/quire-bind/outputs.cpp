// Writing the outputs all or none, and refusing one that would destroy an input.
#include "outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/write_all.h"
#include "options.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

// Writes out.bytes to a new file beside out.path. mkstemp makes the file
// afresh, so no link is followed, no file of the same name is replaced and
// two runs never share one; the mode is what a plain create would give.
bool WriteTemporary(Output& out) {
  std::string name = out.path.string() + ".quire-bind-tmp.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  out.temporary = name;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, (out.executable ? 0777 : 0666) & ~mask) == 0;
  ok = ok && WriteAll(fd, std::string_view(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size()));
  const bool closed = ::close(fd) == 0;
  return ok && closed;
}

void RemoveTemporaries(const std::vector<Output>& outputs, size_t from) {
  std::error_code ec;
  for (size_t i = from; i < outputs.size(); ++i) {
    if (!outputs[i].temporary.empty()) fs::remove(outputs[i].temporary, ec);
  }
}

}  // namespace

// Adds the file at path (links followed) to the inputs, when it exists.
void NoteInput(std::vector<Input>& inputs, const std::string& path, std::string what) {
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) inputs.push_back(Input{info.st_dev, info.st_ino, std::move(what)});
}

// Adds standard input, when it is a file that an output could replace.
void NoteStandardInput(std::vector<Input>& inputs) {
  struct stat info{};
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    inputs.push_back(Input{info.st_dev, info.st_ino, "the source (standard input)"});
  }
}

// An output that is one of the inputs, two outputs that name one file, or
// an output that is a directory or no regular file would destroy a file or
// fail only at the renames, after some outputs are in place: refused before
// anything is written.
bool CheckOutputs(const std::vector<fs::path>& paths, const std::vector<Input>& inputs) {
  std::vector<fs::path> seen;
  for (const fs::path& path : paths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      return Refuse("cannot write " + path.string() + ": it is a directory");
    }
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
      // A device, a pipe or a socket would be replaced by a plain file at
      // the rename (as root, /dev/null itself).
      if (!S_ISREG(info.st_mode)) {
        return Refuse("cannot write " + path.string() + ": it is not a regular file");
      }
      for (const Input& input : inputs) {
        if (info.st_dev == input.device && info.st_ino == input.inode) {
          return Refuse("cannot write " + path.string() + ": it is " + input.what + "; name another output");
        }
      }
    }
    fs::path full = fs::weakly_canonical(path, ec);
    if (ec) full = fs::absolute(path, ec).lexically_normal();
    if (std::find(seen.begin(), seen.end(), full) != seen.end()) {
      return Refuse(path.string() + " is named for two outputs");
    }
    seen.push_back(full);
  }
  return true;
}

// Writes every output or, on any failure, none.
bool WriteAll(std::vector<Output> outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!WriteTemporary(outputs[i])) {
      Refuse("cannot write " + outputs[i].path.string() + ": " + std::strerror(errno));
      RemoveTemporaries(outputs, 0);
      return false;
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::error_code ec;
    fs::rename(outputs[i].temporary, outputs[i].path, ec);
    if (ec) {
      Refuse("cannot write " + outputs[i].path.string() + ": " + ec.message());
      RemoveTemporaries(outputs, i);
      return false;
    }
  }
  return true;
}

}  // namespace quire
