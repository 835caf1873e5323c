// The scan of a Unicode manuscript against the way it searched before its
// byte filter: every line folded and looked through. On real texts and on
// fixtures of the folding's hard cases, each match in turn (line, place and
// length) over the whole manuscript and over a part of it, and the same end.
// The folding itself is held to the line's text folded as a search text is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/fold.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "screen/charset.h"
#include "search/highlight.h"
#include "search/scan.h"
#include "support/harness.h"
#include "support/unicode_manuscript.h"

namespace quire {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Manuscript UnicodeText(const std::string& text) {
  UnicodeFront front;
  front.title = "Fixtures";
  return UnicodeManuscript(text, front);
}

// The folding's hard cases, one a line: final and other sigmas, ß and ss,
// the Kelvin sign, é precomposed and taken apart, Hangul syllables and their
// letters, marks in either order, ligatures, dotted I, control bytes, style
// switches, bytes that are not UTF-8, a wide text and blanks.
const char* const kFixtureLines[] = {
    "\xce\xa3\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82 \xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3 "
    "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x83",  // Σίσυφος ΣΊΣΥΦΟΣ σίσυφοσ
    "Stra\xc3\x9f" "e STRASSE strasse \xe1\xba\x9e",             // Straße STRASSE strasse ẞ
    "273 \xe2\x84\xaa and 273 k, K",                             // the Kelvin sign
    "caf\xc3\xa9 cafe\xcc\x81 CAF\xc3\x89 CAFE\xcc\x81 cafe",    // é both ways
    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab",  // 한국어, and 한 as letters
    "a\xcc\xa3\xcc\x81 a\xcc\x81\xcc\xa3 \xe1\xba\xa1\xcc\x81 \xc3\xa1\xcc\xa3",  // ạ́ four ways
    "\xef\xac\x81nal fi FI \xef\xac\x80",                        // ﬁnal, ﬀ
    "\xc4\xb0stanbul i\xcc\x87stanbul \xc4\xb1",                 // İ, i + dot, ı
    "a\x01z \x7f end \x04" "bold\x05 and \x10it\x11",            // ^A, ^?, style switches
    "ja\x04zz\x05 and ja\x01zz",                                   // a switch, a control byte within a word
    "bad \xff\xfe bytes \xc3 end \xef\xbf\xbd",                  // not UTF-8, U+FFFD
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88 "
    "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0 \xd1\x91\xd0\xbb\xd0\xba\xd0\xb0",  // 日本語のテキスト Ёлка ёлка
    "   \t tab and blanks  ",
    "zeb",  // "zebra" is across two lines, never found
    "ra",
    "",
    "\xc3\x85ngstr\xc3\xb6m \xe2\x84\xab A\xcc\x8a",  // Å, the Ångström sign, A + ring
};

std::string Fixtures() {
  std::string text;
  for (const char* line : kFixtureLines) (text += line) += '\n';
  return text;
}

// The fixtures again and again past a piece's end, each copy after a
// line that ends in "zeb" (the next begins "ra").
std::string ManyFixtures() {
  std::string text;
  while (text.size() < kPieceTextTarget + kPieceTextTarget / 4) text += Fixtures();
  return text;
}

// Words in many scripts, made here so that the test needs no text of any
// package: letters with and without case (Latin with precomposed letters
// and loose marks, Greek, Cyrillic, Armenian, Georgian, Cherokee, Deseret,
// full-width forms), ligatures and signs that fold to letters, Hangul as
// syllables and as letters, kana and ideographs. The same on every run.
std::string ManyScripts() {
  static const char32_t kRanges[][2] = {
      {0x41, 0x7A},     {0xC0, 0x17F},    {0x1E00, 0x1EFF}, {0x370, 0x3FF},   {0x400, 0x4FF},
      {0x531, 0x587},   {0x10A0, 0x10FF}, {0x13A0, 0x13FD}, {0x10400, 0x1044F}, {0xFF21, 0xFF5A},
      {0xFB00, 0xFB06}, {0x2126, 0x212B}, {0xAC00, 0xD7A3}, {0x1100, 0x11FF}, {0x3041, 0x30FF},
      {0x4E00, 0x9FFF},
  };
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  std::string text;
  for (int line = 0; line < 1500; ++line) {
    for (int word = 0, words = 2 + next(6); word < words; ++word) {
      const auto& range = kRanges[next(std::size(kRanges))];
      for (int letter = 0, letters = 1 + next(7); letter < letters; ++letter) {
        char32_t ch = range[0] + next(range[1] - range[0] + 1);
        if (ch >= 0xD800 && ch < 0xE000) ch = 'x';
        AppendUtf8(text, ch);
        if (next(8) == 0) AppendUtf8(text, 0x300 + next(0x70));  // a loose mark
      }
      text += ' ';
    }
    text += '\n';
  }
  return text;
}

// The old scan, kept here as the reference: every line folded.
ScanResult ReferenceScan(const Manuscript& m, const std::u32string& pattern, LineNumber from, LineNumber last) {
  FoldedLine folded;
  for (LineNumber line = from; line <= last && !pattern.empty(); ++line) {
    FoldLine(m, line, folded);
    const size_t at = FindFolded(folded, pattern);
    if (at == std::u32string::npos) continue;
    const TextSpan span = ItemsToText(m, line, folded.items[at], folded.items[at + pattern.size() - 1]);
    return {ScanEnd::Found, line, span.position, span.length};
  }
  return {ScanEnd::Missed};
}

// Every match from first on within first..last, as "line:position+length",
// then how it ended.
std::vector<std::string> Matches(const Manuscript& m, const std::string& text, LineNumber first, LineNumber last,
                                 bool reference) {
  Harness harness{Manuscript(m)};
  ViewState& state = harness.viewer.state;
  state.searchText = text;
  state.searchFirst = first;
  state.searchLast = last;
  const std::u32string pattern = FoldPattern(m, text);
  std::vector<std::string> found;
  for (LineNumber from = first; from <= last + 1;) {
    const ScanResult r = reference ? ReferenceScan(m, pattern, from, last) : ScanForText(harness.viewer, from, false);
    if (r.end != ScanEnd::Found) {
      found.push_back(r.end == ScanEnd::Missed ? "missed" : "escaped");
      break;
    }
    found.push_back(std::to_string(r.line) + ":" + std::to_string(r.position) + "+" + std::to_string(r.length));
    from = r.line + 1;
  }
  return found;
}

const char* const kPatterns[] = {
    "zebra", "the", "THE", "e", "s", "z", "  ", "\t", "License", "modify it", "copyright notice",
    "\xcf\x83", "\xcf\x82", "\xce\xa3", "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xcf\x82",  // σ ς Σ ΣΊΣΥΦΟς
    "\xc3\x9f", "ss", "SS", "s\xc3\x9f", "\xe1\xba\x9e",                       // ß ss SS sß ẞ
    "\xe2\x84\xaa", "k", "273 k",                                              // the Kelvin sign, k
    "\xc3\xa9", "e\xcc\x81", "CAF\xc3\x89", "cafe", "caf", "\xcc\x81",       // é, e + U+0301, a mark alone
    "\xed\x95\x9c", "\xe1\x84\x92", "\xed\x95\x9c\xea\xb5\xad",               // 한, its first letter, 한국
    "a\xcc\x81\xcc\xa3", "\xe1\xba\xa1", "\xe1\xba\xa1\xcc\x81",             // marks out of order, ạ, ạ́
    "fi", "\xef\xac\x81", "ff", "\xc4\xb0", "i", "\xc4\xb1",                  // ﬁ, İ, ı
    "^A", "^", "a^", "?", "^?", "bold", "bold and", "jazz", "a^azz", "\xef\xbf\xbd", "bad \xef\xbf\xbd",
    "\xe6\x97\xa5\xe6\x9c\xac", "\xe3\x83\x86", "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", "\xd0\xb5",  // 日本 テ Ёлка е
    "\xc3\xa5", "\xe2\x84\xab", "a\xcc\x8a", "~", "ra", "",
};

TEST(UnicodeScan, FindsWhatTheOldScanFound) {
  const struct {
    const char* what;
    Manuscript manuscript;
  } texts[] = {
      {"fixtures", UnicodeText(Fixtures())},
      {"fixtures over several pieces", UnicodeText(ManyFixtures())},
      {"GPL-3", UnicodeText(FileText("/usr/share/common-licenses/GPL-3"))},
      {"many scripts", UnicodeText(ManyScripts())},
  };
  for (const auto& text : texts) {
    const LineNumber total = TotalLines(text.manuscript);
    ASSERT_GT(total, 10u) << text.what;
    // The whole manuscript, and a part that begins and ends within it.
    const LineNumber ranges[][2] = {{1, total}, {3, total * 2 / 3}};
    for (const auto& range : ranges) {
      for (const char* pattern : kPatterns) {
        EXPECT_EQ(Matches(text.manuscript, pattern, range[0], range[1], false),
                  Matches(text.manuscript, pattern, range[0], range[1], true))
            << text.what << ", lines " << range[0] << " to " << range[1] << ", \"" << pattern << "\"";
      }
    }
  }
}

// "zebra" is never found across the line end, and the fixtures' "zeb" line
// is one the byte filter must let through for "zeb".
TEST(UnicodeScan, MatchesStayWithinLines) {
  const Manuscript m = UnicodeText(ManyFixtures());
  const LineNumber total = TotalLines(m);
  EXPECT_EQ(Matches(m, "zebra", 1, total, false), std::vector<std::string>{"missed"});
  const std::vector<std::string> zeb = Matches(m, "ZEB", 1, total, false);
  ASSERT_GT(zeb.size(), 3u) << "one in each copy";
  const auto line = static_cast<size_t>(
      std::find(std::begin(kFixtureLines), std::end(kFixtureLines), std::string_view("zeb")) - std::begin(kFixtureLines) + 1);
  EXPECT_EQ(zeb[0], std::to_string(line) + ":1+3");
  EXPECT_EQ(zeb[1], std::to_string(line + std::size(kFixtureLines)) + ":1+3");
}

// A line folds as its text folds as a search text, and each folded
// character keeps the item it came from.
TEST(UnicodeScan, LinesFoldAsTheirText) {
  const Manuscript m = UnicodeText(Fixtures() + ManyScripts());
  FoldedLine folded;
  for (LineNumber n = 1; n <= TotalLines(m); ++n) {
    FoldLine(m, n, folded);
    std::vector<uint32_t> items;
    LineReader reader = StartReading(m, n);
    LineItem item;
    for (uint32_t index = 0; ReadItem(reader, item); ++index) {
      if (item.kind == ItemKind::Style) continue;
      std::string one;
      AppendUtf8(one, item.ch);
      items.resize(items.size() + FoldPattern(m, one).size(), index);
    }
    EXPECT_TRUE(folded.chars == FoldPattern(m, LineText(m, n, false))) << "line " << n;
    EXPECT_EQ(folded.items, items) << "line " << n;
  }
}

// Every character a folded text can hold is among the sources of what it
// folds to, so that the filter never passes over a line that holds it; and
// the sources are just those characters (each once), so that it passes
// over as many lines as it may.
TEST(UnicodeScan, EveryCharacterIsASourceOfItsForm) {
  const Manuscript m = UnicodeText("x\n");
  std::vector<std::pair<char32_t, char32_t>> holders;  // (a character of a form, whose form holds it)
  for (char32_t ch = 1; ch < 0x30000; ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    std::string one;
    AppendUtf8(one, ch);
    for (const char32_t part : FoldPattern(m, one)) holders.emplace_back(part, ch);
  }
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  for (size_t at = 0; at < holders.size();) {
    const char32_t part = holders[at].first;
    std::u32string expected;
    for (; at < holders.size() && holders[at].first == part; ++at) expected += holders[at].second;
    std::u32string sources = SearchSources(part);
    std::sort(sources.begin(), sources.end());
    ASSERT_EQ(sources, expected) << std::hex << "the sources of U+" << static_cast<uint32_t>(part);
  }
  const std::u32string k = SearchSources(U'k');
  for (const char32_t source : {U'k', U'K', U'\u212A', U'\u0137'}) {
    EXPECT_NE(k.find(source), std::u32string::npos) << "k, K, the Kelvin sign, k with cedilla";
  }
  EXPECT_EQ(k.find(U'x'), std::u32string::npos);
}

// Esc stops a Unicode scan at the next line that is a multiple of 80, also
// where every line is passed over by the filter, and the progress figure
// is written there.
TEST(UnicodeScan, EscAndProgressDuringTheScan) {
  std::string text;
  for (int n = 1; n <= 1000; ++n) text += n == 500 ? "zzz\n" : "line\n";
  Harness h{UnicodeText(text)};
  h.viewer.state.searchText = "zzz";
  h.viewer.state.searchFirst = 1;
  h.viewer.state.searchLast = 1000;
  PushKeys(h.headless, "x\x1b");
  h.headless.pollsBeforeKeys = 1;  // no key at line 80; at 160 x is kept and Esc stops
  EXPECT_EQ(ScanForText(h.viewer, 1, false).end, ScanEnd::Escaped);
  EXPECT_TRUE(h.headless.keys.empty());
  ASSERT_EQ(h.screen.keysAhead.size(), 1u);
  EXPECT_EQ(h.screen.keysAhead.front().code, 'x');
  EXPECT_EQ(RowText(h.screen, h.viewer.state.screenRows).substr(12, 4), "  8%") << "written at line 80";
  const ScanResult found = ScanForText(h.viewer, 1, false);
  EXPECT_EQ(found.end, ScanEnd::Found);
  EXPECT_EQ(found.line, 500u);
  EXPECT_EQ(RowText(h.screen, h.viewer.state.screenRows).substr(12, 4), " 48%");
}

// A search keeps the pieces it decodes, the first ones up to the bound:
// the next search takes them as they are (the same decoded piece, where
// the few pieces cached for the page would have been decoded again), finds
// what the old scan found across kept and other pieces, and a piece that
// came after the first search is read and kept too.
TEST(UnicodeScan, SearchesKeepTheirDecodedPieces) {
  std::string text;
  for (int n = 1; text.size() < kPieceTextTarget * 12; ++n) {
    text += n % 5000 == 0 ? "a needle in line " : "hay in line ";
    text += std::to_string(n) + "\n";
  }
  UnicodeFront front;
  front.title = "Kept";
  Manuscript m;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(WriteUnicodeImage(front, text, kViewCompressionLevel), m, error)) << error;
  auto& u = const_cast<struct UnicodeText&>(*m.unicode);
  ASSERT_GT(u.pieces.size(), 10u);
  const size_t pieceBytes = u.pieces[0].textSize + (u.pieces[0].lineCount + 1) * sizeof(uint32_t);
  u.keptLimit = pieceBytes * 5 + pieceBytes / 2;  // five pieces and a half
  const LineNumber total = TotalLines(m);
  const std::vector<std::string> reference = Matches(m, "NEEDLE", 1, total, true);
  ASSERT_GT(reference.size(), 10u);
  EXPECT_EQ(Matches(m, "zebra", 1, total, false), std::vector<std::string>{"missed"});
  size_t kept = 0, bytes = 0;
  for (size_t i = 0; i < u.kept.size(); ++i) {
    if (u.kept[i] == nullptr) continue;
    EXPECT_EQ(i, kept) << "the first pieces are kept";
    ++kept;
    bytes += u.kept[i]->text.size() + u.kept[i]->lineStarts.size() * sizeof(uint32_t);
  }
  EXPECT_EQ(kept, 5u);
  EXPECT_EQ(u.keptBytes, bytes);
  const auto first = OpenUnicodePiece(m, 1).piece;
  EXPECT_EQ(Matches(m, "NEEDLE", 1, total, false), reference);
  EXPECT_EQ(Matches(m, "needle in line 5000", 1, total, false), Matches(m, "needle in line 5000", 1, total, true));
  EXPECT_EQ(OpenUnicodePiece(m, 1).piece, first) << "not decoded again";
  EXPECT_LE(u.keptBytes, u.keptLimit);

  u.keptLimit = kKeptPieceBytes;
  const std::string last = "the last needle\n";
  ASSERT_TRUE(AppendUnicodePiece(m, 1, static_cast<uint32_t>(last.size()),
                                 CompressUnicodePiece(last, kViewCompressionLevel), error))
      << error;
  std::vector<std::string> grown = Matches(m, "needle", 1, total + 1, false);
  ASSERT_GE(grown.size(), 2u);
  EXPECT_EQ(grown[grown.size() - 2], std::to_string(total + 1) + ":10+6");
  EXPECT_EQ(grown, Matches(m, "needle", 1, total + 1, true));
  EXPECT_NE(u.kept.back(), nullptr) << "the new piece is kept";
}

}  // namespace
}  // namespace quire
