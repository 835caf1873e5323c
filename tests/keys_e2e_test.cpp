// The key loop on a real terminal: keys typed as the escape sequences a
// terminal sends, and the screen read back after each.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/golden.h"
#include "support/numbered_reader.h"

namespace quire {
namespace {

// The numbered reader's session, under the name the tests here use.
using Reader = NumberedSession;

std::string Figures(int line, int percent) { return StatusFigures(line, percent); }

TEST(KeysEndToEnd, PagesOnScreensOf25And24Rows) {
  for (int rows : {25, 24}) {
    Reader r(rows);
    const int step = rows - 3;
    const int last = rows - 2;  // the line on the last text row at the start
    EXPECT_EQ(r.Status(), Figures(last, last)) << rows;
    EXPECT_SCREEN(r.s, "numbered_first_screen_" + std::to_string(rows) + "_rows");

    ASSERT_TRUE(r.Type("\x1b[6~", Figures(last + step, last + step))) << rows << " PgDn";
    EXPECT_EQ(r.Top(), "line " + std::to_string(1 + step) + " ") << rows;

    ASSERT_TRUE(r.Type("\x1bOF", Figures(100, 100))) << rows << " End";
    EXPECT_EQ(r.Top(), "line " + std::to_string(100 - step) + " ") << rows;
    EXPECT_EQ(ScreenRow(r.s, rows - 1).substr(0, 9), "line 100 ") << rows;

    ASSERT_TRUE(r.Type("\x1b[5;5~", Figures(last, last))) << rows << " Ctrl-PgUp";
    ASSERT_TRUE(r.Type("\x1b[20;3~", Figures(last + 1, last + 1))) << rows << " Alt-F9";
    EXPECT_EQ(r.Top(), "line 2  ") << rows;
    ASSERT_TRUE(r.Type("\x1b[6;5~", Figures(100, 100))) << rows << " Ctrl-PgDn";
    ASSERT_TRUE(r.Type("\x1bOH", Figures(last, last))) << rows << " Home";
    ASSERT_TRUE(r.Type("\x1bOB\x1bOB", Figures(last + 2, last + 2))) << rows << " Down twice";
    ASSERT_TRUE(r.Type("\x1b[21;5~", Figures(last, last))) << rows << " Ctrl-F10";
  }
}

// The letter keys typed on a real terminal: / finds, n repeats, digits go
// to a line, ? shows the keys and gives the screen back.
TEST(KeysEndToEnd, SlashNAndGoToLine) {
  Reader r(25);
  ASSERT_TRUE(r.Type("/", " Text to find: "));
  ASSERT_TRUE(r.Type("line 6\r", "<G>lobal or <L>ocal search? G"));
  ASSERT_TRUE(r.Type("g", " L: "));
  EXPECT_NE(ScreenRow(r.s, 2).find("line "), std::string::npos);
  ASSERT_TRUE(r.Type("n", "line 60 "));
  EXPECT_EQ(ScreenRow(r.s, 12).substr(0, 8), "line 60 ") << "the match on row 12";
  EXPECT_EQ(CellAt(r.s, 1, 12).bg, 3) << "and highlighted";
  ASSERT_TRUE(r.Type("N", "line 61 "));
  EXPECT_EQ(ScreenRow(r.s, 12).substr(0, 8), "line 61 ");

  ASSERT_TRUE(r.Type("4", " Go to line: 4"));
  EXPECT_TRUE(CursorVisible(r.s));
  ASSERT_TRUE(r.Type("2\r", Figures(64, 64)));
  EXPECT_EQ(r.Top(), "line 42 ");
  EXPECT_FALSE(CursorVisible(r.s));
  ASSERT_TRUE(r.Type("90\r", Figures(100, 100)));
  EXPECT_EQ(r.Top(), "line 78 ") << "a line of the last page shows the last page";

  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(ScreenRow(r.s, row));
  ASSERT_TRUE(r.Type("?", "Any key closes this list."));
  WaitForQuiet(r.s);
  // A framed box over the page, one row for each command this reader has.
  EXPECT_SCREEN(r.s, "keys_box");
  SendKeys(r.s, "x");
  WaitForQuiet(r.s);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(r.s, row), before[row - 1]) << "row " << row;
  ASSERT_TRUE(r.Quits());
}

// A lone Esc asks at once, without waiting for another key; n and Esc
// answer no and bring the status line back.
TEST(KeysEndToEnd, QuitQuestionAnsweredNo) {
  Reader r(25);
  const std::string status = ScreenRow(r.s, 25);
  for (std::string_view no : {"n", "\x1b", "N"}) {
    ASSERT_TRUE(r.Type("\x1b", "  Quit? (Y/N) Y  ")) << "the question came without another key";
    // The question in light grey on black over the status line's first 17
    // columns, the rest of it as it was, the cursor on the Y.
    EXPECT_SCREEN(r.s, "quit_question");
    ASSERT_TRUE(r.Type(no, " L:   23"));
    EXPECT_EQ(ScreenRow(r.s, 25), status);
    EXPECT_FALSE(CursorVisible(r.s));
  }
  ASSERT_TRUE(r.Quits());
}

TEST(KeysEndToEnd, QuitQuestionAnsweredWithEnter) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1b", "Quit? (Y/N)"));
  SendKeys(r.s, "\r");
  int exitStatus = -1;
  ASSERT_TRUE(WaitForExit(r.s, exitStatus));
  EXPECT_EQ(exitStatus, 0);
  EXPECT_FALSE(AlternateScreen(r.s));
  EXPECT_TRUE(CursorVisible(r.s));
}

// Shift-F6 has the extended code 89, Y's code; it does not answer.
TEST(KeysEndToEnd, ExtendedKeysDoNotAnswer) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1b", "Quit? (Y/N)"));
  SendKeys(r.s, "\x1b[17;2~\x1b[A");
  WaitForQuiet(r.s, 200);
  EXPECT_TRUE(WaitForText(r.s, "Quit? (Y/N)", 100)) << "still asking";
  SendKeys(r.s, "y");
  int exitStatus = -1;
  ASSERT_TRUE(WaitForExit(r.s, exitStatus));
  EXPECT_EQ(exitStatus, 0);
}

// Alt-C comes as Esc and c; it steps to scheme 1 (bars black on dark grey).
TEST(KeysEndToEnd, AltCStepsTheScheme) {
  Reader r(25);
  EXPECT_EQ(CellAt(r.s, 1, 1).bg, 7);
  SendKeys(r.s, "\x1b" "c");
  WaitForQuiet(r.s);
  EXPECT_EQ(CellAt(r.s, 1, 1).fg, 0);
  EXPECT_EQ(CellAt(r.s, 1, 1).bg, 8);
  EXPECT_EQ(CellAt(r.s, 80, 25).bg, 8);
  EXPECT_EQ(r.Status(), Figures(23, 23)) << "no Quit question: Esc and c were one key";
}

// Keys typed while the reader is busy wait and are read afterwards, each one.
TEST(KeysEndToEnd, KeysTypedAheadAreAllRead) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1b[6~\x1b[6~\x1b[5~ \x1bOB\t\x1b[Z\x1b[C", Figures(47, 47)));
  EXPECT_EQ(ScreenRow(r.s, 2).substr(0, 8), "ine 25  ") << "one column sideways";
}

}  // namespace
}  // namespace quire
