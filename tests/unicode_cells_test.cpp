// Unicode in the cell grid: widths and base letters as libutf8proc has
// them, wide characters owning two cells (never half of one in the grid),
// marks joining their character, and the PC set's codes through the table.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>

#include "screen/charset.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "support/blank_screen.h"
#include "support/cell_shape.h"
#include "terminal/headless.h"

namespace quire {
namespace {

// The reader's compact tables answer as the library does, for every code point.
TEST(UnicodeTables, AgreeWithTheLibrary) {
  for (int32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(CharWidth(static_cast<char32_t>(c)), utf8proc_charwidth(c)) << std::hex << c;
    utf8proc_int32_t parts[32];
    int last = 0;
    const auto n = utf8proc_decompose_char(c, parts, 32, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &last);
    const char want = c < 0x80 ? (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : 0)
                               : (n > 0 && parts[0] >= 0x20 && parts[0] < 0x7F ? static_cast<char>(parts[0]) : 0);
    ASSERT_EQ(BaseLetter(static_cast<char32_t>(c)), want) << std::hex << c;
  }
}

TEST(UnicodeTables, StandIns) {
  const struct {
    char32_t ch;
    char standIn;
    const char* what;
  } cases[] = {
      {U'\u2502', '|', "a box line of the PC set: its ASCII stand-in"},
      {U'\u00E9', 'e', "a PC letter: its base letter"},
      {U'\u0101', 'a', "a letter outside the PC set: its base letter"},
      {U'\uFF21', 'A', "a fullwidth letter"},
      {U'\u0416', '?', "Cyrillic has no base letter"},
      {U'\u4E00', '?', "nor has CJK"},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiStandIn(c.ch), c.standIn) << c.what;
}

// Every code page 437 code goes into a cell and back as itself, so the
// classic screens hold what they held as bytes.
TEST(CellChar, EveryPcCodeGoesThereAndBack) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(CellCode(CellChar(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(CellChar(0), 0u) << "code 0 stays apart from the space";
  EXPECT_EQ(CellChar(179), U'\u2502');
  EXPECT_EQ(CellCode(U'\u4E00'), -1);
}

// A row's characters from column 1 as text: a wide character once, its
// padding as '|' after it; a blank as '.'.
std::string Shape(const Screen& s, int row, int columns) {
  std::string text;
  for (int c = 1; c <= columns; ++c) {
    const Cell& cell = *CellAt(s, c, row);
    AppendCellShape(text, cell);
  }
  return text;
}

// The rule of halves, case by case: each writes a first text, then a
// second over it, and the row must read as shown.
TEST(WideCharacters, AWriteOverHalfOfOneLeavesABlankInTheOther) {
  const struct {
    const char* what;
    int firstColumn;
    std::string first;
    int secondColumn;
    std::string second;
    bool pc;  // the second is a text of PC codes, written with WriteAt
    std::string row;  // columns 1..8
  } cases[] = {
      {"two wide characters", 1, "漢字", 0, "", false, "漢|字|...."},
      {"a narrow one over the left half", 1, "漢字", 1, "a", false, "a.字|...."},
      {"a narrow one over the right half", 1, "漢字", 2, "b", false, ".b字|...."},
      {"a wide one across two halves", 1, "漢字", 2, "中", false, ".中|....."},
      {"a PC text over a right half", 1, "漢字", 4, "x", true, "漢|.x...."},
      {"a PC box line over a left half", 1, "漢字", 3, "\xB3", true, "漢|│....."},
      {"a wide one over a narrow text", 1, "abcd", 2, "中", false, "a中|d...."},
      {"a mark joins the character before", 1, "e\u0301a", 0, "", false, "e\u0301a......"},
      {"a mark joins a wide character", 1, "漢\u0301", 0, "", false, "漢\u0301|......"},
      {"a mark that starts a text shows on a blank", 3, "\u0301x", 0, "", false, ".. \u0301x...."},
      {"marks past the cell's room are dropped", 1, "a\u0301\u0302\u0303", 0, "", false, "a\u0301\u0302......."},
      {"a control character as ^ and its letter", 1, "a\x01" "b\x7F", 0, "", false, "a^Ab^?.."},
      {"bytes that are no UTF-8 as U+FFFD", 1, "a\xFF\xC3", 0, "", false, "a��....."},
      {"a C1 control as U+FFFD", 1, "\xC2\x85", 0, "", false, "�......."},
  };
  for (const auto& c : cases) {
    Screen s = Blank();
    WriteUtf8At(s, c.firstColumn, 3, 0x1E, c.first);
    if (c.secondColumn > 0 && c.pc) WriteAt(s, c.secondColumn, 3, 0x70, c.second);
    if (c.secondColumn > 0 && !c.pc) WriteUtf8At(s, c.secondColumn, 3, 0x70, c.second);
    EXPECT_EQ(Shape(s, 3, 8), c.row) << c.what;
  }
}

// A wide character with no room before the edge, or before the writer's
// last column, is drawn as a blank and ends the text.
TEST(WideCharacters, NoRoomBeforeTheEdgeDrawsABlank) {
  Screen s = Blank();
  EXPECT_EQ(WriteUtf8At(s, 79, 3, 0x1E, "a中b"), 81);
  EXPECT_EQ(Shape(s, 3, 80).substr(78), "a.");
  EXPECT_EQ(CellAt(s, 1, 4)->ch, U' ') << "nothing runs on into the next row";
  EXPECT_EQ(CellAt(s, 80, 3)->attr, 0x1E) << "the blank takes the text's colour";
  EXPECT_EQ(WriteCharAt(s, 80, 5, 0x1E, U'中'), 1);
  EXPECT_EQ(CellAt(s, 80, 5)->width, 1);
  EXPECT_EQ(WriteUtf8At(s, 1, 6, 0x1E, "ab中", 3), 4);
  EXPECT_EQ(Shape(s, 6, 5), "ab...");
  EXPECT_EQ(WriteUtf8At(s, 1, 7, 0x1E, "a\x01", 2), 3) << "half a ^A is not drawn either";
  EXPECT_EQ(Shape(s, 7, 3), "a..");
}

TEST(WideCharacters, TextWidthCountsColumns) {
  EXPECT_EQ(WrittenWidth(""), 0);
  EXPECT_EQ(WrittenWidth("abc"), 3);
  EXPECT_EQ(WrittenWidth("漢字"), 4);
  EXPECT_EQ(WrittenWidth("e\u0301"), 1);
  EXPECT_EQ(WrittenWidth("\u0301"), 1) << "a leading mark shows on a blank";
  EXPECT_EQ(WrittenWidth("a\tb"), 4) << "a control character as ^I";
  EXPECT_EQ(WrittenWidth("😀~"), 3);
}

// Filling, console output and colouring keep to the rule too.
TEST(WideCharacters, FillAndConsoleCutThemWhole) {
  Screen s = Blank();
  WriteUtf8At(s, 1, 3, 0x1E, "漢字漢字");
  FillArea(s, 4, 3, 5, 3, 7, 1, '#');
  EXPECT_EQ(Shape(s, 3, 8), "漢|.##.字|");
  MoveCursor(s, 7, 3);
  WriteConsole(s, "z");
  EXPECT_EQ(Shape(s, 3, 8), "漢|.##.z.");
  ColourRun(s, 1, 3, 0x4F, 2);
  EXPECT_EQ(CellAt(s, 1, 3)->attr, 0x4F);
  EXPECT_EQ(Shape(s, 3, 2), "漢|") << "colour alone leaves the character whole";
}

// A window whose side cuts a wide character saves the column beyond, so
// that closing gives both halves back; a given-back half whose other half
// is gone becomes a blank.
TEST(WideCharacters, AWindowGivesBackWholeCharacters) {
  Screen s = Blank();
  for (int row = 1; row <= 25; ++row) WriteUtf8At(s, 1, row, 0x1E, "a漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字");
  const std::vector<Cell> before = GridCells(s);
  ASSERT_EQ(CellAt(s, 9, 5)->width, 0);
  ASSERT_EQ(CellAt(s, 70, 5)->width, 2);
  ASSERT_TRUE(OpenWindow(s, 9, 5, 70, 12, 15, 1, kSingleBox));
  EXPECT_EQ(Shape(s, 5, 10), "a漢|字|漢|..┌") << "the cut halves are blanks while it is open";
  CloseWindow(s);
  EXPECT_EQ(GridCells(s), before);

  Screen t = Blank();
  WriteUtf8At(t, 1, 2, 0x1E, "a漢字");
  std::vector<Cell> saved(RegionSize(3, 2, 3, 2));
  SaveRegion(t, 3, 2, 3, 2, saved);  // the padding of 漢 alone
  WriteAt(t, 1, 2, 0x1E, "xy");
  RestoreRegion(t, 3, 2, 3, 2, saved);
  EXPECT_EQ(Shape(t, 2, 5), "xy.字|");
}

TEST(RowUtf8, ShowsEachCharacterOnce) {
  Screen s = Blank();
  WriteUtf8At(s, 1, 1, 0x07, "漢e\u0301~😀");
  EXPECT_EQ(RowUtf8(s, 1).substr(0, 11), "漢e\u0301~😀");
  EXPECT_EQ(RowText(s, 1).substr(0, 7), std::string("?\0e~?\0 ", 7));
}

}  // namespace
}  // namespace quire
