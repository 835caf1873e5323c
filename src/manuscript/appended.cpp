// The trailer of an appended manuscript, the program's length record, and
// reading the running reader's own manuscript.
#include "manuscript/appended.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "message/message.h"

namespace quire {

namespace {

constexpr size_t kMarkSize = 16;
constexpr size_t kChecked = kTrailerSize - 4;  // the trailer's bytes under its own checksum

struct ProgramEndRecord {
  uint8_t mark[kMarkSize];
  uint8_t length[8];
};
static_assert(sizeof(ProgramEndRecord) == kProgramEndRecordSize);

}  // namespace

// The running program's record. quire-bind finds it by its mark in a copy
// of the program and writes the length there; volatile, so that the
// compiler does not take the zero it starts with as known. The mark's bytes
// stand only here: the search below reads them from this record.
[[gnu::used, gnu::section(".quire_end")]] const volatile ProgramEndRecord programEndRecord = {
    {'Q', 'U', 'I', 'R', 'E', '-', 'P', 'R', 'O', 'G', 'R', 'A', 'M', '-', 'E', 'N'}, {}};
static_assert(std::string_view(kProgramEndSection) == ".quire_end");

namespace {

uint64_t Read64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void Append(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Checksum(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // crc32 takes at most 4 GiB at a time; an appended part is far smaller.
  return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

bool CheckAppendedPart(std::span<const uint8_t> tail, uint64_t programLength, AppendedImage& image,
                       std::string& problem) {
  return CheckHeldAppendedPart(HoldStatic(tail), programLength, image, problem);
}

bool CheckHeldAppendedPart(const HeldBytes& held, uint64_t programLength, AppendedImage& image, std::string& problem) {
  const std::span<const uint8_t> tail = held.bytes;
  if (tail.size() < kTrailerSize) {
    problem = Cat("only ", tail.size(), " bytes follow the program, too few for a manuscript");
    return false;
  }
  const uint8_t* t = tail.data() + tail.size() - kTrailerSize;
  if (std::memcmp(t, kTrailerMark, kMarkSize) != 0) {
    problem = "the file does not end with the manuscript's trailer: it is cut short or damaged";
    return false;
  }
  if (Read32(t + kChecked) != Checksum({t, kChecked})) {
    problem = "the manuscript's trailer is damaged";
    return false;
  }
  image = {Read64(t + 16), Read64(t + 24)};
  const uint64_t length = tail.size() - kTrailerSize;
  if (image.offset != programLength) {
    problem = Cat("the trailer puts the manuscript at byte ", image.offset, ", not after the program at byte ",
                  programLength);
    return false;
  }
  if (image.length != length) {
    problem = Cat("the manuscript has ", length, " bytes where its trailer gives ", image.length,
                  ": bytes were lost or added");
    return false;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  SweepHeld(held, 0, static_cast<size_t>(length), [&](std::span<const uint8_t> part) {
    crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
  });
  if (Read32(t + 32) != static_cast<uint32_t>(crc)) {
    problem = "the manuscript's bytes do not match its checksum";
    return false;
  }
  return true;
}

std::optional<AppendedImage> FindTrailer(std::span<const uint8_t> file) {
  if (file.size() < kTrailerSize) return std::nullopt;
  const uint64_t offset = Read64(file.data() + file.size() - kTrailerSize + 16);
  if (offset > file.size() - kTrailerSize) return std::nullopt;
  AppendedImage image;
  std::string problem;
  if (!CheckAppendedPart(file.subspan(static_cast<size_t>(offset)), offset, image, problem)) {
    return std::nullopt;
  }
  return image;
}

std::vector<uint8_t> MakeTrailer(uint64_t offset, std::span<const uint8_t> image) {
  std::vector<uint8_t> t(kTrailerMark, kTrailerMark + kMarkSize);
  Append(t, offset, 8);
  Append(t, image.size(), 8);
  Append(t, Checksum(image), 4);
  Append(t, Checksum(t), 4);
  return t;
}

std::span<const uint8_t> ElfSection(std::span<const uint8_t> program, std::string_view name) {
  Elf64_Ehdr file;
  if (program.size() < sizeof file) return {};
  std::memcpy(&file, program.data(), sizeof file);
  if (std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0 || file.e_ident[EI_CLASS] != ELFCLASS64 ||
      file.e_ident[EI_DATA] != ELFDATA2LSB || file.e_shentsize != sizeof(Elf64_Shdr) ||
      file.e_shoff > program.size() || file.e_shnum > (program.size() - file.e_shoff) / sizeof(Elf64_Shdr) ||
      file.e_shstrndx >= file.e_shnum) {
    return {};
  }
  const auto bytes = [&program](uint64_t offset, uint64_t size) {
    return offset <= program.size() && size <= program.size() - offset ? program.subspan(offset, size)
                                                                        : std::span<const uint8_t>{};
  };
  const auto header = [&](size_t i) {
    Elf64_Shdr section;
    std::memcpy(&section, program.data() + file.e_shoff + i * sizeof section, sizeof section);
    return section;
  };
  const Elf64_Shdr names = header(file.e_shstrndx);
  const std::span<const uint8_t> table = bytes(names.sh_offset, names.sh_size);
  for (size_t i = 0; i < file.e_shnum; ++i) {
    const Elf64_Shdr section = header(i);
    if (section.sh_type == SHT_NOBITS || section.sh_name >= table.size()) continue;
    const auto* start = reinterpret_cast<const char*>(table.data() + section.sh_name);
    const size_t room = table.size() - section.sh_name;
    if (strnlen(start, room) < room && std::string_view(start) == name) {
      return bytes(section.sh_offset, section.sh_size);
    }
  }
  return {};
}

std::optional<size_t> FindProgramEndRecord(std::span<const uint8_t> program) {
  uint8_t mark[kMarkSize];
  for (size_t i = 0; i < kMarkSize; ++i) mark[i] = programEndRecord.mark[i];
  if (program.size() < sizeof(ProgramEndRecord)) return std::nullopt;
  // A reader keeps the record in a section of its own: there it is the
  // first, since the mark's bytes stand nowhere else in a program.
  const std::span<const uint8_t> own = ElfSection(program, kProgramEndSection);
  if (own.size() >= sizeof(ProgramEndRecord) && std::memcmp(own.data(), mark, kMarkSize) == 0) {
    return static_cast<size_t>(own.data() - program.data());
  }
  // A mark counts only where the record's length bytes still follow it.
  const auto room = program.first(program.size() - sizeof(ProgramEndRecord) + kMarkSize);
  const void* hit = ::memmem(room.data(), room.size(), mark, kMarkSize);
  if (hit == nullptr) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(hit) - room.data());
}

uint64_t ReadProgramLength(std::span<const uint8_t> program, size_t at) {
  return Read64(program.data() + at + kMarkSize);
}

void WriteProgramLength(std::span<uint8_t> program, size_t at, uint64_t length) {
  for (int i = 0; i < 8; ++i) program[at + kMarkSize + i] = static_cast<uint8_t>(length >> (8 * i));
}

uint64_t OwnProgramLength() {
  uint8_t length[8];
  for (size_t i = 0; i < 8; ++i) length[i] = programEndRecord.length[i];
  return Read64(length);
}

// Plain C stdio: a stream iterator would throw on a read error (a directory
// opens but cannot be read), and nothing here may throw.
bool ReadAllFrom(std::FILE* file, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint8_t buffer[16384];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return std::ferror(file) == 0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const bool read = ReadAllFrom(file, bytes);
  std::fclose(file);
  return read;
}

namespace {

// Whether the open file fd is this running program: its ELF header is the
// one loaded in memory, found from the program headers' place.
bool IsThisProgram(int fd) {
  Elf64_Ehdr header;
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
  const uintptr_t phdr = getauxval(AT_PHDR);
  if (phdr == 0 || phdr < header.e_phoff) return false;
  return std::memcmp(reinterpret_cast<const void*>(phdr - header.e_phoff), &header, sizeof header) == 0;
}

// The descriptor of the program run from one (quire-bind runs the reader it
// makes in memory so), which the kernel names /dev/fd/N, once it proves to
// be this program; it is not handed on to programs run later. -1 when the
// program was started by a path.
int ProgramDescriptor(const char* started) {
  const std::string_view name = started != nullptr ? started : "";
  if (!name.starts_with("/dev/fd/") || name.size() == 8 || name.size() > 12 ||
      name.find_first_not_of("0123456789", 8) != std::string_view::npos) {
    return -1;
  }
  const int fd = std::atoi(started + 8);
  if (!IsThisProgram(fd) || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return fd;
}

// The running program's file, opened read-only: /proc/self/exe, or where
// /proc is not mounted (a bare chroot or container), the descriptor it was
// run from, or else the path it was started by, which stays right as long
// as the working directory has not changed since. `running` tells whether
// the file is surely the one running, which the system lets no one write
// or cut short while it runs (text file busy), so that it may be mapped.
int OpenOwnProgram(bool& running) {
  const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  const int descriptor = ProgramDescriptor(started);
  running = true;
  const int own = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (own >= 0) return own;
  if (descriptor >= 0) return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  running = false;
  return started != nullptr ? open(started, O_RDONLY | O_CLOEXEC) : -1;
}

// The bytes after the first programLength bytes of the open file, when
// there are no more than an appended manuscript can have: mapped when the
// file is the running program, else read.
bool HoldTail(int fd, bool running, uint64_t programLength, HeldBytes& tail, std::string& problem) {
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "the reader's own file cannot be read";
    return false;
  }
  const auto end = static_cast<uint64_t>(info.st_size);
  if (end < programLength) {
    problem = "the file is shorter than the reader's own program";
    return false;
  }
  const uint64_t size = end - programLength;
  if (size > kMaxAppendedSize) {
    problem = Cat(size, " bytes follow the program, more than a manuscript can have");
    return false;
  }
  const bool held = running ? HoldFileRange(fd, programLength, size, tail) : ReadFileRange(fd, programLength, size, tail);
  if (!held) problem = "the reader's own file cannot be read";
  return held;
}

// Holds the image in the descriptor that kViewImageVariable names, from
// its start: mapped when it is sealed against shrinking (quire-bind seals
// the memory file it hands over), else read. The variable is taken from
// the environment and the descriptor closed, so that neither reaches the
// programs the reader runs later.
bool HoldViewedImage(const char* named, HeldBytes& image, std::string& problem) {
  problem = "the text handed to the reader cannot be read";
  const std::string_view number = named;
  const bool digits = !number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == number.npos;
  const int fd = digits ? std::atoi(named) : -1;
  unsetenv(kViewImageVariable);
  if (fd < 0) return false;
  struct stat info{};
  const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                     static_cast<uint64_t>(info.st_size) <= kMaxUnicodeImageSize;
  const int seals = fcntl(fd, F_GET_SEALS);
  const bool fixed = seals >= 0 && (seals & F_SEAL_SHRINK) != 0;
  const auto size = static_cast<uint64_t>(info.st_size);
  const bool held = sized && (fixed ? HoldFileRange(fd, 0, size, image) : ReadFileRange(fd, 0, size, image));
  close(fd);
  return held;
}

}  // namespace

// Holds only what follows the program, not the program itself.
OwnManuscript ReadOwnManuscript() {
  OwnManuscript own;
  if (const char* viewed = std::getenv(kViewImageVariable)) {
    const bool held = HoldViewedImage(viewed, own.image, own.problem);
    own.state = held ? OwnManuscriptState::Appended : OwnManuscriptState::Damaged;
    if (held) own.problem.clear();
    return own;
  }
  const uint64_t programLength = OwnProgramLength();
  if (programLength == 0) return own;
  own.state = OwnManuscriptState::Damaged;
  bool running = false;
  const int fd = OpenOwnProgram(running);
  if (fd < 0) {
    own.problem = "the reader's own file cannot be opened";
    return own;
  }
  HeldBytes tail;
  const bool held = HoldTail(fd, running, programLength, tail, own.problem);
  close(fd);
  AppendedImage image;
  if (!held || !CheckHeldAppendedPart(tail, programLength, image, own.problem)) return own;
  own.image = {tail.bytes.first(static_cast<size_t>(image.length)), tail.holder, tail.mapped};
  own.state = OwnManuscriptState::Appended;
  return own;
}

}  // namespace quire
