// Unicode lines on the page: the exact cells that DrawLine draws for the
// fixtures that matter (wide characters at either edge, marks, emoji, '~',
// bytes that are no UTF-8, control characters, styles), and the highlight
// on the columns that show a match across wide characters.
#include <gtest/gtest.h>

#include <string>

#include "manuscript/fold.h"
#include "screen/charset.h"
#include "search/commands.h"
#include "search/highlight.h"
#include "search/search.h"
#include "support/cell_shape.h"
#include "support/harness.h"
#include "support/unicode_manuscript.h"
#include "viewer/colours.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

constexpr uint8_t kText = 0x1E, kStyle = 0x1F, kFound = 0x4F;

std::unique_ptr<Harness> UnicodeHarness(const std::string& text, uint8_t margin = 0) {
  UnicodeFront front;
  front.title = "Fixtures";
  front.leftMargin = margin;
  auto h = std::make_unique<Harness>(UnicodeManuscript(text, front));
  h->viewer.state.textColour = kText;
  h->viewer.state.styleColour = kStyle;
  h->viewer.state.foundColour = kFound;
  return h;
}

// Row 2 as drawn: each cell's character (with its marks), a wide
// character's padding as '|', a blank as '.'; a styled cell's character is
// preceded by '*'.
std::string Cells(const Screen& s, int first = 1, int last = kColumns) {
  std::string text;
  for (int c = first; c <= last; ++c) {
    const Cell& cell = *CellAt(s, c, 2);
    if (cell.attr == kStyle) text += '*';
    AppendCellShape(text, cell);
  }
  return text;
}

const std::string k78(78, 'a');

TEST(UnicodeLine, DrawsTheExactCells) {
  const struct {
    const char* what;
    std::string line;
    int offset;
    int first, last;    // the columns compared
    std::string cells;
    uint8_t margin = 0;
  } cases[] = {
      {"CJK: two columns each", "中文x", 0, 1, 8, "中|文|x..."},
      {"CJK that ends at the right edge", k78 + "中文", 0, 77, 80, "aa中|"},
      {"CJK that would straddle the right edge: a blank", "a" + k78 + "中文", 0, 77, 80, "aaa."},
      {"CJK at a sideways offset: the cut half is blank", "中文字", 1, 1, 6, ".文|字|."},
      {"CJK at an offset that shows it whole", "中文字", 2, 1, 6, "文|字|.."},
      {"the right edge at an offset", "b" + k78 + "中文", 1, 77, 80, "aa中|"},
      {"a mark joins the character before it", "e\u0301a", 0, 1, 4, "e\u0301a.."},
      {"two marks on one character", "a\u0301\u0323b", 0, 1, 3, "a\u0301\u0323b."},
      {"a mark on a wide character", "中\u0301b", 0, 1, 4, "中\u0301|b."},
      {"a mark whose character is cut by the left edge is not drawn", "中\u0301b", 1, 1, 3, ".b."},
      {"a mark whose character lies left of the view", "ab\u0301c", 2, 1, 2, "c."},
      {"emoji", "😀!", 0, 1, 4, "😀|!."},
      {"'~' is an ordinary character", "a~b ~/.pyenv", 0, 1, 12, "a~b.~/.pyenv"},
      {"bytes that are no UTF-8 show as U+FFFD", "a\xFF\xC3(b", 0, 1, 6, "a��(b."},
      {"control characters as ^X", "a\x01z\x7F\x1B", 0, 1, 8, "a^Az^?^["},
      {"C1 controls and bidirectional controls as U+FFFD", "\xC2\x85x\u202Ey", 0, 1, 5, "�x�y."},
      {"styles", "a\x06中\x05" "b", 0, 1, 5, "a*中*|b."},
      {"a margin", "中", 0, 1, 5, "..中|.", 2},
      {"a margin scrolled away", "中", 2, 1, 3, "中|.", 2},
      {"right-to-left text in its stored order", "\u05D0\u05D1 ab", 0, 1, 6, "\u05D0\u05D1.ab."},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Harness> owner = UnicodeHarness(c.line + "\n", c.margin);
    Harness& h = *owner;
    h.viewer.state.columnOffset = static_cast<uint8_t>(c.offset);
    DrawLine(h.viewer, 1, 2);
    EXPECT_EQ(Cells(h.screen, c.first, c.last), c.cells) << c.what;
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_NE(CellAt(h.screen, col, 2)->ch, U'\x1B') << c.what << ": nothing raw for the terminal";
    }
  }
}

// The highlight covers the cells of the found characters: both of a wide
// one, the character a found mark joins, nothing of a wide character cut
// by an edge.
TEST(UnicodeLine, HighlightsTheColumnsOfTheMatch) {
  const struct {
    const char* what;
    std::string line;
    int offset;
    int position, length;
    std::string found;  // columns 1..8: '#' highlighted, '-' not
  } cases[] = {
      {"past a wide character", "中文xy", 0, 3, 2, "----##--"},
      {"a wide character itself", "中文xy", 0, 2, 1, "--##----"},
      {"a character and its mark", "ae\u0301b", 0, 2, 2, "-#------"},
      {"a wide character cut by the left edge", "中文xy", 1, 1, 2, "-##-----"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Harness> owner = UnicodeHarness(c.line + "\n");
    Harness& h = *owner;
    h.viewer.state.columnOffset = static_cast<uint8_t>(c.offset);
    DrawLine(h.viewer, 1, 2);
    HighlightMatch(h.viewer, 1, 2, c.position, c.length);
    std::string found;
    for (int col = 1; col <= 8; ++col) found += h.Attr(col, 2) == kFound ? '#' : '-';
    EXPECT_EQ(found, c.found) << c.what;
  }
}

// A folded match's items give the positions the highlight takes: 'ß' folds
// to "ss", one item; a style switch is an item of no position.
TEST(UnicodeLine, AFoldedMatchHighlightsItsItems) {
  const std::unique_ptr<Harness> owner = UnicodeHarness("a\x06Straße\x05 中\n");
  Harness& h = *owner;
  FoldedLine folded;
  FoldLine(h.manuscript, 1, folded);
  const std::u32string pattern = FoldPattern(h.manuscript, "STRASSE");
  const size_t at = FindFolded(folded, pattern);
  ASSERT_NE(at, std::u32string::npos);
  const TextSpan span = ItemsToText(h.manuscript, 1, folded.items[at], folded.items[at + pattern.size() - 1]);
  EXPECT_EQ(span.position, 2);
  EXPECT_EQ(span.length, 6);
  DrawLine(h.viewer, 1, 2);
  HighlightMatch(h.viewer, 1, 2, span.position, span.length);
  std::string found;
  for (int col = 1; col <= 10; ++col) found += h.Attr(col, 2) == kFound ? '#' : '-';
  EXPECT_EQ(found, "-######---");
  const TextSpan wide = ItemsToText(h.manuscript, 1, 10, 10);
  HighlightMatch(h.viewer, 1, 2, wide.position, wide.length);
  EXPECT_EQ(h.Attr(9, 2), kFound);
  EXPECT_EQ(h.Attr(10, 2), kFound) << "both cells of the wide character";
}

// The search on a Unicode manuscript: by Unicode's case folding on the
// lines' items (the classic scan read the lines' stored bytes where a
// Unicode manuscript has none, and crashed), highlighting the columns of
// what it found, and again with R from the next line.
TEST(UnicodeSearch, FindsAndHighlightsByFolding) {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += n == 20 ? "中文 die STRASSE und Straße ~\n" : "line " + std::to_string(n) + "\n";
  const std::unique_ptr<Harness> owner = UnicodeHarness(text);
  Harness& h = *owner;
  h.AddCommands(SearchCommands());
  StartViewer(h.viewer, {});
  h.viewer.state.foundColour = kFound;
  PushKeys(h.headless, "stra\xE1" "e\r\r");  // 'straße' as the field holds it, in PC codes
  SearchManuscript(h.viewer, false);
  EXPECT_EQ(h.viewer.state.topLine, 10u);
  std::string found;
  for (int col = 1; col <= 30; ++col) found += h.Attr(col, 12) == kFound ? '#' : '-';
  EXPECT_EQ(found, "---------#######--------------") << RowUtf8(h.screen, 12);
  SearchManuscript(h.viewer, true);
  EXPECT_EQ(h.viewer.state.resumeLine, 21u) << "R looks on from the next line and finds no more";
  // '~' is an ordinary character of a Unicode manuscript: the prompt takes it.
  PushKeys(h.headless, "e ~\r\r");
  SearchManuscript(h.viewer, false);
  found.clear();
  for (int col = 1; col <= 36; ++col) found += h.Attr(col, 12) == kFound ? '#' : '-';
  EXPECT_EQ(found, "--------------------------###-------") << RowUtf8(h.screen, 12);
}

// Canonically equivalent texts are one text to the search: a precomposed
// é typed finds e + U+0301 and é alike, the highlight over the letter and
// its mark; "cafe" finds neither, only a "cafe" of its own.
TEST(UnicodeSearch, CanonicalEquivalentsAreFound) {
  std::string text;
  for (int n = 1; n <= 30; ++n) {
    text += n == 20 ? "un cafe\u0301 noir\n" : n == 21 ? "CAF\u00C9!\n" : n == 22 ? "cafe\n" : "line " + std::to_string(n) + "\n";
  }
  const std::unique_ptr<Harness> owner = UnicodeHarness(text);
  Harness& h = *owner;
  h.AddCommands(SearchCommands());
  StartViewer(h.viewer, {});
  h.viewer.state.foundColour = kFound;
  const auto found = [&](int row) {
    std::string cells;
    for (int col = 1; col <= 12; ++col) cells += h.Attr(col, row) == kFound ? '#' : '-';
    return cells;
  };
  PushKeys(h.headless, "caf\x82\r\r");  // 'café' as the field holds it, in PC codes
  SearchManuscript(h.viewer, false);
  EXPECT_EQ(h.viewer.state.topLine, 10u);
  EXPECT_EQ(found(12), "---####-----") << "e and its mark in one cell: " << RowUtf8(h.screen, 12);
  SearchManuscript(h.viewer, true);
  EXPECT_EQ(h.viewer.state.topLine, 11u);
  EXPECT_EQ(found(12), "####--------") << RowUtf8(h.screen, 12);
  PushKeys(h.headless, "cafe\r\r");
  SearchManuscript(h.viewer, false);
  EXPECT_EQ(h.viewer.state.topLine, 12u) << "neither é is an e";
  EXPECT_EQ(found(12), "####--------") << RowUtf8(h.screen, 12);
}

// A match far along a long line brings the offset that shows it whole,
// past any classic offset; a wide character needs both its columns.
TEST(UnicodeLine, OffsetShowingAMatchFarAlong) {
  const std::unique_ptr<Harness> owner = UnicodeHarness(std::string(3000, 'a') + "中文target\n");
  Harness& h = *owner;
  const struct {
    const char* what;
    int position, length;
    int offset;
  } cases[] = {
      {"a text after wide characters", 3003, 6, 3010 - 80},
      {"a wide character", 3001, 1, 3002 - 80},
      {"in view already", 2, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(OffsetShowingMatch(h.viewer, 1, c.position, c.length), c.offset) << c.what;
  h.viewer.state.columnOffset = 3010 - 80;
  DrawLine(h.viewer, 1, 2);
  HighlightMatch(h.viewer, 1, 2, 3003, 6);
  EXPECT_EQ(Cells(h.screen, 70, 80), "a中|文|target");
  EXPECT_EQ(h.Attr(75, 2), kFound);
  EXPECT_EQ(h.Attr(74, 2), kText);
}

}  // namespace
}  // namespace quire
