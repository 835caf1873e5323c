// The save command's files on POSIX: each call's result is tested where it
// is made, and a failure is kept in the file's failed flag for the command.
#include "output/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "output/write_all.h"
#include "screen/charset.h"

namespace quire {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the file itself takes writing: a replacement written beside it
// must not get round a read-only file.
bool CanWrite(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A new file in the folder of the file that path names (a link is
// followed), with that file's permissions, to take its place when complete.
bool CreateBeside(OutputFile& file, const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string target = resolved;
  std::free(resolved);
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const size_t slash = target.rfind('/');
  std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The old file's owner where we may give it (as root), and its mode.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Another user's file that we may write: the replacement is ours.
  }
  fchmod(fd, st.st_mode & 07777);
  file.fd = fd;
  file.path = temp;
  file.replaces = target;
  file.removable = true;
  return true;
}

bool OpenInPlace(OutputFile& file, const std::string& path) {
  // A pipe with no reader is refused rather than waited for.
  const int fd = OpenWithoutWaiting(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  file.fd = fd;
  file.path = path;
  // Never delete a device or a pipe that was named (as root, /dev/full could go).
  file.removable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

bool FlushOutput(OutputFile& file) {
  if (file.used > 0 && !WriteAll(file.fd, {file.buffer, file.used})) file.failed = true;
  file.used = 0;
  return !file.failed;
}

}  // namespace

std::string OutputPath(std::string_view typedName) {
  std::string path = Cp437ToUtf8(typedName);
  // HOME alone: the password database would tie the one-file reader to
  // the shared libraries of the glibc it was linked with.
  const char* home = std::getenv("HOME");
  if (path.starts_with("~/") && home != nullptr && *home != '\0') path.replace(0, 1, home);
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateOutputFile(OutputFile& file, const std::string& path, bool overwrite) {
  file.fd = -1;
  file.path.clear();
  file.replaces.clear();
  file.removable = false;
  file.failed = false;
  file.used = 0;
  if (overwrite && IsRegularFile(path)) {
    if (!CanWrite(path)) return false;
    if (CreateBeside(file, path)) return true;
    // A folder that takes no new file: writing in place is the one way left.
  }
  return OpenInPlace(file, path);
}

bool WriteOutput(OutputFile& file, std::string_view bytes) {
  while (!bytes.empty() && !file.failed) {
    if (file.used == kOutputBufferSize && !FlushOutput(file)) break;
    const size_t count = std::min(bytes.size(), kOutputBufferSize - file.used);
    std::memcpy(file.buffer + file.used, bytes.data(), count);
    file.used += count;
    bytes.remove_prefix(count);
  }
  return !file.failed;
}

bool CloseOutputFile(OutputFile& file) {
  bool ok = FlushOutput(file);
  // A replacement must be on the disk before it takes the old file's name.
  if (ok && !file.replaces.empty()) ok = fsync(file.fd) == 0;
  if (close(file.fd) != 0) ok = false;
  file.fd = -1;
  if (!file.replaces.empty()) {
    if (ok) ok = rename(file.path.c_str(), file.replaces.c_str()) == 0;
    if (!ok) unlink(file.path.c_str());
  }
  return ok;
}

void DiscardOutputFile(OutputFile& file) {
  close(file.fd);
  file.fd = -1;
  if (file.removable) unlink(file.path.c_str());
}

}  // namespace quire
