// Finding the reader to copy, appending a manuscript to it, and running it
// from memory.
#include "standalone.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/write_all.h"
#include "manuscript/appended.h"
#include "manuscript/reader_mark.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

// The folder this program is in, or none when /proc cannot say (then only
// the configured folders are looked in, never the working folder).
fs::path OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// "a, b or c": the places looked at for a reader.
std::string Places(const std::vector<fs::path>& paths) {
  return ListedWithOr(std::vector<std::string>(paths.begin(), paths.end()));
}

}  // namespace

const ReaderTarget& TargetOf(const Options& o) {
  const ReaderTarget* target = FindReaderTarget(o.target);
  return target != nullptr ? *target : OwnTarget();
}

std::string ReaderPath(const Options& o) {
  if (!o.reader.empty()) return o.reader;
  const std::optional<fs::path> found = FindReader(TargetOf(o), OwnFolder());
  return found ? found->string() : std::string();
}

int ListTargets() {
  for (const ReaderTarget& target : ReaderTargets()) {
    const std::optional<fs::path> found = FindReader(target, OwnFolder());
    const std::string name(target.name);
    if (found) {
      std::printf("%-8s %s\n", name.c_str(), found->string().c_str());
    } else {
      std::printf("%-8s none: looked for %s\n", name.c_str(),
                  Places(ReaderCandidates(target, OwnFolder())).c_str());
    }
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The reader's folders looked in, when none is found.
static std::string NoReader(const Options& o) {
  return "no reader for " + std::string(TargetOf(o).name) + " is installed: looked for " +
         Places(ReaderCandidates(TargetOf(o), OwnFolder())) + " (--reader names one)";
}

// The path of the reader to copy or run; empty after saying none is there.
static std::string FoundReader(const Options& o) {
  const std::string path = ReaderPath(o);
  if (path.empty()) Refuse(NoReader(o));
  return path;
}

// Why reader (the bytes of the file at path) is no sound Quire reader for
// the target, or "" when it is one; gives the length of its own program (0:
// it never had a manuscript appended).
static std::string ReaderProblem(const Options& o, const std::string& path, std::span<const uint8_t> reader,
                                 uint64_t& program) {
  // The reader's length record tells it where its program ends; a reader
  // that already carries a manuscript, whole or damaged, gives its program.
  const std::optional<size_t> record = FindProgramEndRecord(reader);
  if (!record || !CarriesReaderMark(reader)) {
    return path + " is not a Quire reader; --reader names the reader program (quire) or a reader "
                  "that quire-bind made";
  }
  // The reader found for a machine, or the one --reader names for --target,
  // must be a program for that machine.
  const ReaderTarget& target = TargetOf(o);
  const std::optional<uint16_t> machine = ElfMachine(reader);
  if ((o.reader.empty() || !o.target.empty()) && target.machine != EM_NONE && machine &&
      *machine != target.machine) {
    return path + " is a reader for " + MachineName(*machine) + ", not for " + std::string(target.name);
  }
  program = ReadProgramLength(reader, *record);
  if (program > reader.size() || (program != 0 && program < *record + kProgramEndRecordSize)) {
    return "the reader " + path + " is damaged: its program is cut short";
  }
  return "";
}

// The same, said: false after saying why it is no sound reader.
static bool CheckReader(const Options& o, const std::string& path, std::span<const uint8_t> reader,
                        uint64_t& program) {
  const std::string problem = ReaderProblem(o, path, reader, program);
  return problem.empty() || Refuse(problem);
}

static std::string CannotRead(const std::string& path, int error) {
  return "cannot read the reader " + path + ": " + std::strerror(error) + " (--reader names it)";
}

static bool CannotReadReader(const std::string& path) { return Refuse(CannotRead(path, errno)); }

// The reader's own program with the image and its trailer appended.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader) {
  const std::string path = FoundReader(o);
  if (path.empty()) return false;
  if (!ReadWholeFile(path, reader)) return CannotReadReader(path);
  uint64_t program = 0;
  if (!CheckReader(o, path, reader, program)) return false;
  const std::optional<size_t> record = FindProgramEndRecord(reader);
  if (program != 0) reader.resize(static_cast<size_t>(program));
  WriteProgramLength(reader, *record, reader.size());
  const uint64_t offset = reader.size();
  reader.insert(reader.end(), image.begin(), image.end());
  const std::vector<uint8_t> trailer = MakeTrailer(offset, image);
  reader.insert(reader.end(), trailer.begin(), trailer.end());
  return true;
}

// Why the reader that --view runs (check.path, found) cannot be run, or ""
// when it proves a sound Quire reader. Looked at in place, not read.
static std::string ViewReaderProblem(const Options& o, const std::string& path) {
  if (path.empty()) return NoReader(o);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info{};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    return CannotRead(path, error);
  }
  const size_t size = static_cast<size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  ::close(fd);
  if (mapped == MAP_FAILED) return CannotRead(path, error);
  uint64_t program = 0;
  std::string problem = ReaderProblem(o, path, std::span(static_cast<const uint8_t*>(mapped), size), program);
  ::munmap(mapped, size);
  return problem;
}

void CheckViewReader(const Options& o, ViewReaderCheck& check) {
  if (check.looked) return;
  check.path = ReaderPath(o);
  check.problem = ViewReaderProblem(o, check.path);
  check.looked = true;
}

// What the reader keeps a viewed text's place by, with its content: the
// sources' full paths, a line each; "-" when one is standard input, for
// which it keeps nothing.
static std::string ViewedSources(const Options& o) {
  std::vector<std::string> sources = {o.source};
  sources.insert(sources.end(), o.moreSources.begin(), o.moreSources.end());
  std::string paths;
  for (const std::string& source : sources) {
    if (source == "-") return "-";
    char* real = ::realpath(source.c_str(), nullptr);
    std::error_code ec;
    paths += real != nullptr ? std::string(real) : fs::absolute(source, ec).string();
    std::free(real);
    paths += '\n';
  }
  paths.pop_back();
  return paths;
}

// Runs the reader file itself on the image, which it is handed in a file
// that lives only in memory, by an inherited descriptor that
// kViewImageVariable names: nothing of the program is copied.
int View(const Options& o, const std::vector<uint8_t>& image, ViewReaderCheck& check) {
  CheckViewReader(o, check);
  if (!check.problem.empty()) return Refuse(check.problem), 1;
  const std::string& reader = check.path;
  const int fd = ::memfd_create("quire-view", MFD_ALLOW_SEALING);
  if (fd < 0) {
    std::perror("quire-bind: cannot hand the text to the reader");
    return 1;
  }
  if (!WriteAll(fd, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()))) {
    std::perror("quire-bind: cannot hand the text to the reader");
    return 1;
  }
  // Sealed, the file can no longer shrink, so the reader may map it rather
  // than read it; unsealed, the reader reads it.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  // A source piped in leaves standard input at its end: the reader's keys
  // come from the terminal itself then.
  if (!::isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (tty >= 0) {
      ::dup2(tty, STDIN_FILENO);
      ::close(tty);
    }
  }
  ::setenv("QUIRE_VIEW_SOURCE", ViewedSources(o).c_str(), 1);
  ::setenv(kViewImageVariable, std::to_string(fd).c_str(), 1);
  char name[] = "quire";
  std::vector<char*> argv = {name};
  std::string scheme = o.scheme;
  if (!scheme.empty()) argv.push_back(scheme.data());
  argv.push_back(nullptr);
  ::execv(reader.c_str(), argv.data());
  std::perror("quire-bind: cannot run the reader");
  return 1;
}

}  // namespace quire
