// The scan of the search range. A line is expanded only when its stored
// bytes can give every character of the search text: a table over the 256
// byte values, made once per search, says which characters each byte gives
// (itself in either case, a word's, a TAB's blanks), so most lines of a
// search that finds little are passed over in one look at each stored byte. A line that may hold the text is expanded
// into one buffer on the stack, folded in place and searched from each
// place of the text's first character, found with memchr; nothing is
// allocated or built per line. The keyboard and the progress figure are
// looked at only before lines that are multiples of 80, and the progress
// is only written into the grid (the device decides when to show it).
#include "search/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "manuscript/fold.h"
#include "manuscript/line_decoder.h"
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
  const double figure = std::round(static_cast<double>(done) / size * 100.0);
  std::string text = NumberText(static_cast<uint32_t>(figure), 3);
  text += '%';
  WriteAt(*viewer.screen, kProgressColumn, state.screenRows, state.promptColour, text);
}

// True when Esc was pressed; any other key waiting is dropped.
bool EscPressed(Screen& screen) {
  if (!KeyWaiting(screen)) return false;
  const uint8_t key = ReadKey(screen);
  return key == kEsc && !screen.extendedKey;
}

uint8_t Folded(uint8_t b) {
  FoldForSearch(std::span<uint8_t>(&b, 1));
  return b;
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

bool WordHolds(const Manuscript& manuscript, uint8_t code, uint8_t ch) {
  for (const char c : WordFor(manuscript, code)) {
    if (Folded(static_cast<uint8_t>(c)) == ch) return true;
  }
  return false;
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

KeyTables MakeKeyTables(const Manuscript& manuscript, std::string_view pattern) {
  std::string keys;
  for (const char ch : pattern) {
    if (keys.find(ch) == std::string::npos) keys += ch;
  }
  std::sort(keys.begin(), keys.end(), [](char a, char b) {
    return Frequency(static_cast<uint8_t>(a)) < Frequency(static_cast<uint8_t>(b));
  });
  if (keys.size() > kMostKeys) keys.resize(kMostKeys);
  KeyTables t;
  const bool words = manuscript.header.compressed != 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const auto key = static_cast<uint8_t>(keys[k]);
    const auto bit = static_cast<uint16_t>(1u << k);
    t.all |= bit;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      const bool gives = byte == kTabCode ? key == ' ' : !IsStyleCode(byte) && Folded(byte) == key;
      const bool isWord = words && byte >= kFirstWordCode && byte <= kLastWordCode;
      if (gives) t.literal[byte] |= bit;
      if (isWord ? WordHolds(manuscript, byte, key) : gives) t.words[byte] |= bit;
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

// The place in the pattern of its rarest character.
size_t RarestPlace(std::string_view pattern) {
  size_t best = 0;
  for (size_t k = 1; k < pattern.size(); ++k) {
    if (Frequency(static_cast<uint8_t>(pattern[k])) < Frequency(static_cast<uint8_t>(pattern[best]))) best = k;
  }
  return best;
}

std::array<uint8_t, 256> SearchFold() {
  std::array<uint8_t, 256> fold;
  for (int b = 0; b < 256; ++b) fold[static_cast<size_t>(b)] = Folded(static_cast<uint8_t>(b));
  return fold;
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
// that is not UTF-8 also gives, is not looked for.
constexpr uint32_t kUnicodeLineEnd = 0x8000;
struct UnicodeKeys {
  std::array<uint32_t, 256> gives{};
  uint32_t all = 0;  // both halves of every key's bit
};

void SetUtf8Bits(char32_t ch, uint32_t bit, UnicodeKeys& keys) {
  std::string bytes;
  AppendUtf8(bytes, ch);
  const auto first = static_cast<uint8_t>(bytes.front()), last = static_cast<uint8_t>(bytes.back());
  keys.gives[last] |= bit;
  keys.gives[first] |= bit << 16;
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
      keys.push_back({ch, SearchSources(ch)});
    }
  }
  // Fewest sources first; among ASCII letters, the rarest.
  const auto frequency = [](char32_t ch) {
    return ch >= 'a' && ch <= 'z' ? Frequency(static_cast<uint8_t>(ch - 32)) : Frequency(ch == ' ' ? ' ' : 0);
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.sources.size() != b.sources.size()) return a.sources.size() < b.sources.size();
    return frequency(a.ch) < frequency(b.ch);
  });
  if (keys.size() > kMostKeys) keys.resize(kMostKeys);
  UnicodeKeys t;
  for (size_t k = 0; k < keys.size(); ++k) {
    const auto bit = static_cast<uint32_t>(1u << k);
    t.all |= bit | bit << 16;
    for (const char32_t source : keys[k].sources) SetUtf8Bits(source, bit, t);
    // A control byte is shown as '^' and a letter (DEL as "^?").
    for (int b = 0; b < 128; ++b) {
      if (b >= 32 && b != 127) continue;
      if (IsStyleCode(static_cast<uint8_t>(b))) continue;
      const auto letter = static_cast<size_t>(b == 127 ? '?' : b + '@');
      if (((t.gives['^'] | t.gives[letter]) & bit) != 0) t.gives[static_cast<size_t>(b)] |= bit | bit << 16;
    }
  }
  t.gives[kLineEnd] = kUnicodeLineEnd;
  return t;
}

// Whether the bytes from p to the LF that ends the line give every key.
bool MayHoldUnicode(const UnicodeKeys& keys, const uint8_t* p) {
  uint32_t seen = 0;
  for (; (keys.gives[*p] & kUnicodeLineEnd) == 0; ++p) seen |= keys.gives[*p];
  return (seen & keys.all) == keys.all;
}

ScanResult ScanUnicode(Viewer& viewer, LineNumber from, bool skipFirstCheck) {
  const ViewState& state = viewer.state;
  const Manuscript& manuscript = *viewer.manuscript;
  const std::u32string pattern = FoldPattern(manuscript, state.searchText);
  const UnicodeKeys keys = MakeUnicodeKeys(pattern);
  FoldedLine folded;
  UnicodePieceLines piece;
  for (LineNumber line = std::max<LineNumber>(from, 1); line <= state.searchLast; ++line) {
    const bool check = line % kCheckEvery == 0 && !(skipFirstCheck && line == from);
    if (check) {
      if (EscPressed(*viewer.screen)) return {ScanEnd::Escaped};
      ShowProgress(viewer, line);
    }
    if (pattern.empty()) continue;
    if (piece.piece == nullptr || line < piece.firstLine || line - piece.firstLine + 1 >= piece.piece->lineStarts.size()) {
      piece = OpenUnicodePiece(manuscript, line);
      if (piece.piece == nullptr) continue;  // past the last line
    }
    if (piece.piece->damaged) continue;  // its lines read as empty
    const DecodedPiece& d = *piece.piece;
    if (!MayHoldUnicode(keys, d.text.data() + d.lineStarts[line - piece.firstLine])) continue;
    FoldLine(manuscript, line, folded);
    const size_t at = FindFolded(folded, pattern);
    if (at == std::u32string::npos) continue;
    const TextSpan span = ItemsToText(manuscript, line, folded.items[at], folded.items[at + pattern.size() - 1]);
    return {ScanEnd::Found, line, span.position, span.length};
  }
  return {ScanEnd::Missed};
}

}  // namespace

ScanResult ScanForText(Viewer& viewer, LineNumber from, bool skipFirstCheck) {
  if (viewer.manuscript->kind == ManuscriptKind::Unicode) return ScanUnicode(viewer, from, skipFirstCheck);
  Screen& screen = *viewer.screen;
  const ViewState& state = viewer.state;
  const Manuscript& manuscript = *viewer.manuscript;
  const std::string& pattern = state.upperSearchText;
  const KeyTables tables = MakeKeyTables(manuscript, pattern);
  const std::array<uint8_t, 256> fold = SearchFold();
  const FoldedWords words = FoldWords(manuscript, fold);
  const size_t anchor = RarestPlace(pattern);
  const unsigned last = std::min<unsigned>(state.searchLast, manuscript.header.lineCount);
  PlainLine plain;
  for (unsigned line = std::max<unsigned>(from, 1); line <= state.searchLast; ++line) {
    const bool check = line % kCheckEvery == 0 && !(skipFirstCheck && line == from);
    if (check) {
      if (EscPressed(screen)) return {ScanEnd::Escaped};
      ShowProgress(viewer, line);
    }
    if (tables.all == 0 || line > last || !MayHold(manuscript, tables, line)) continue;
    ExpandFoldedLine(manuscript, static_cast<uint16_t>(line), words, fold, plain);
    const uint8_t position = FindFirst(pattern, anchor, plain.text());
    if (position > 0) return {ScanEnd::Found, line, position};
  }
  return {ScanEnd::Missed};
}

}  // namespace quire
