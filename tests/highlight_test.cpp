// Where a found text shows on the page and which cells its highlight takes.
#include <gtest/gtest.h>

#include "manuscript/plain_text.h"
#include "search/highlight.h"
#include "support/harness.h"
#include "viewer/colours.h"
#include "viewer/page.h"

namespace quire {
namespace {

// Highlighted() recognises highlighted cells by this attribute alone, so it must differ from each
// attribute the page itself draws under scheme 0; otherwise ordinary cells would be counted as
// part of the match.
constexpr uint8_t kFound = 0x30;

// Draws the one stored line on row 2 and highlights the first match of
// pattern in it; gives the highlighted columns.
std::vector<int> Highlighted(Harness& h, const std::string& pattern) {
  ApplyColourScheme(h.viewer, 0);
  // Set after the scheme is applied, so that whatever the scheme sets, the scan below looks for
  // the colour in use.
  h.viewer.state.foundColour = kFound;
  // As many blanks as the manuscript's left margin, since the expected columns count from that
  // width.
  h.viewer.state.marginText.assign(h.manuscript.header.leftMargin, ' ');
  DrawPage(h.viewer);
  PlainLine plain;
  ExpandLine(h.manuscript, 1, false, plain);
  // Both sides are folded, which lets the pattern FOX find a stored fox. The position found counts
  // from 1 in the expanded line, not in the stored bytes, and 0 means no match.
  FoldForSearch(std::span<uint8_t>(plain.chars, plain.length));
  const uint8_t position = FindSubstring(FoldForSearch(pattern), plain.text());
  EXPECT_GT(position, 0) << pattern;
  const std::string before = h.Row(2);
  HighlightMatch(h.viewer, 1, 2, position, static_cast<int>(pattern.size()));
  EXPECT_EQ(h.Row(2), before) << "only colours change";
  std::vector<int> columns;
  // The whole screen is scanned, so a stray highlight on another row fails too. Going left to
  // right gives the columns in ascending order, as the expected lists are written.
  for (int row = 1; row <= h.screen.rows; ++row) {
    for (int c = 1; c <= 80; ++c) {
      if (h.Attr(c, row) != kFound) continue;
      EXPECT_EQ(row, 2) << "nothing outside the text row";
      columns.push_back(c);
    }
  }
  return columns;
}

// Without drops or cuts, a character's column is margin + position - offset: with margin 4 and
// offset 5, position 10 shows at 9. Columns outside 1 to 80 get no highlight, so bcd at positions
// 2 to 4 with offset 2 leaves 1 and 2. The ~ and the style bytes take no column, and a TAB inside
// the line takes eight. The TAB after 72 dots is not shown, so Z stands at 73 and is the only cell
// of the match.
TEST(HighlightMatch, ColumnsShowTheMatch) {
  struct Case {
    const char* what;
    std::string stored;
    uint8_t margin;
    uint8_t offset;
    std::string pattern;
    std::vector<int> columns;
  };
  const std::string nine = "123456789";
  const Case cases[] = {
      {"margin 4, position 10", nine + "fox", 4, 0, "FOX", {14, 15, 16}},
      {"margin 4, scrolled 5", nine + "fox", 4, 5, "fox", {9, 10, 11}},
      {"scrolled less than the margin", nine + "fox", 4, 2, "fox", {12, 13, 14}},
      {"a hidden ~ before the match", "a~bcd", 0, 0, "cd", {3, 4}},
      {"styles around part of the match", "fo\x06" "x\x05" "!", 0, 0, "fox!", {1, 2, 3, 4}},
      {"a TAB inside the match", "a\tb", 2, 0, "a        b", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"a TAB dropped at column 73", std::string(72, '.') + "\tZ", 0, 0, " Z", {73}},
      {"the first columns scrolled away", "abcdef", 0, 2, "bcd", {1, 2}},
      {"all of it scrolled away", "abcdef", 0, 5, "abc", {}},
      {"beyond column 80", std::string(100, '.') + "fox", 0, 0, "fox", {}},
      {"partly beyond column 80", std::string(78, '.') + "fox", 0, 0, "fox", {79, 80}},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.leftMargin = c.margin;
    Harness h(MakeManuscript({c.stored}, o));
    h.viewer.state.columnOffset = c.offset;
    EXPECT_EQ(Highlighted(h, c.pattern), c.columns) << c.what;
  }
}

// After 76 dots the five letters of quick would end at column 81, so the page leaves the word out;
// after 75 they end exactly at 80 and stay.
TEST(HighlightMatch, WordsDroppedAtTheRightEdge) {
  FixtureOptions o;
  o.compressed = true;
  o.words = {"the", "quick"};  // codes 127 and 128
  Harness h(MakeManuscript({std::string(76, '.') + "\x80" "x"}, o));
  EXPECT_EQ(Highlighted(h, "quickx"), std::vector<int>{77}) << "the word is dropped, x shows at 77";
  Harness fits(MakeManuscript({std::string(75, '.') + "\x80"}, o));
  EXPECT_EQ(Highlighted(fits, ".quick"), (std::vector<int>{75, 76, 77, 78, 79, 80}));
}

// Scrolled sideways, a word cut by an edge shows its characters in view, and
// the highlight covers exactly those.
TEST(HighlightMatch, WordsCutByAnEdge) {
  FixtureOptions o;
  o.compressed = true;
  o.words = {"the", "quick"};  // codes 127 and 128
  struct Case {
    const char* what;
    std::string stored;
    uint8_t offset;
    std::string pattern;
    std::vector<int> columns;
  };
  // With offset 3, quickly loses q, u and i, and the other four letters take columns 1 to 4. At
  // the right edge, quick starts at position 79, so offset 1 puts it at 78 and only three letters
  // fit.
  const Case cases[] = {
      {"cut by the left edge", "\x80" "ly", 3, "quickly", {1, 2, 3, 4}},
      {"a match inside the cut word, partly in view", "a\x80" "ly", 3, "ui", {1}},
      {"a match starting in view before a scrolled word", "ab\x7F" "x", 1, "bthex", {1, 2, 3, 4, 5}},
      {"cut by the right edge", std::string(78, '.') + "\x80" "ly", 1, "quickly", {78, 79, 80}},
      {"scrolled by twelve", std::string(20, '.') + "fox", 12, "fox", {9, 10, 11}},
  };
  for (const Case& c : cases) {
    Harness h(MakeManuscript({c.stored}, o));
    h.viewer.state.columnOffset = c.offset;
    EXPECT_EQ(Highlighted(h, c.pattern), c.columns) << c.what;
  }
}

// The expected offset is the smallest that brings the match's last character to column 80:
// position 101 and length 3 end at 103, giving 23, or 33 with a margin of 10. In the last case
// this sum would give 253, yet the offset is expected to stay at 7.
TEST(OffsetShowingMatch, ScrollsOnlyWhenTheMatchIsOutOfView) {
  struct Case {
    const char* what;
    std::string stored;
    uint8_t margin;
    uint8_t offset;
    uint8_t position;
    int length;
    uint8_t expected;
  };
  const Case cases[] = {
      {"in view: kept", std::string(50, '.') + "fox", 0, 0, 51, 3, 0},
      {"in view while scrolled: kept", std::string(50, '.') + "fox", 0, 10, 51, 3, 10},
      {"beyond column 80: just enough to show it", std::string(100, '.') + "fox", 0, 0, 101, 3, 23},
      {"scrolled past it: back to the start", "fox" + std::string(100, '.'), 0, 90, 1, 3, 0},
      {"partly out of view", std::string(78, '.') + "fox", 0, 0, 79, 3, 1},
      {"with a margin", std::string(100, '.') + "fox", 10, 0, 101, 3, 33},
      {"never in view: kept", std::string(250, '.') + "fox", 80, 7, 251, 3, 7},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.leftMargin = c.margin;
    Harness h(MakeManuscript({c.stored}, o));
    // The offset in force matters to the result, as a match already in view must give it back
    // unchanged.
    h.viewer.state.columnOffset = c.offset;
    EXPECT_EQ(OffsetShowingMatch(h.viewer, 1, c.position, c.length), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quire
