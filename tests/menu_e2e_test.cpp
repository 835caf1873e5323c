// The section menu and the info box in the real reader: keys typed into a
// pseudo-terminal, the menu and the page read back with their colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/golden.h"
#include "support/numbered_reader.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

constexpr const char* kPrompt = "Use arrow keys or type letters: ";

// count cells of a row from column on, as UTF-8.
std::string Cells(TerminalSession& s, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text += CellAt(s, c, row).glyph;
  return text;
}

// Binds a manuscript of count sections into a reader of its own: section k
// is "Unit kk, a name that runs on" and holds the lines "Text of unit kk"
// and "more of unit kk".
std::string BindUnits(int count) {
  std::string source = "@title Many units\n@scheme 0\n@menu-header Many units\n";
  for (int k = 1; k <= count; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", k);
    source += std::string("@section Unit ") + number + ", a name that runs on\n";
    source += std::string("Text of unit ") + number + "\nmore of unit " + number + "\n";
  }
  const std::string reader = BindScratchReader("units", source, "");
  EXPECT_FALSE(reader.empty());
  return reader;
}

TEST(MenuReader, TypedPrefixAndEnterOpenTheUnit) {
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {BindUnits(40)}, 25, 80, kPrompt));
  // 40 sections: three columns of 14, 13 and 13 from row 7, names cut to 22,
  // in a frame titled "Many units"; the first entry highlighted, the cursor
  // at the prompt.
  EXPECT_SCREEN(s, "menu_forty_units");
  ASSERT_TRUE(TypeAndSettle(s, "unit 27", std::string(kPrompt) + "unit 27"));
  // Unit 27, the 13th of the second column (row 19, column 30), is the one
  // highlighted now.
  EXPECT_SCREEN(s, "menu_forty_units_typed");
  ASSERT_TRUE(TypeAndSettle(s, "\r", "<Q>uit"));
  // The unit's lines from row 2, its name on the top line, the cursor hidden.
  EXPECT_SCREEN(s, "menu_forty_units_chosen");
  ASSERT_TRUE(Quits(s));
}

// 24 rows and 56 sections: the entries stand one row higher, so the prompt
// row and the last row of entries are two rows.
TEST(MenuReader, FiftySixSectionsOn24Rows) {
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {BindUnits(56)}, 24, 80, kPrompt));
  EXPECT_EQ(Cells(s, 6, 4, 7), "Unit 01");
  EXPECT_EQ(Cells(s, 6, 22, 7), "Unit 19") << ScreenRow(s, 22);
  ASSERT_TRUE(TypeAndSettle(s, "unit 38", std::string(kPrompt) + "unit 38"));
  // Unit 38, the last of the second column, on row 22; the prompt below it
  // on row 23 and the frame's foot on row 24.
  EXPECT_SCREEN(s, "menu_fifty_six_units_typed");
  ASSERT_TRUE(TypeAndSettle(s, "\r", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 16), "Text of unit 38 ");
  EXPECT_NE(ScreenRow(s, 1).find("§-Unit 38, a name that r "), std::string::npos) << ScreenRow(s, 1);
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 4), " L: ");
  // M comes back on Unit 38; Esc leaves the page where it was.
  ASSERT_TRUE(TypeAndSettle(s, "m", kPrompt));
  EXPECT_EQ(CellAt(s, 30, 22).bg, 3);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 16), "Text of unit 38 ");
}

// The built-in guide opens on its menu, and I shows its info box over the
// page and gives the page back whole.
TEST(GuideEndToEnd, OpensOnTheMenuAndShowsTheInfoBox) {
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {BuiltProgram("quire")}, 25, 80, kPrompt));
  EXPECT_NE(ScreenRow(s, 1).find("Quire"), std::string::npos);
  EXPECT_NE(ScreenRow(s, 2).find("The reader's guide"), std::string::npos);
  EXPECT_NE(ScreenRow(s, 10).find("Welcome"), std::string::npos) << ScreenRow(s, 10);
  EXPECT_EQ(CellAt(s, 30, 12).fg, 15) << "white on blue";
  EXPECT_EQ(CellAt(s, 30, 12).bg, 1);
  ASSERT_TRUE(TypeAndSettle(s, "\r", "<Q>uit"));
  std::vector<std::string> page;
  for (int row = 1; row <= 25; ++row) page.push_back(ScreenRow(s, row));
  ASSERT_TRUE(TypeAndSettle(s, "i", "Quire, a full-screen reader for one manuscript"));
  EXPECT_EQ(Cells(s, 1, 6, 9), page[5].substr(0, 7) + " ┌") << ScreenRow(s, 6);
  EXPECT_EQ(CellAt(s, 20, 8).bg, 1);
  EXPECT_EQ(CellAt(s, 20, 8).fg, 15);
  SendKeys(s, "\x1b[B");  // the down arrow closes the box and does nothing else
  ASSERT_TRUE(WaitForText(s, page[7].substr(0, 40)));
  WaitForQuiet(s);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(s, row), page[row - 1]) << row;
}

}  // namespace
}  // namespace quire
