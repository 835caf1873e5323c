// The search in the real reader: F, a text and G typed into a
// pseudo-terminal, and the found text read back with its colour.
#include <gtest/gtest.h>

#include <string>

#include "support/numbered_reader.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

TEST(SearchEndToEnd, FindHighlightsTheTextOnRow12) {
  std::string source = "@title Foxes\n@margin 2\n@scheme 0\n";
  for (int i = 1; i <= 60; ++i) {
    source += i == 40 ? "the quick brown fox jumps\n" : "line " + std::to_string(i) + "\n";
  }
  const std::string reader = BindScratchReader("book", source, "");  // compressed, as by default
  ASSERT_FALSE(reader.empty());
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  SendKeys(s, "f");
  ASSERT_TRUE(WaitForText(s, "Text to find: "));
  SendKeys(s, "FOX\r");
  ASSERT_TRUE(WaitForText(s, "<G>lobal or <L>ocal search? G"));
  SendKeys(s, "g");
  ASSERT_TRUE(WaitForText(s, "line 30"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 10), "  line 30 ");
  EXPECT_EQ(ScreenRow(s, 12).substr(0, 28), "  the quick brown fox jumps ");
  EXPECT_EQ(ScreenRow(s, 25).substr(0, 4), " L: ") << "the bars are back";
  // margin 2 + position 17: columns 19..21, black on cyan.
  for (int column = 19; column <= 21; ++column) {
    const TerminalCell cell = CellAt(s, column, 12);
    EXPECT_EQ(cell.glyph, std::string(1, "fox"[column - 19])) << column;
    EXPECT_EQ(cell.fg, 0) << column;
    EXPECT_EQ(cell.bg, 3) << column;
  }
  for (int column : {18, 22}) {
    EXPECT_NE(CellAt(s, column, 12).bg, 3) << column << " is not part of the match";
  }
  EXPECT_FALSE(CursorVisible(s));
  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
