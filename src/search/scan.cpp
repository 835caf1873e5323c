// The scan of the search range. A line is expanded only when its stored
// bytes can give every character of the search text: a table over the 256
// byte values, made once per search, says which characters each byte gives
// (itself in either case, a word's, a TAB's blanks). Between two looks at
// the keyboard (every 80 lines) the lines' bytes are not read one by one:
// the bytes that can give one of the text's characters (the rarest whose
// bytes are few: itself in either case, a word or two) are looked for
// across the lines, 64 bytes at a time, and only a line that holds one is
// looked at. A line that may hold the text is expanded into one buffer on
// the stack, folded in place and searched from each place of the text's
// rarest character, found with memchr; nothing is allocated or built per
// line.
// The progress is only written into the grid (the device decides when to
// show it).
#include "search/scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "manuscript/fold.h"
#include "manuscript/line_decoder.h"
#include "manuscript/line_items.h"
#include "manuscript/plain_text.h"
#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"
#include "screen/keyboard.h"
#include "search/highlight.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr int kCheckEvery = 80;
constexpr int kProgressColumn = 13;

// The share of the range done before line, in whole percent, at columns
// 13..16 of the bottom row.
void ShowProgress(Viewer& viewer, unsigned line) {
  const ViewState& state = viewer.state;
  const auto done = static_cast<uint32_t>(line - state.searchFirst);
  const auto size = static_cast<uint32_t>(state.searchLast - state.searchFirst + 1);
  auto figure = static_cast<uint32_t>(std::round(static_cast<double>(done) / size * 100.0));
  // Three columns, right-aligned (at most "100"), and the sign.
  char text[] = "   %";
  for (size_t at = 3; at-- > 0 && (figure != 0 || at == 2); figure /= 10) text[at] = static_cast<char>('0' + figure % 10);
  WriteAt(*viewer.screen, kProgressColumn, state.screenRows, state.promptColour, std::string_view(text, 4));
}


// Each byte as the search folds it.
std::array<uint8_t, 256> SearchFold() {
  std::array<uint8_t, 256> fold;
  for (size_t b = 0; b < fold.size(); ++b) fold[b] = static_cast<uint8_t>(b);
  FoldForSearch(std::span<uint8_t>(fold));
  return fold;
}

// About how often a folded character stands in a text, per mille: English
// letters by their usual frequency, the blank most often, other characters
// seldom. Only used to pick the characters to look for when there are many.
int Frequency(uint8_t ch) {
  static constexpr int kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                       67, 75, 19, 1,  60, 63, 91, 28, 10, 24, 2, 20, 1};
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch == ' ') return 180;
  return 5;
}

// For each stored byte, a bit for each of the search text's characters
// (its rarest 15 where it has more) that the byte gives the folded line:
// the character itself in either case, a word that holds it, a TAB's
// blanks. A line can hold the text only when its bytes give every one.
// One table for lines with word codes, one for those without (a literal
// line, or a manuscript without a word table); the CR that ends a line has
// a bit of its own, so that one look at each byte finds both.
constexpr uint16_t kCRBit = 0x8000;
constexpr size_t kMostKeys = 15;
struct KeyTables {
  std::array<uint16_t, 256> words{}, literal{};
  uint16_t all = 0;  // the bits of every key; 0: the text is empty, no line holds it
};

KeyTables MakeKeyTables(const Manuscript& manuscript, std::string_view pattern, const std::array<uint8_t, 256>& fold) {
  std::string keys;
  for (const char ch : pattern) {
    if (keys.find(ch) == std::string::npos) keys += ch;
  }
  std::sort(keys.begin(), keys.end(), [](char a, char b) {
    return Frequency(static_cast<uint8_t>(a)) < Frequency(static_cast<uint8_t>(b));
  });
  if (keys.size() > kMostKeys) keys.resize(kMostKeys);
  // The bit of each folded character that is a key; then each byte's bits
  // from the character it folds to, a word's from its characters.
  std::array<uint16_t, 256> keyBit{};
  KeyTables t;
  for (size_t k = 0; k < keys.size(); ++k) {
    keyBit[static_cast<uint8_t>(keys[k])] = static_cast<uint16_t>(1u << k);
    t.all |= static_cast<uint16_t>(1u << k);
  }
  const bool words = manuscript.header.compressed != 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    t.literal[byte] = byte == kTabCode ? keyBit[' '] : IsStyleCode(byte) ? 0 : keyBit[fold[byte]];
    t.words[byte] = t.literal[byte];
    if (words && byte >= kFirstWordCode && byte <= kLastWordCode) {
      t.words[byte] = 0;
      for (const char c : WordFor(manuscript, byte)) t.words[byte] |= keyBit[fold[static_cast<uint8_t>(c)]];
    }
  }
  t.literal[kCR] = t.words[kCR] = kCRBit;
  return t;
}

// Whether the bytes of stored line n give every character of the text.
bool MayHold(const Manuscript& manuscript, const KeyTables& tables, unsigned n) {
  const uint8_t* p = manuscript.text.data() + manuscript.header.LineIndex[n - 1];
  const bool words = manuscript.header.compressed != 0;
  const bool literal = !words || *p == LiteralLineMark;
  const uint16_t* gives = literal ? tables.literal.data() : tables.words.data();
  if (words && *p == LiteralLineMark) ++p;
  // Every line ends with a CR (the loader checks it), which stops the look.
  uint16_t seen = 0;
  for (; (gives[*p] & kCRBit) == 0; ++p) seen |= gives[*p];
  return seen == tables.all;
}

// The first place (1-based) where the folded pattern stands in the folded
// text, or 0: from each place of its character at `anchor` (a rare one),
// a comparison of the whole.
uint8_t FindFirst(std::string_view pattern, size_t anchor, std::string_view text) {
  const size_t m = pattern.size();
  if (m == 0 || m > text.size()) return 0;
  const char* const first = text.data();
  const char* const last = first + (text.size() - m);  // the last place the pattern may start
  for (const char* t = first; t <= last; ++t) {
    const auto* hit = static_cast<const char*>(
        std::memchr(t + anchor, pattern[anchor], static_cast<size_t>(last - t) + 1));
    if (hit == nullptr) return 0;
    t = hit - anchor;
    if (std::memcmp(t, pattern.data(), m) == 0) return static_cast<uint8_t>(t - first + 1);
  }
  return 0;
}

// The bytes that can give one key, to find the next line that may hold
// the text: up to six looked for all at once, more by a look at each
// byte. A line can pass the filter only when it holds one of them.
constexpr int kMostSkipBytes = 6;
struct ByteSkip {
  std::array<bool, 256> in{};
  std::array<uint8_t, kMostSkipBytes> bytes{};
  int count = 0;  // of bytes; above kMostSkipBytes, `in` is read for each byte
  int key = 0;    // the key they give
};

// The skip for the key of least rank(k) among those whose bytes are few,
// else for the key with the fewest bytes; key k's bytes are those whose
// bits hold mask << k. Each key's bytes are counted in one pass over the
// byte values, then the chosen one's are listed.
template <typename Bits, typename Rank>
ByteSkip MakeSkip(int keys, uint32_t mask, Bits bits, Rank rank) {
  ByteSkip best;
  if (keys == 0) return best;
  const int shift = std::countr_zero(mask);
  const uint32_t all = (1u << keys) - 1;
  std::array<int, 32> counts{};
  for (int b = 0; b < 256; ++b) {
    for (uint32_t set = bits(static_cast<uint8_t>(b)) >> shift & all; set != 0; set &= set - 1) {
      ++counts[static_cast<size_t>(std::countr_zero(set))];
    }
  }
  bool bestFew = false;
  int bestRank = 0;
  for (int k = 0; k < keys; ++k) {
    const int count = counts[static_cast<size_t>(k)];
    const bool few = count <= kMostSkipBytes;
    if (k == 0 || (few && (!bestFew || rank(k) < bestRank)) ||
        (!few && !bestFew && count < counts[static_cast<size_t>(best.key)])) {
      best.key = k;
      bestFew = few;
      bestRank = rank(k);
    }
  }
  for (int b = 0; b < 256; ++b) {
    if ((bits(static_cast<uint8_t>(b)) & mask << best.key) == 0) continue;
    best.in[static_cast<size_t>(b)] = true;
    if (best.count < kMostSkipBytes) best.bytes[static_cast<size_t>(best.count)] = static_cast<uint8_t>(b);
    ++best.count;
  }
  return best;
}

// Sixteen bytes, compared with a byte all at once (SSE2, NEON).
using Block = uint8_t __attribute__((vector_size(16)));
using BlockHalves = uint64_t __attribute__((vector_size(16)));
constexpr size_t kBlocksAtOnce = 4;

// The place of the first byte of a block whose hits are set, or 16.
size_t FirstHit(Block hits) {
  const auto halves = reinterpret_cast<BlockHalves>(hits);
  if constexpr (std::endian::native == std::endian::little) {
    if (halves[0] != 0) return static_cast<size_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0) return 8 + static_cast<size_t>(std::countr_zero(halves[1])) / 8;
    return sizeof(Block);
  }
  for (size_t i = 0; i < sizeof(Block); ++i) {
    if (hits[i] != 0) return i;
  }
  return sizeof(Block);
}

// The first byte of the skip's in [p, stop), or stop, where it has kCount
// bytes: 64 bytes at a time, each compared with every one of them in one
// pass (a memchr for each was as many passes over the text, each a byte
// at a time in some C libraries), then the first block of the 64 that
// holds one.
template <int kCount>
const uint8_t* FindSkipBytes(const ByteSkip& skip, const uint8_t* p, const uint8_t* stop) {
  Block wanted[kCount];
  for (int i = 0; i < kCount; ++i) wanted[i] = Block{} + skip.bytes[static_cast<size_t>(i)];
  const auto hitsOf = [&wanted](const uint8_t* at) {
    Block block;
    std::memcpy(&block, at, sizeof block);
    Block hits = block == wanted[0];
    for (int i = 1; i < kCount; ++i) hits |= block == wanted[i];
    return hits;
  };
  for (; static_cast<size_t>(stop - p) >= sizeof(Block) * kBlocksAtOnce; p += sizeof(Block) * kBlocksAtOnce) {
    Block any = hitsOf(p);
    for (size_t b = 1; b < kBlocksAtOnce; ++b) any |= hitsOf(p + b * sizeof(Block));
    const auto halves = reinterpret_cast<BlockHalves>(any);
    if ((halves[0] | halves[1]) == 0) continue;
    for (;; p += sizeof(Block)) {
      if (const size_t at = FirstHit(hitsOf(p)); at < sizeof(Block)) return p + at;
    }
  }
  for (; static_cast<size_t>(stop - p) >= sizeof(Block); p += sizeof(Block)) {
    if (const size_t at = FirstHit(hitsOf(p)); at < sizeof(Block)) return p + at;
  }
  while (p < stop && !skip.in[*p]) ++p;
  return p;
}

// The first byte of the skip's in [p, stop), or stop.
const uint8_t* FindSkipByte(const ByteSkip& skip, const uint8_t* p, const uint8_t* stop) {
  switch (skip.count) {
    case 1: return FindSkipBytes<1>(skip, p, stop);
    case 2: return FindSkipBytes<2>(skip, p, stop);
    case 3: return FindSkipBytes<3>(skip, p, stop);
    case 4: return FindSkipBytes<4>(skip, p, stop);
    case 5: return FindSkipBytes<5>(skip, p, stop);
    case 6: return FindSkipBytes<6>(skip, p, stop);
    default:
      while (p < stop && !skip.in[*p]) ++p;
      return p;
  }
}

// The place in the pattern of its rarest character.
size_t RarestPlace(std::string_view pattern) {
  size_t best = 0;
  for (size_t k = 1; k < pattern.size(); ++k) {
    if (Frequency(static_cast<uint8_t>(pattern[k])) < Frequency(static_cast<uint8_t>(pattern[best]))) best = k;
  }
  return best;
}

}  // namespace

namespace {

// The scan of a Unicode manuscript: each line's items folded and searched
// for the folded search text (UTF-8, as its prompt gives it); a match's
// items give its place in the line's text. A line is folded only when its
// bytes may give every character of the folded text (its 15 with the
// fewest sources): a table over the 256 byte values gives each key a bit
// for the last byte of every character whose search form holds the key
// (every ASCII one, and the last byte of a longer one), and a bit of the
// upper half for its first byte; a line must show both halves of every
// key. A control byte gives what its "^X" gives; a key U+FFFD, which a byte
// that is not UTF-8 also gives, is not looked for. Every byte other than
// printable ASCII also gives kNotPrintable: a line of printable ASCII alone
// folds to its bytes with the capitals lowered, one item each, and is
// searched as it stands.
constexpr uint32_t kUnicodeLineEnd = 0x8000;
constexpr uint32_t kNotPrintable = 0x80000000;
struct UnicodeKeys {
  std::array<uint32_t, 256> gives{};
  uint32_t all = 0;  // both halves of every key's bit
  std::array<char32_t, kMostKeys> chars{};  // the key of each bit
};

// About how often a folded character stands in a text (as Frequency).
int UnicodeFrequency(char32_t ch) {
  return ch >= 'a' && ch <= 'z' ? Frequency(static_cast<uint8_t>(ch - 32)) : Frequency(ch == ' ' ? ' ' : 0);
}

// Sets bit for the last byte of ch's UTF-8 and bit << 16 for its first.
void SetUtf8Bits(char32_t ch, uint32_t bit, UnicodeKeys& keys) {
  const auto last = static_cast<uint8_t>(ch < 0x80 ? ch : 0x80 | (ch & 0x3F));
  const auto first = static_cast<uint8_t>(ch < 0x80      ? ch
                                          : ch < 0x800   ? 0xC0 | ch >> 6
                                          : ch < 0x10000 ? 0xE0 | ch >> 12
                                                         : 0xF0 | ch >> 18);
  keys.gives[last] |= bit;
  keys.gives[first] |= bit << 16;
}

// SearchSources of ch, those of an ASCII character kept once found: a
// search text is mostly of them, and each is a walk of the fold tables
// (2 to 7 K instructions a letter, on every search).
std::u32string Sources(char32_t ch) {
  if (ch >= 128) return SearchSources(ch);
  static std::array<std::u32string, 128> ascii;  // empty: not found yet (ch is its own source)
  std::u32string& sources = ascii[ch];
  if (sources.empty()) sources = SearchSources(ch);
  return sources;
}

UnicodeKeys MakeUnicodeKeys(std::u32string_view pattern) {
  struct Key {
    char32_t ch;
    std::u32string sources;
  };
  std::vector<Key> keys;
  for (const char32_t ch : pattern) {
    if (ch == kReplacementChar) continue;
    if (std::none_of(keys.begin(), keys.end(), [ch](const Key& k) { return k.ch == ch; })) {
      keys.push_back({ch, Sources(ch)});
    }
  }
  // Fewest sources first; among ASCII letters, the rarest.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.sources.size() != b.sources.size()) return a.sources.size() < b.sources.size();
    return UnicodeFrequency(a.ch) < UnicodeFrequency(b.ch);
  });
  if (keys.size() > kMostKeys) keys.resize(kMostKeys);
  UnicodeKeys t;
  for (size_t k = 0; k < keys.size(); ++k) {
    const auto bit = static_cast<uint32_t>(1u << k);
    t.all |= bit | bit << 16;
    t.chars[k] = keys[k].ch;
    for (const char32_t source : keys[k].sources) SetUtf8Bits(source, bit, t);
  }
  // A control byte is shown as '^' and a letter (DEL as "^?").
  for (int b = 0; b < 128; ++b) {
    if ((b >= 32 && b != 127) || IsStyleCode(static_cast<uint8_t>(b))) continue;
    const auto letter = static_cast<size_t>(b == 127 ? '?' : b + '@');
    const uint32_t shown = (t.gives['^'] | t.gives[letter]) & 0x7FFF;
    t.gives[static_cast<size_t>(b)] |= shown | shown << 16;
  }
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b >= 0x7F) t.gives[static_cast<size_t>(b)] |= kNotPrintable;
  }
  t.gives[kLineEnd] = kUnicodeLineEnd;
  return t;
}

// Where pattern first stands in line.chars and does not end before a mark,
// as FindFolded finds it, looking first for the pattern's character at
// anchor (its rarest).
size_t FindAnchored(const FoldedLine& line, std::u32string_view pattern, size_t anchor) {
  const size_t m = pattern.size(), n = line.chars.size();
  if (m == 0 || m > n) return std::u32string::npos;
  const char32_t* const chars = line.chars.data();
  const char32_t* const last = chars + (n - m) + anchor;  // the anchor's place in the last place to begin
  for (const char32_t* p = chars + anchor;; ++p) {
    while (p <= last && *p != pattern[anchor]) ++p;
    if (p > last) return std::u32string::npos;
    const size_t at = static_cast<size_t>(p - chars) - anchor;
    if (std::equal(pattern.begin(), pattern.end(), chars + at) && (at + m == n || CombiningClass(chars[at + m]) == 0)) {
      return at;
    }
  }
}

// What the bytes from p to the LF that ends the line give together.
uint32_t UnicodeLineGives(const UnicodeKeys& keys, const uint8_t* p) {
  uint32_t seen = 0;
  for (; (keys.gives[*p] & kUnicodeLineEnd) == 0; ++p) seen |= keys.gives[*p];
  return seen;
}

// A search text of printable ASCII, folded, as bytes, and for each the
// bit that a byte may have besides: a letter's capital differs by 0x20.
struct AsciiPattern {
  std::string bytes, caseBits;
  size_t anchor = 0;  // the place of its rarest character
};

// The folded pattern as an AsciiPattern; false when it holds a character
// that no printable ASCII byte gives.
bool MakeAsciiPattern(std::u32string_view pattern, size_t anchor, AsciiPattern& out) {
  for (const char32_t ch : pattern) {
    if (ch < 0x20 || ch >= 0x7F) return false;
    out.bytes += static_cast<char>(ch);
    out.caseBits += static_cast<char>(ch >= 'a' && ch <= 'z' ? 0x20 : 0);
  }
  out.anchor = anchor;
  return true;
}

// Where the pattern first stands in a line of printable ASCII bytes, as
// FindAnchored finds it in their folded form (the bytes with the capitals
// lowered): from each place of its rarest character, a comparison of the
// whole.
size_t FindInPrintable(const AsciiPattern& pattern, const uint8_t* bytes, size_t size) {
  const size_t m = pattern.bytes.size();
  if (m == 0 || m > size) return std::u32string::npos;
  const auto* const want = reinterpret_cast<const uint8_t*>(pattern.bytes.data());
  const auto* const bits = reinterpret_cast<const uint8_t*>(pattern.caseBits.data());
  const size_t a = pattern.anchor;
  for (size_t at = 0; at + m <= size; ++at) {
    while ((bytes[at + a] | bits[a]) != want[a]) {
      if (++at + m > size) return std::u32string::npos;
    }
    size_t k = 0;
    while (k < m && (bytes[at + k] | bits[k]) == want[k]) ++k;
    if (k == m) return at;
  }
  return std::u32string::npos;
}

// Whether an AsciiPattern stands with its rarest character at p, a byte
// of it in either case in the line [lineStart, lineEnd) (an LF at lineEnd).
// Out from p, as long as the bytes are printable ASCII, each is a
// character of the folded line, so that the first that differs from the
// pattern, or the line's end, says None; a byte of another kind on the way
// (one that gives no character or several, a mark after the match) says
// Unsure: the line is to be folded.
enum class Window : uint8_t { Match, None, Unsure };

bool IsPrintableAscii(uint8_t b) { return static_cast<uint8_t>(b - 0x20) < 0x7F - 0x20; }

Window LookAround(const AsciiPattern& pattern, const uint8_t* lineStart, const uint8_t* lineEnd, const uint8_t* p) {
  const auto* const want = reinterpret_cast<const uint8_t*>(pattern.bytes.data());
  const auto* const bits = reinterpret_cast<const uint8_t*>(pattern.caseBits.data());
  const size_t a = pattern.anchor, m = pattern.bytes.size();
  for (size_t k = 1; k <= a; ++k) {
    if (static_cast<size_t>(p - lineStart) < k) return Window::None;
    const uint8_t b = p[-static_cast<ptrdiff_t>(k)];
    if (!IsPrintableAscii(b)) return Window::Unsure;
    if ((b | bits[a - k]) != want[a - k]) return Window::None;
  }
  for (size_t k = 1; a + k <= m; ++k) {
    if (static_cast<size_t>(lineEnd - p) <= k) return a + k == m ? Window::Match : Window::None;
    const uint8_t b = p[k];
    if (!IsPrintableAscii(b)) return Window::Unsure;
    if (a + k == m) return Window::Match;  // the byte after the match: no mark
    if ((b | bits[a + k]) != want[a + k]) return Window::None;
  }
  return Window::Match;
}

// The index among line n's items of the one its byte `offset` begins.
uint32_t ItemAtByte(const Manuscript& manuscript, LineNumber n, size_t offset) {
  LineReader reader = StartReading(manuscript, n);
  LineItem item;
  uint32_t index = 0;
  while ((reader.next < offset || reader.pending != 0) && ReadItem(reader, item)) ++index;
  return index;
}

ScanResult ScanUnicode(Viewer& viewer, LineNumber from, bool skipFirstCheck) {
  const ViewState& state = viewer.state;
  const Manuscript& manuscript = *viewer.manuscript;
  const std::u32string pattern = FoldPattern(manuscript, state.searchText);
  const UnicodeKeys keys = MakeUnicodeKeys(pattern);
  // By the first bytes of a key's sources: a text mostly of ASCII seldom
  // holds the lead bytes of the others.
  const ByteSkip skip = MakeSkip(
      std::popcount(keys.all & 0xFFFF), 1u << 16, [&keys](uint8_t b) { return b == kLineEnd ? 0 : keys.gives[b]; },
      [&keys](int k) { return UnicodeFrequency(keys.chars[static_cast<size_t>(k)]); });
  // The match is looked for from the skip's key: every match holds it,
  // from a byte the skip finds.
  const size_t anchor = keys.all == 0 ? 0 : pattern.find(keys.chars[static_cast<size_t>(skip.key)]);
  AsciiPattern ascii;
  const bool asciiPattern = MakeAsciiPattern(pattern, anchor, ascii);
  FoldedLine folded;
  UnicodePieceLines piece;
  // Whether line n, whose bytes are [p, end) (an LF at end), holds the
  // text, and where.
  const auto find = [&](LineNumber n, const uint8_t* p, const uint8_t* end) -> ScanResult {
    const uint32_t seen = UnicodeLineGives(keys, p);
    if ((seen & keys.all) != keys.all) return {ScanEnd::Missed};
    uint32_t first = 0, last = 0;  // the match's items
    if ((seen & kNotPrintable) == 0) {
      const size_t at = asciiPattern ? FindInPrintable(ascii, p, static_cast<size_t>(end - p))
                                     : std::u32string::npos;
      if (at == std::u32string::npos) return {ScanEnd::Missed};
      first = static_cast<uint32_t>(at);
      last = static_cast<uint32_t>(at + pattern.size() - 1);
    } else {
      FoldLine(manuscript, n, folded);
      const size_t at = FindAnchored(folded, pattern, anchor);
      if (at == std::u32string::npos) return {ScanEnd::Missed};
      first = folded.items[at];
      last = folded.items[at + pattern.size() - 1];
    }
    const TextSpan span = ItemsToText(manuscript, n, first, last);
    return {ScanEnd::Found, n, span.position, span.length};
  };
  // The lines between two looks at the keyboard at a time, within a piece.
  for (LineNumber line = std::max<LineNumber>(from, 1); line <= state.searchLast;) {
    const bool check = line % kCheckEvery == 0 && !(skipFirstCheck && line == from);
    if (check) {
      if (EscTyped(*viewer.screen)) return {ScanEnd::Escaped};
      ShowProgress(viewer, line);
    }
    const LineNumber next = std::min<LineNumber>(state.searchLast, (line / kCheckEvery + 1) * kCheckEvery - 1) + 1;
    if (pattern.empty()) {
      line = next;
      continue;
    }
    if (piece.piece == nullptr || line < piece.firstLine || line - piece.firstLine + 1 >= piece.piece->lineStarts.size()) {
      piece = OpenUnicodePiece(manuscript, line, true);
      if (piece.piece == nullptr) {  // past the last line
        line = next;
        continue;
      }
    }
    const DecodedPiece& d = *piece.piece;
    const size_t first = line - piece.firstLine;
    const size_t end = std::min<size_t>(next - piece.firstLine, d.lineStarts.size() - 1);  // past the last line here
    line = static_cast<LineNumber>(piece.firstLine + end);
    if (d.damaged) continue;  // its lines read as empty
    const uint8_t* const base = d.text.data();
    if (keys.all == 0) {  // every line may hold the text
      for (size_t i = first; i < end; ++i) {
        if (const ScanResult r = find(piece.firstLine + static_cast<LineNumber>(i), base + d.lineStarts[i],
                                      base + d.lineStarts[i + 1] - 1);
            r.end == ScanEnd::Found) {
          return r;
        }
      }
      continue;
    }
    const uint8_t* p = base + d.lineStarts[first];
    const uint8_t* const stop = base + d.lineStarts[end];
    for (size_t i = first; (p = FindSkipByte(skip, p, stop)) < stop;) {
      while (base + d.lineStarts[i + 1] <= p) ++i;
      const LineNumber n = piece.firstLine + static_cast<LineNumber>(i);
      const uint8_t* const lineStart = base + d.lineStarts[i];
      const uint8_t* const lineEnd = base + d.lineStarts[i + 1] - 1;
      // The key's own letter: the bytes around it may settle the line.
      if (asciiPattern && (*p | ascii.caseBits[anchor]) == ascii.bytes[anchor]) {
        const Window look = LookAround(ascii, lineStart, lineEnd, p);
        if (look == Window::Match) {
          const uint32_t item = ItemAtByte(manuscript, n, static_cast<size_t>(p - lineStart) - anchor);
          const TextSpan span =
              ItemsToText(manuscript, n, item, item + static_cast<uint32_t>(pattern.size() - 1));
          return {ScanEnd::Found, n, span.position, span.length};
        }
        if (look == Window::None) {
          ++p;
          continue;
        }
      }
      if (const ScanResult r = find(n, lineStart, lineEnd); r.end == ScanEnd::Found) return r;
      p = lineEnd + 1;
      ++i;
    }
  }
  return {ScanEnd::Missed};
}

ScanResult ScanLines(Viewer& viewer, LineNumber from, bool skipFirstCheck);

}  // namespace

ScanResult ScanForText(Viewer& viewer, LineNumber from, bool skipFirstCheck) {
  // The same failed search again (a later F or R of the text): the lines
  // are those it looked through, and nothing in them has changed.
  const ViewState& state = viewer.state;
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  const MissedScan scan{viewer.manuscript, unicode ? state.searchText : state.upperSearchText, from,
                        state.searchLast, TotalLines(*viewer.manuscript)};
  if (scan == viewer.missed) return {ScanEnd::Missed};
  const ScanResult result = unicode ? ScanUnicode(viewer, from, skipFirstCheck) : ScanLines(viewer, from, skipFirstCheck);
  viewer.missed = result.end == ScanEnd::Missed ? scan : MissedScan{};
  return result;
}

namespace {

ScanResult ScanLines(Viewer& viewer, LineNumber from, bool skipFirstCheck) {
  Screen& screen = *viewer.screen;
  const ViewState& state = viewer.state;
  const Manuscript& manuscript = *viewer.manuscript;
  const std::string& pattern = state.upperSearchText;
  const std::array<uint8_t, 256> fold = SearchFold();
  const KeyTables tables = MakeKeyTables(manuscript, pattern, fold);
  const ByteSkip skip = MakeSkip(
      std::popcount(tables.all), 1, [&tables](uint8_t b) { return b == kCR ? 0 : tables.words[b] | tables.literal[b]; },
      [](int k) { return k; });  // the keys come rarest first
  const FoldedBytes bytes = FoldBytes(manuscript, fold);
  const size_t anchor = RarestPlace(pattern);
  const unsigned last = std::min<unsigned>(state.searchLast, manuscript.header.lineCount);
  const auto& index = manuscript.header.LineIndex;
  const uint8_t* const text = manuscript.text.data();
  PlainLine plain;
  // Whether line n holds the text, and where.
  const auto find = [&](unsigned n) -> uint8_t {
    if (!MayHold(manuscript, tables, n)) return 0;
    ExpandFoldedLine(manuscript, static_cast<uint16_t>(n), bytes, plain);
    return FindFirst(pattern, anchor, plain.text());
  };
  // The lines between two looks at the keyboard at a time.
  for (unsigned line = std::max<unsigned>(from, 1); line <= state.searchLast;) {
    const bool check = line % kCheckEvery == 0 && !(skipFirstCheck && line == from);
    if (check) {
      if (EscTyped(screen)) return {ScanEnd::Escaped};
      ShowProgress(viewer, line);
    }
    const unsigned next = std::min<unsigned>(state.searchLast, (line / kCheckEvery + 1) * kCheckEvery - 1) + 1;
    const unsigned end = std::min(next - 1, last);
    if (tables.all == 0 || line > end) {
      line = next;
      continue;
    }
    // Where the lines stand one after another, a byte between the first's
    // start and the last's end belongs to the last line that begins at or
    // before it; a manuscript made otherwise is read line by line.
    if (!manuscript.linesInOrder) {
      for (unsigned n = line; n <= end; ++n) {
        if (const uint8_t position = find(n); position > 0) return {ScanEnd::Found, n, position};
      }
      line = next;
      continue;
    }
    const uint8_t* p = text + index[line - 1];
    const auto* stop = static_cast<const uint8_t*>(
        std::memchr(text + index[end - 1], kCR, manuscript.text.size() - index[end - 1]));
    for (unsigned n = line; (p = FindSkipByte(skip, p, stop)) < stop;) {
      while (n < end && text + index[n] <= p) ++n;  // index[n]: where line n + 1 begins
      if (const uint8_t position = find(n); position > 0) return {ScanEnd::Found, n, position};
      if (n == end) break;
      p = text + index[n++];
    }
    line = next;
  }
  return {ScanEnd::Missed};
}

}  // namespace
}  // namespace quire
