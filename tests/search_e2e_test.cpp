// The search in the real reader: F, a text and G typed into a
// pseudo-terminal, and the found text read back with its colour.
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"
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
  // Line 30 at the top, the found line on row 12, the bars back, the cursor
  // hidden; margin 2 + position 17: columns 19..21 in black on cyan, and
  // only they.
  EXPECT_SCREEN(s, "search_found_fox");
  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
