// The search in the real reader: F, a text and G typed into a
// pseudo-terminal, and the found text read back with its colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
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
  ASSERT_TRUE(TypeAndWait(s, "f", "Text to find: "));
  ASSERT_TRUE(TypeAndWait(s, "FOX\r", "<G>lobal or <L>ocal search? G"));
  ASSERT_TRUE(TypeAndSettle(s, "g", "line 30"));
  // Line 30 at the top, the found line on row 12, the bars back, the cursor
  // hidden; margin 2 + position 17: columns 19..21 in black on cyan, and
  // only they.
  EXPECT_SCREEN(s, "search_found_fox");
  ASSERT_TRUE(Quits(s));
}

// The column (1-based) where glyph stands on row, or 0.
int ColumnOf(TerminalSession& s, std::string_view glyph, int row) {
  for (int column = 1; column <= s.columns; ++column) {
    if (CellAt(s, column, row).glyph == glyph) return column;
  }
  return 0;
}

// A Unicode reader's search prompt takes what the terminal sends: Cyrillic
// (found in capitals), CJK, '~' and a precomposed letter, each found and
// highlighted on row 12; the cursor stands by display width. A save takes a
// UTF-8 file name, pasted in one piece that ends inside a character whose
// rest comes later, in another read.
TEST(SearchEndToEnd, UnicodePromptFindsWhatWasTyped) {
  std::string source = "@title Unicode\n@scheme 0\n";
  for (int i = 1; i <= 80; ++i) {
    switch (i) {
      case 20: source += "\u041A\u0442\u043E \u0416\u0418\u041B\n"; break;  // Кто ЖИЛ
      case 30: source += "\u65E5\u672C\u8A9E\u306E\u672C\n"; break;          // 日本語の本
      case 40: source += "git clone x ~/.pyenv\n"; break;
      case 50: source += "un caf\u00E9 noir\n"; break;
      default: source += "line " + std::to_string(i) + "\n";
    }
  }
  const std::string reader = BindScratchReader("unicode-search", source, "--kind unicode");
  ASSERT_FALSE(reader.empty());
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  struct Case {
    const char* typed;
    int line;           // the line found, on row 12
    const char* glyph;  // the first highlighted character
    int chars;          // the characters the match takes
    int width;          // the cells each takes
    int cursor;         // the cursor's column after the typed text
  };
  const Case cases[] = {
      {"\u0436", 20, "\u0416", 1, 1, 17},
      {"\u65E5\u672C", 30, "\u65E5", 2, 2, 20},
      {"~", 40, "~", 1, 1, 17},
      {"\xC3\xA9", 50, "\u00E9", 1, 1, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(TypeAndWait(s, "f", "Text to find: "));
    SendKeys(s, c.typed);
    WaitForQuiet(s);
    int column = 0, row = 0;
    CursorPlace(s, column, row);
    EXPECT_EQ(column, c.cursor);
    EXPECT_EQ(ColumnOf(s, c.glyph == std::string("\u0416") ? "\u0436" : c.glyph, 25), 16);
    ASSERT_TRUE(TypeAndWait(s, "\r", "<G>lobal or <L>ocal search?"));
    SendKeys(s, "g");
    int at = 0;
    for (int tries = 0; tries < 50 && at == 0; ++tries) {
      WaitForQuiet(s, 100);
      at = ColumnOf(s, c.glyph, 12);
    }
    ASSERT_GT(at, 0) << ScreenRow(s, 12);
    EXPECT_EQ(ScreenRow(s, s.rows).substr(0, 9), "L:     " + std::to_string(c.line + 12)) << "line " << c.line << " on row 12";
    const int plain = CellAt(s, 1, 13).bg;
    for (int k = 0; k < c.chars; ++k) EXPECT_NE(CellAt(s, at + k * c.width, 12).bg, plain) << "highlighted";
    EXPECT_EQ(CellAt(s, at + c.chars * c.width, 12).bg, plain) << "only the match";
  }

  const std::filesystem::path saved = std::filesystem::path(ScratchPath()) / "\u0437\u0430\u043C\u0435\u0442\u043A\u0438-\u65E5\u672C.txt";
  ASSERT_TRUE(TypeAndWait(s, "t", "<W>hole manuscript"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  const std::string name = saved.string();
  const size_t cut = name.find("\u65E5") + 1;
  SendKeys(s, "\x1b[200~" + name.substr(0, cut));
  WaitForQuiet(s);
  ASSERT_TRUE(TypeAndSettle(s, name.substr(cut) + "\x1b[201~\r", "<Q>uit"));
  EXPECT_EQ(ReadText(saved), "\n\n" + source.substr(source.find("line 1\n")));
  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
