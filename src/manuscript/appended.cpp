// Finding and making the trailer of an appended manuscript.
#include "manuscript/appended.h"

#include <cstdio>
#include <cstring>
#include <fstream>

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

// Reads only the trailer and the image, not the whole program.
std::optional<std::vector<uint8_t>> ReadOwnAppendedImage() {
  std::ifstream in("/proc/self/exe", std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto size = static_cast<uint64_t>(in.tellg());
  if (size < kTrailerSize) return std::nullopt;
  uint8_t trailer[kTrailerSize];
  in.seekg(static_cast<std::streamoff>(size - kTrailerSize));
  if (!in.read(reinterpret_cast<char*>(trailer), kTrailerSize)) return std::nullopt;
  const std::optional<AppendedImage> image = ParseTrailer(trailer, size);
  if (!image) return std::nullopt;
  std::vector<uint8_t> bytes(image->length);
  in.seekg(static_cast<std::streamoff>(image->offset));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quire
