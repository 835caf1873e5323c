// A manuscript appended to an executable: the image (JoinPieces) follows the
// program's own bytes and a 32-byte trailer ends the file:
//   16 bytes  "QUIRE MANUSCRIPT" (the mark)
//    8 bytes  offset of the image from the start of the file, little-endian
//    8 bytes  length of the image, little-endian
// A standalone reader is the reader's executable with an image and its
// trailer appended; stripping them gives the reader back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quire {

inline constexpr size_t kTrailerSize = 32;
inline constexpr char kTrailerMark[17] = "QUIRE MANUSCRIPT";

struct AppendedImage {
  uint64_t offset = 0;  // where the image starts; also the plain program's length
  uint64_t length = 0;
};

// The trailer at the end of file bytes, when there is a sound one.
std::optional<AppendedImage> FindTrailer(std::span<const uint8_t> file);
// The 32-byte trailer for an image of length bytes appended at offset.
std::vector<uint8_t> MakeTrailer(uint64_t offset, uint64_t length);
// Reads an open stream to its end; false on a read error.
bool ReadAllFrom(std::FILE* file, std::vector<uint8_t>& bytes);
// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// The image appended to the running executable, if any.
std::optional<std::vector<uint8_t>> ReadOwnAppendedImage();

}  // namespace quire
