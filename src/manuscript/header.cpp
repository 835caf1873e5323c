// The byte layout of the header block and the word table: offsets of every
// field, 16-bit numbers little-endian, text fields as a length byte and
// their capacity in character bytes.
#include <algorithm>
#include <string_view>

#include "manuscript/manuscript.h"

namespace quire {

namespace {

// Field offsets in the header block.
constexpr size_t kLeftMarginAt = 1;
constexpr size_t kSchemeAt = 2;
constexpr size_t kTitleAt = 3;
constexpr size_t kMenuHeaderCountAt = 34;
constexpr size_t kMenuHeaderLinesAt = 35;
constexpr size_t kMenuColoursAt = 158;
constexpr size_t kSectionCountAt = 159;
constexpr size_t kSectionNamesAt = 160;
// The reserved run of 14 bytes before lineCount holds the mark
// "@history off" in a manuscript whose text says so, else the filler, so
// the header of every other text is what it always was.
constexpr size_t kReservedRunAt = 2456;
constexpr std::string_view kHistoryOffMark = "@history off";
constexpr size_t kLineCountAt = 2470;
constexpr size_t kLineIndexAt = 2472;
constexpr size_t kSectionStartCountAt = 36072;
constexpr size_t kSectionStartsAt = 36073;
constexpr size_t kCompressedAt = 36353;
constexpr size_t kInfoLineCountAt = 36354;
constexpr size_t kInfoLinesAt = 36355;
constexpr size_t kOutputOptionsAt = 36945;

uint16_t Word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t value) {
  b[at] = static_cast<uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<uint8_t>(value >> 8);
}

template <size_t N>
TextField<N> Field(std::span<const uint8_t> b, size_t at) {
  TextField<N> field;
  field.length = b[at];
  std::copy_n(b.begin() + at + 1, N, field.chars.begin());
  return field;
}

// Writes the field's length and text; the tail keeps the filler.
template <size_t N>
void PutField(std::vector<uint8_t>& b, size_t at, const TextField<N>& field) {
  const std::string_view text = field.text();
  b[at] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + at + 1);
}

}  // namespace

ManuscriptHeader ReadHeader(std::span<const uint8_t, kHeaderSize> b) {
  ManuscriptHeader h;
  h.leftMargin = b[kLeftMarginAt];
  h.schemeNumber = b[kSchemeAt];
  h.title = Field<kTitleCapacity>(b, kTitleAt);
  h.menuHeaderCount = b[kMenuHeaderCountAt];
  for (int j = 0; j < kMaxMenuHeaderLines; ++j) {
    h.menuHeaderLines[j] = Field<kNameCapacity>(b, kMenuHeaderLinesAt + 41 * j);
  }
  h.menuColours = b[kMenuColoursAt];
  h.sectionCount = b[kSectionCountAt];
  for (int k = 0; k < kMaxSections; ++k) {
    h.sectionNames[k] = Field<kNameCapacity>(b, kSectionNamesAt + 41 * k);
  }
  h.historyOff = std::equal(kHistoryOffMark.begin(), kHistoryOffMark.end(), b.begin() + kReservedRunAt);
  h.lineCount = Word(b, kLineCountAt);
  for (int i = 0; i < kMaxLines; ++i) h.LineIndex[i] = Word(b, kLineIndexAt + 2 * i);
  h.sectionStartCount = b[kSectionStartCountAt];
  for (int k = 0; k < kMaxSectionStarts; ++k) {
    h.sectionStarts[k] = Word(b, kSectionStartsAt + 2 * k);
  }
  h.compressed = b[kCompressedAt];
  h.infoLineCount = b[kInfoLineCountAt];
  for (int i = 0; i < kMaxInfoLines; ++i) {
    h.infoLines[i] = Field<kInfoCapacity>(b, kInfoLinesAt + 59 * i);
  }
  h.outputOptions = b[kOutputOptionsAt];
  return h;
}

// Entries beyond the counts are fields no one reads: they stay filler.
std::vector<uint8_t> WriteHeader(const ManuscriptHeader& h) {
  std::vector<uint8_t> b(kHeaderSize, kFillerByte);
  b[kLeftMarginAt] = h.leftMargin;
  b[kSchemeAt] = h.schemeNumber;
  PutField(b, kTitleAt, h.title);
  b[kMenuHeaderCountAt] = h.menuHeaderCount;
  for (int j = 0; j < std::min<int>(h.menuHeaderCount, kMaxMenuHeaderLines); ++j) {
    PutField(b, kMenuHeaderLinesAt + 41 * j, h.menuHeaderLines[j]);
  }
  b[kMenuColoursAt] = h.menuColours;
  b[kSectionCountAt] = h.sectionCount;
  for (int k = 0; k < std::min<int>(h.sectionCount, kMaxSections); ++k) {
    PutField(b, kSectionNamesAt + 41 * k, h.sectionNames[k]);
  }
  if (h.historyOff) std::copy(kHistoryOffMark.begin(), kHistoryOffMark.end(), b.begin() + kReservedRunAt);
  PutWord(b, kLineCountAt, h.lineCount);
  for (int i = 0; i < std::min<int>(h.lineCount, kMaxLines); ++i) {
    PutWord(b, kLineIndexAt + 2 * i, h.LineIndex[i]);
  }
  b[kSectionStartCountAt] = h.sectionStartCount;
  for (int k = 0; k < std::min<int>(h.sectionStartCount, kMaxSectionStarts); ++k) {
    PutWord(b, kSectionStartsAt + 2 * k, h.sectionStarts[k]);
  }
  b[kCompressedAt] = h.compressed;
  b[kInfoLineCountAt] = h.infoLineCount;
  for (int i = 0; i < std::min<int>(h.infoLineCount, kMaxInfoLines); ++i) {
    PutField(b, kInfoLinesAt + 59 * i, h.infoLines[i]);
  }
  b[kOutputOptionsAt] = h.outputOptions;
  return b;
}

WordTable ReadWordTable(std::span<const uint8_t, kWordTableSize> b) {
  WordTable words;
  for (int e = 0; e < kWordCount; ++e) words.entries[e] = Field<kWordCapacity>(b, 6 * e);
  return words;
}

std::vector<uint8_t> WriteWordTable(const WordTable& words) {
  std::vector<uint8_t> b(kWordTableSize, kFillerByte);
  for (int e = 0; e < kWordCount; ++e) PutField(b, 6 * e, words.entries[e]);
  return b;
}

}  // namespace quire
