// Save and print in the real reader: T and P typed into a pseudo-terminal,
// and the bytes of the saved file and of the printer (a file named by
// QUIRE_PRINTER) compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/golden.h"
#include "support/numbered_reader.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

// The status line is back on the bottom row (a Unicode manuscript's has
// its "L:" a column further left, for seven digits).
bool WaitForStatusLine(TerminalSession& s) {
  for (int tries = 0; tries < 30; ++tries) {
    WaitForQuiet(s, 100);
    const std::string row = ScreenRow(s, s.rows);
    if (row.rfind(" L:", 0) == 0 || row.rfind("L:", 0) == 0) return true;
  }
  return false;
}

TEST(OutputEndToEnd, SavesAndPrintsTheBytes) {
  const std::string reader = BindScratchReader("book",
                                                "@title Output\n@margin 2\n"
                                                "A {b}bold{/b} word and {u}under{/u}\n"
                                                "┌──┐ café\n"
                                                "last line\n",
                                                "");
  ASSERT_FALSE(reader.empty());
  const fs::path base = ScratchPath();
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80,
                           {"QUIRE_PRINTER=" + (base / "printer").string()}));
  ASSERT_TRUE(WaitForStatusLine(s));

  ASSERT_TRUE(TypeAndSettle(s, "t", "<W>hole manuscript"));
  // The range question on the bottom row in the prompt colour, over the page.
  EXPECT_SCREEN(s, "output_range_question");
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  const std::string name = (base / "café.txt").string();  // typed as UTF-8
  SendKeys(s, name + "\r");
  ASSERT_TRUE(WaitForStatusLine(s));
  EXPECT_EQ(ReadText(base / "café.txt"),
            "\n\n"
            "  A <bold> word and <under>\n"
            "  ┌──┐ café\n"
            "  last line\n");

  ASSERT_TRUE(TypeAndWait(s, "p", "<H>ewlett Packard"));
  ASSERT_TRUE(TypeAndWait(s, "h", "<W>hole manuscript"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Printing page length: 66"));
  ASSERT_TRUE(TypeAndWait(s, "\r", "Pause after each page ? (Y/N) Y"));
  SendKeys(s, "n");
  ASSERT_TRUE(WaitForStatusLine(s));
  std::string printed = "\x1b&l66P" + std::string(72, ' ') + "1." + "\r\n\r\n\r\n\r\n\r\n\r\n";
  printed += "  A \x1b(s5Bbold\x1b(s0B word and \x1b&dDunder\x1b&d@\r\n";
  printed += "   --  caf\x82\r\n";  // the PC character set, box corners made plain
  printed += "  last line\r\n";
  for (int k = 0; k < 66 - 6 - 3; ++k) printed += "\r\n";
  EXPECT_EQ(ReadText(base / "printer"), printed);

  ASSERT_TRUE(Quits(s));
}

// A Unicode manuscript: its file is its text as written, its print the PC
// set with stand-ins and '?'.
TEST(OutputEndToEnd, SavesAndPrintsAUnicodeManuscript) {
  const std::string longLine = "long " + std::string(400, '=') + " end";
  const std::string reader = BindScratchReader("unicode",
                                                "@title Sortie \u00E9crite\n"
                                                "\u65E5\u672C\u8A9E {b}~/.config{/b} \U0001F600\n"
                                                "\u201CSo\u201D \u2013 \u0141\u00F3d\u017A\u2026 e\u0301\n" +
                                                    longLine + "\n",
                                                "--kind unicode");
  ASSERT_FALSE(reader.empty());
  const fs::path base = ScratchPath();
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80,
                           {"QUIRE_PRINTER=" + (base / "unicode-printer").string()}));
  ASSERT_TRUE(WaitForStatusLine(s));
  ASSERT_TRUE(TypeAndWait(s, "t", "<W>hole manuscript"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  SendKeys(s, (base / "unicode.out").string() + "\r");
  ASSERT_TRUE(WaitForStatusLine(s));
  EXPECT_EQ(ReadText(base / "unicode.out"),
            "\n\n"
            "\u65E5\u672C\u8A9E <~/.config> \U0001F600\n"
            "\u201CSo\u201D \u2013 \u0141\u00F3d\u017A\u2026 e\u0301\n" +
                longLine + "\n");

  ASSERT_TRUE(TypeAndWait(s, "p", "<H>ewlett Packard"));
  ASSERT_TRUE(TypeAndWait(s, "e", "<W>hole manuscript"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Printing page length: 66"));
  ASSERT_TRUE(TypeAndWait(s, "\r", "Pause after each page ? (Y/N) Y"));
  SendKeys(s, "n");
  ASSERT_TRUE(WaitForStatusLine(s));
  std::string printed = "\x1b" "CB" + std::string(72, ' ') + "1." + "\r\n\r\n\r\n\r\n\r\n\r\n";
  printed += "??? \x1b" "E~/.config\x1b" "F ?\r\n";
  printed += "\"So\" - L\xA2" "dz... e\r\n";
  printed += longLine + "\r\n";
  for (int k = 0; k < 66 - 6 - 3; ++k) printed += "\r\n";
  EXPECT_EQ(ReadText(base / "unicode-printer"), printed);

  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
