// The search in the real reader: F, a text and G typed into a
// pseudo-terminal, and the found text read back with its colour.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/terminal_session.h"

namespace quire {
namespace {

// Binds source into a reader of its own in a fresh directory; gives its path.
std::string BindReader(const std::string& source) {
  char dir[] = "/tmp/quire-search-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string base = dir;
  std::ofstream(base + "/book.txt") << source;
  const std::string command = BuiltProgram("quire-bind") + " " + base + "/book.txt -o " + base +
                              "/book --reader " + BuiltProgram("quire") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return base + "/book";
}

TEST(SearchEndToEnd, FindHighlightsTheTextOnRow12) {
  std::string source = "@title Foxes\n@margin 2\n@scheme 0\n";
  for (int i = 1; i <= 60; ++i) {
    source += i == 40 ? "the quick brown fox jumps\n" : "line " + std::to_string(i) + "\n";
  }
  const std::string reader = BindReader(source);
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
  SendKeys(s, "q");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 0);
  std::system(("rm -rf " + reader.substr(0, reader.rfind('/'))).c_str());
}

}  // namespace
}  // namespace quire
