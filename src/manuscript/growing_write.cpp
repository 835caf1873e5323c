// The growing text's records as quire-bind writes them.
#include "manuscript/growing.h"
#include "manuscript/unicode.h"

namespace quire {

namespace {

// Shifting puts the low byte first whatever the machine's own byte order: 0x00000102 goes out as
// 02 01 00 00.
void Put(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> FrontRecord(uint8_t kind, const UnicodeFront& front) {
  const std::vector<uint8_t> bytes = WriteUnicodeFront(front);
  std::vector<uint8_t> out = {kind};
  // The length counts the front's bytes alone, not the kind byte or these four.
  Put(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace

std::vector<uint8_t> PieceRecord(std::string_view text, uint32_t lines, int level) {
  const std::vector<uint8_t> stored = CompressUnicodePiece(text, level);
  std::vector<uint8_t> out = {kPieceRecord};
  // The 8 covers the two numbers put next: a stored frame of 100 bytes gives a length of 108.
  Put(out, static_cast<uint32_t>(8 + stored.size()));
  Put(out, lines);
  // The size before compression; the frame's own size is the record's length less 8.
  Put(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

std::vector<uint8_t> SoFarRecord(const UnicodeFront& front) { return FrontRecord(kSoFarRecord, front); }

std::vector<uint8_t> EndRecord(const UnicodeFront& front) { return FrontRecord(kEndRecord, front); }

}  // namespace quire
