// Finding and making the trailer of an appended manuscript.
#include "manuscript/appended.h"

#include <sys/auxv.h>

#include <cstdio>
#include <cstring>

namespace quire {

static uint64_t Read64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The trailer's image, when the 32 bytes at the end of a file of fileSize
// bytes are a sound trailer.
static std::optional<AppendedImage> ParseTrailer(const uint8_t* t, uint64_t fileSize) {
  if (std::memcmp(t, kTrailerMark, 16) != 0) return std::nullopt;
  AppendedImage image{Read64(t + 16), Read64(t + 24)};
  // The image must lie wholly between the program and the trailer.
  const uint64_t room = fileSize - kTrailerSize;
  if (image.offset > room || image.length != room - image.offset) return std::nullopt;
  return image;
}

std::optional<AppendedImage> FindTrailer(std::span<const uint8_t> file) {
  if (file.size() < kTrailerSize) return std::nullopt;
  return ParseTrailer(file.data() + file.size() - kTrailerSize, file.size());
}

std::vector<uint8_t> MakeTrailer(uint64_t offset, uint64_t length) {
  std::vector<uint8_t> t(kTrailerMark, kTrailerMark + 16);
  for (uint64_t v : {offset, length}) {
    for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return t;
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

// The appended image of an open program file, if it has a sound trailer.
static std::optional<std::vector<uint8_t>> ReadAppendedFrom(std::FILE* in) {
  if (std::fseek(in, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(in);
  if (end < static_cast<long>(kTrailerSize)) return std::nullopt;
  const auto size = static_cast<uint64_t>(end);
  uint8_t trailer[kTrailerSize];
  if (std::fseek(in, end - static_cast<long>(kTrailerSize), SEEK_SET) != 0 ||
      std::fread(trailer, 1, kTrailerSize, in) != kTrailerSize) {
    return std::nullopt;
  }
  const std::optional<AppendedImage> image = ParseTrailer(trailer, size);
  if (!image) return std::nullopt;
  std::vector<uint8_t> bytes(image->length);
  if (std::fseek(in, static_cast<long>(image->offset), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

// The running program's file. Where /proc is not mounted (a bare chroot or
// container), the path it was started by, which stays right as long as the
// working directory has not changed since.
static std::FILE* OpenOwnProgram() {
  if (std::FILE* in = std::fopen("/proc/self/exe", "rb")) return in;
  const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return started != nullptr ? std::fopen(started, "rb") : nullptr;
}

// Reads only the trailer and the image, not the whole program. Plain stdio:
// a file stream would bring the C++ locale machinery into the static reader.
std::optional<std::vector<uint8_t>> ReadOwnAppendedImage() {
  std::FILE* in = OpenOwnProgram();
  if (in == nullptr) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = ReadAppendedFrom(in);
  std::fclose(in);
  return bytes;
}

}  // namespace quire
