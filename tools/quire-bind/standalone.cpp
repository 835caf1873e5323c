// Finding the reader to copy, appending a manuscript to it, and running it
// from memory.
#include "standalone.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "manuscript/appended.h"
#include "manuscript/reader_mark.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

// Where the reader to copy may be, in order: quire beside this program (the
// build folder, or the bin folder both are installed in), then the libexec
// and bin folders of the prefix this program is installed in, reached from
// its own folder and then as configured.
std::vector<fs::path> ReaderCandidates() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path folder = self.parent_path();
  return {folder / "quire",
          folder / QUIRE_LIBEXEC_FROM_BIN / "quire" / "quire",
          fs::path(QUIRE_INSTALL_LIBEXECDIR) / "quire" / "quire",
          fs::path(QUIRE_INSTALL_BINDIR) / "quire"};
}

}  // namespace

// The reader to copy: --reader, else the first candidate that is a file.
std::string ReaderPath(const Options& o) {
  if (!o.reader.empty()) return o.reader;
  const std::vector<fs::path> candidates = ReaderCandidates();
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return candidates.front().string();
}

// The reader's own program with the image and its trailer appended.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader) {
  const std::string path = ReaderPath(o);
  if (!ReadWholeFile(path, reader)) {
    return Refuse("cannot read the reader " + path + ": " + std::strerror(errno) + " (--reader names it)");
  }
  // The reader's length record tells it where its program ends; a reader
  // that already carries a manuscript, whole or damaged, gives its program.
  const std::optional<size_t> record = FindProgramEndRecord(reader);
  if (!record || !CarriesReaderMark(reader)) {
    return Refuse(path + " is not a Quire reader; --reader names the reader program (quire) or a reader "
                         "that quire-bind made");
  }
  const uint64_t program = ReadProgramLength(reader, *record);
  if (program > reader.size() || (program != 0 && program < *record + kProgramEndRecordSize)) {
    return Refuse("the reader " + path + " is damaged: its program is cut short");
  }
  if (program != 0) reader.resize(static_cast<size_t>(program));
  WriteProgramLength(reader, *record, reader.size());
  const uint64_t offset = reader.size();
  reader.insert(reader.end(), image.begin(), image.end());
  const std::vector<uint8_t> trailer = MakeTrailer(offset, image);
  reader.insert(reader.end(), trailer.begin(), trailer.end());
  return true;
}

// Runs the reader with the manuscript from a file that lives only in memory.
int View(const Options& o, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> reader;
  if (!MakeReader(o, image, reader)) return 1;
  const int fd = ::memfd_create("quire-view", MFD_CLOEXEC);
  if (fd < 0) {
    std::perror("quire-bind: cannot make the reader in memory");
    return 1;
  }
  for (size_t done = 0; done < reader.size();) {
    const ssize_t n = ::write(fd, reader.data() + done, reader.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror("quire-bind: cannot make the reader in memory");
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  // A source piped in leaves standard input at its end: the reader's keys
  // come from the terminal itself then.
  if (!::isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (tty >= 0) {
      ::dup2(tty, STDIN_FILENO);
      ::close(tty);
    }
  }
  char name[] = "quire";
  char* const argv[] = {name, nullptr};
  ::fexecve(fd, argv, environ);
  std::perror("quire-bind: cannot run the reader");
  return 1;
}

}  // namespace quire
