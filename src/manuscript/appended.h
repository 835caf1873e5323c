// A manuscript appended to the reader's program: the image (JoinPieces)
// follows the program's own bytes and a 40-byte trailer ends the file, all
// numbers little-endian:
//   16 bytes  "QUIRE MANUSCRIPT" (the mark)
//    8 bytes  offset of the image from the start of the file: the program's length
//    8 bytes  length of the image
//    4 bytes  CRC-32 of the image
//    4 bytes  CRC-32 of the 36 bytes before it
// The program itself holds a record, a mark and eight bytes, into which
// quire-bind writes the program's length when it appends a manuscript. So
// a reader knows where its own program ends without the trailer (also when
// it is static or stripped): a record of 0 means no manuscript was ever
// appended, and any other value means one must follow, whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/manuscript.h"
#include "manuscript/unicode.h"

namespace quire {

inline constexpr size_t kTrailerSize = 40;
inline constexpr char kTrailerMark[17] = "QUIRE MANUSCRIPT";
// The most that may follow a program: an image at the limits of either kind.
inline constexpr size_t kMaxAppendedSize = kMaxUnicodeImageSize + kTrailerSize;
static_assert(kMaxUnicodeImageSize > kHeaderSize + kWordTableSize + kMaxTextSize);

struct AppendedImage {
  uint64_t offset = 0;  // where the image starts; also the plain program's length
  uint64_t length = 0;
};

// Checks what follows a program of programLength bytes in its file (tail:
// the bytes from there to the end): one image and a sound trailer that
// gives that place and length and whose checksums hold. On success gives
// the image's place in the file; otherwise says what is wrong.
bool CheckAppendedPart(std::span<const uint8_t> tail, uint64_t programLength, AppendedImage& image,
                       std::string& problem);
// The same for held bytes: the checksum's pass gives back the mapped pages
// it read.
bool CheckHeldAppendedPart(const HeldBytes& tail, uint64_t programLength, AppendedImage& image, std::string& problem);
// The image appended to file bytes, when its trailer is sound and its
// checksums hold.
std::optional<AppendedImage> FindTrailer(std::span<const uint8_t> file);
// The trailer for image, appended at offset.
std::vector<uint8_t> MakeTrailer(uint64_t offset, std::span<const uint8_t> image);

inline constexpr size_t kProgramEndRecordSize = 24;
// The section a reader keeps its length record in, so that it is found
// from the program's section headers, not looked for through the whole
// program (a megabyte on every view).
inline constexpr char kProgramEndSection[] = ".quire_end";
// The bytes of a program file's section of that name (a 64-bit
// little-endian ELF file, as every reader is), as its section headers give
// them; empty when it has none, or its headers do not hold together.
std::span<const uint8_t> ElfSection(std::span<const uint8_t> program, std::string_view name);
// Where a reader's program keeps its length record: the position of the
// first record in its bytes, or none when it has none.
std::optional<size_t> FindProgramEndRecord(std::span<const uint8_t> program);
// The program length that the record at `at` holds (0: never bound).
uint64_t ReadProgramLength(std::span<const uint8_t> program, size_t at);
// Writes length into the record at `at`.
void WriteProgramLength(std::span<uint8_t> program, size_t at, uint64_t length);

// What the running reader carries.
enum class OwnManuscriptState : uint8_t { None, Appended, Damaged };
struct OwnManuscript {
  OwnManuscriptState state = OwnManuscriptState::None;
  HeldBytes image;             // the image, when Appended: mapped, or read when small
  std::string problem;         // what is wrong, when Damaged
};
// The running reader's own record: the length of its program, or 0.
uint64_t OwnProgramLength();
// The environment variable by which quire-bind, viewing a text, hands the
// reader it runs the text's image: the number of an inherited descriptor.
inline constexpr char kViewImageVariable[] = "QUIRE_VIEW_IMAGE";
// The manuscript the running program shows: the image handed to it for
// viewing, else the one appended to it, checked. A large image is mapped,
// not read, where its file cannot shrink while the reader runs (the running
// program's own file; a view's memory file sealed against shrinking).
OwnManuscript ReadOwnManuscript();

// Reads an open stream to its end; false on a read error.
bool ReadAllFrom(std::FILE* file, std::vector<uint8_t>& bytes);
// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace quire
