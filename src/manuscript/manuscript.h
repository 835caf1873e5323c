// The manuscript: header block, text block and word table, their byte
// layout, the checks that make a manuscript safe to read, and the rule by
// which a stored line is read. Lines, sections and table entries are counted
// from 1; the arrays below are 0-based, so section k is sectionNames[k - 1].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/held_bytes.h"

namespace quire {

// A line number, 1-based; wide enough for the Unicode kind's lines.
using LineNumber = uint32_t;

// Sizes and limits of the layout.
inline constexpr size_t kHeaderSize = 36946;
inline constexpr size_t kWordTableSize = 768;
inline constexpr size_t kMaxTextSize = 64512;
inline constexpr int kMaxLines = 16800;
inline constexpr int kMaxSections = 56;
inline constexpr int kMaxSectionStarts = 140;
inline constexpr int kMaxMenuHeaderLines = 3;
inline constexpr int kMaxInfoLines = 10;
inline constexpr int kWordCount = 128;
inline constexpr int kTitleCapacity = 30;
inline constexpr int kNameCapacity = 40;
inline constexpr int kInfoCapacity = 58;
inline constexpr int kWordCapacity = 5;
inline constexpr int kMaxMargin = 80;

// Bytes with a meaning inside a stored line.
inline constexpr uint8_t kCR = 13;
inline constexpr uint8_t kTabCode = 9;
inline constexpr uint8_t LiteralLineMark = 1;
inline constexpr uint8_t kHiddenChar = 126;  // '~': zero width, never shown or written
inline constexpr uint8_t kFirstWordCode = 127;
inline constexpr uint8_t kLastWordCode = 254;
// The filler of every byte that no field uses.
inline constexpr uint8_t kFillerByte = 'I';

// Zero-width style switches.
enum StyleCode : uint8_t {
  kUnderlineOn = 3,
  kUnderlineOff = 4,
  kBoldOff = 5,
  kBoldOn = 6,
  kItalicOn = 16,
  kItalicOff = 17,
};
// True for the six style switches.
constexpr bool IsStyleCode(uint8_t b) {
  return b == 3 || b == 4 || b == 5 || b == 6 || b == 16 || b == 17;
}
// True for the switches that turn a style on (3, 6, 16).
constexpr bool IsStyleOn(uint8_t b) { return b == 3 || b == 6 || b == 16; }

// A text field of capacity N: a length and N character bytes.
template <size_t N>
struct TextField {
  uint8_t length = 0;
  std::array<uint8_t, N> chars{};

  std::string_view text() const {
    return {reinterpret_cast<const char*>(chars.data()), length <= N ? length : N};
  }
  // Stores text cut to N characters; the tail is the filler byte.
  void Set(std::string_view value) {
    chars.fill(kFillerByte);
    length = static_cast<uint8_t>(value.size() < N ? value.size() : N);
    for (size_t i = 0; i < length; ++i) chars[i] = static_cast<uint8_t>(value[i]);
  }
};

// The header block's fields, in layout order.
struct ManuscriptHeader {
  uint8_t leftMargin = 0;
  uint8_t schemeNumber = 0;
  TextField<kTitleCapacity> title;
  uint8_t menuHeaderCount = 0;
  std::array<TextField<kNameCapacity>, kMaxMenuHeaderLines> menuHeaderLines;
  uint8_t menuColours = 1;
  uint8_t sectionCount = 0;
  std::array<TextField<kNameCapacity>, kMaxSections> sectionNames;
  // The reader keeps no place for this manuscript: the text said
  // `@history off`, stored in the reserved run before lineCount.
  bool historyOff = false;
  uint16_t lineCount = 0;
  std::array<uint16_t, kMaxLines> LineIndex{};  // offset in the text block of line i + 1
  uint8_t sectionStartCount = 0;
  std::array<uint16_t, kMaxSectionStarts> sectionStarts{};  // first line of section k + 1
  uint8_t compressed = 0;
  uint8_t infoLineCount = 0;
  std::array<TextField<kInfoCapacity>, kMaxInfoLines> infoLines;
  uint8_t outputOptions = 0;
};

// 128 fragments of 1 to 5 characters for the codes 127..254.
struct WordTable {
  std::array<TextField<kWordCapacity>, kWordCount> entries;
};

// The two kinds: the classic one (header block, word table, text block of
// PC codes) and the Unicode one (manuscript/unicode.h).
enum class ManuscriptKind : uint8_t { Classic, Unicode };

struct UnicodeText;

// The three pieces, in memory for the whole run. The viewer may change the
// header (padded names, menu colours); the text and the words never change.
// A Unicode manuscript fills the header too (see FillClassicHeader: its
// labels as PC codes, its first 65,535 lines) and keeps its text in
// `unicode`; text and words stay empty.
struct Manuscript {
  ManuscriptKind kind = ManuscriptKind::Classic;
  ManuscriptHeader header;
  std::vector<uint8_t> text;  // ManuscriptText: at most 64,512 bytes
  WordTable words;
  std::shared_ptr<const UnicodeText> unicode;  // the Unicode kind's front and pieces
  // Classic: each line begins just after the CR that ends the one before,
  // as the binder writes them (the loader sees it); the search then looks
  // across lines at once.
  bool linesInOrder = false;
};

// The manuscript's number of lines, of either kind.
LineNumber TotalLines(const Manuscript& manuscript);
// The first line of section k (1-based) of either kind; 0 when there is none.
LineNumber SectionStart(const Manuscript& manuscript, int k);
// The number of sections of either kind.
int SectionCount(const Manuscript& manuscript);

// The header fields from a 36,946-byte header block.
ManuscriptHeader ReadHeader(std::span<const uint8_t, kHeaderSize> block);
// The 36,946-byte header block; bytes that no field uses are the filler.
std::vector<uint8_t> WriteHeader(const ManuscriptHeader& header);
// The 128 entries from a 768-byte word table.
WordTable ReadWordTable(std::span<const uint8_t, kWordTableSize> block);
// The 768-byte word table; entry tails are the filler.
std::vector<uint8_t> WriteWordTable(const WordTable& words);

// Builds a manuscript from its three pieces and checks every field against
// the layout's limits and every line index against the text block. On a
// fault gives false and a message that says what is wrong.
bool LoadManuscript(std::span<const uint8_t> header, std::span<const uint8_t> text,
                    std::span<const uint8_t> words, Manuscript& out, std::string& error);

// The three pieces joined in one image: header block, word table, text block;
// for a Unicode manuscript its own image.
std::vector<uint8_t> JoinPieces(const Manuscript& manuscript);
// The one loader entry for both kinds: an image that begins with the
// Unicode mark is loaded and checked as the Unicode kind, any other as
// LoadManuscript of an image that JoinPieces made.
// The image is copied (a classic one's text block, a Unicode one whole).
bool LoadManuscriptImage(std::span<const uint8_t> image, Manuscript& out, std::string& error);
// The same for a held image, of which a Unicode manuscript keeps a copy of
// the holder and reads the bytes in place, copying none.
bool LoadHeldImage(const HeldBytes& image, Manuscript& out, std::string& error);

// One text block holds every line, so selecting the block for a line changes
// nothing and gives the line number back.
inline uint16_t SelectTextBlock(uint16_t n) { return n; }

// A stored line: its bytes up to, not including, the CR, past any literal mark.
struct StoredLine {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  bool literal = false;
};

// Opens line n (1..lineCount) of a classic manuscript by the reading rule; a
// line above lineCount is empty, and so is every line of a Unicode one
// (line_items.h reads both). Relies on LoadManuscript's check that a CR
// ends every line.
StoredLine OpenLine(const Manuscript& manuscript, LineNumber n);

// True when byte b of line stands for a word-table entry.
inline bool IsWordCode(const Manuscript& manuscript, const StoredLine& line, uint8_t b) {
  return manuscript.header.compressed != 0 && !line.literal && b >= kFirstWordCode &&
         b <= kLastWordCode;
}
// The text that word code (127..254) stands for.
inline std::string_view WordFor(const Manuscript& manuscript, uint8_t code) {
  return manuscript.words.entries[code - kFirstWordCode].text();
}
// Columns that byte b of line takes on the screen: eight for a TAB, its
// word's length for a word code, none for a style code or '~', else one.
inline int ItemWidth(const Manuscript& manuscript, const StoredLine& line, uint8_t b) {
  if (b == kTabCode) return 8;
  if (IsWordCode(manuscript, line, b)) return static_cast<int>(WordFor(manuscript, b).size());
  if (IsStyleCode(b) || b == kHiddenChar) return 0;
  return 1;
}

}  // namespace quire
