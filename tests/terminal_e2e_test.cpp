// The reader on real terminals: windows resized under it, too small and
// back, a terminal that goes away, suspension in the middle of a question,
// keys typed during a pause, and the terminal types and locales people use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "support/golden.h"
#include "support/numbered_reader.h"

namespace quire {
namespace {

using Reader = NumberedSession;

std::string Figures(int line, int percent) { return StatusFigures(line, percent); }

// The status line follows the bottom row at once, wider or not; the page
// fills every text row.
TEST(TerminalEndToEnd, ResizeRedrawsPageAndBarsAtTheNewHeight) {
  Reader r(25);
  ASSERT_TRUE(r.Resize(30, 80, Figures(28, 28)));
  EXPECT_SCREEN(r.s, "numbered_resized_to_30_rows");
  ASSERT_TRUE(r.Resize(24, 100, Figures(22, 22)));
  EXPECT_EQ(r.Status(), Figures(22, 22));
  EXPECT_EQ(r.Row(23).substr(0, 8), "line 22 ");
  for (int column = 81; column <= 100; ++column) {
    EXPECT_EQ(CellAt(r.s, column, 24).glyph, " ") << column << ": the 80 columns stay at the left";
  }
  ASSERT_TRUE(r.Type("\x1b[6~", Figures(43, 43))) << "the page step follows the height";
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 22 ");
  // Past the grid's 255 rows the status line stays on row 255.
  ASSERT_TRUE(r.Resize(300, 80, Figures(100, 100)));
  EXPECT_EQ(r.Row(255).substr(0, 13), Figures(100, 100));
  for (int row = 256; row <= 300; ++row) EXPECT_EQ(r.Row(row), std::string(80, ' ')) << row;
  EXPECT_TRUE(r.Quits());
}

// At the last page a taller window brings lines down from above instead of
// blank rows; a lower one keeps topLine, and the line steps go on from it.
TEST(TerminalEndToEnd, ResizeAtTheKeyLoopsBounds) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1bOF", Figures(100, 100)));
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 78 ");
  ASSERT_TRUE(r.Resize(30, 80, Figures(100, 100)));
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 73 ");
  EXPECT_EQ(r.Row(29).substr(0, 9), "line 100 ");
  ASSERT_TRUE(r.Resize(24, 80, Figures(94, 94)));
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 73 ");
  ASSERT_TRUE(r.Type("\x1bOB", Figures(95, 95)));
  ASSERT_TRUE(r.Type("\x1bOF", Figures(100, 100)));
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 79 ");
  ASSERT_TRUE(r.Type("\x1bOH", Figures(22, 22)));
  ASSERT_TRUE(r.Resize(26, 80, Figures(24, 24)));
  EXPECT_EQ(r.Row(2).substr(0, 7), "line 1 ") << "the first page stays the first";
  EXPECT_TRUE(r.Quits());
}

// The Quit question and the text prompt stand again on the new bottom row,
// the prompt with what was typed, the cursor where it was in them.
TEST(TerminalEndToEnd, ResizeKeepsAnOpenQuestionAndPrompt) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1b", "Quit? (Y/N) Y"));
  ASSERT_TRUE(r.Resize(30, 80, "line 28"));
  WaitForQuiet(r.s);
  // The question on the new bottom row over the rest of the status line,
  // the cursor on its Y.
  EXPECT_SCREEN(r.s, "quit_question_resized_to_30_rows");
  ASSERT_TRUE(r.Type("n", Figures(28, 28)));
  EXPECT_FALSE(CursorVisible(r.s));

  ASSERT_TRUE(r.Type("f", "Text to find: "));
  ASSERT_TRUE(r.Type("abc", "Text to find: abc"));
  ASSERT_TRUE(r.Resize(27, 80, "line 25"));
  WaitForQuiet(r.s);
  // The prompt on the new bottom row with what was typed; the field keeps
  // its colour and its width, the cursor after the text.
  EXPECT_SCREEN(r.s, "find_prompt_resized_to_27_rows");
  ASSERT_TRUE(r.Type("d\r", "<G>lobal or <L>ocal search? G"));
  EXPECT_EQ(r.Row(27).substr(0, 30), " <G>lobal or <L>ocal search? G");
  ASSERT_TRUE(r.Type("\x1b", Figures(25, 25)));
  ASSERT_TRUE(r.Type("f", "Text to find: abcd")) << "the text typed before the resize was kept";
  ASSERT_TRUE(r.Type("\x1b", Figures(25, 25)));
  EXPECT_TRUE(r.Quits());
}

// Below 80 x 24 only the notice shows, and keys typed meanwhile do nothing;
// made big enough again the reader is back as it was.
TEST(TerminalEndToEnd, TooSmallShowsANoticeAndComesBack) {
  Reader r(25);
  ASSERT_TRUE(r.Type("\x1bOB", Figures(24, 24)));
  for (const auto& [rows, columns] : {std::pair{20, 80}, {25, 79}, {10, 30}}) {
    ASSERT_TRUE(r.Resize(rows, columns, "make the window at least 80")) << rows << "x" << columns;
    WaitForQuiet(r.s);
    // Only the notice, cut to a narrow window's width; the cursor hidden.
    EXPECT_SCREEN(r.s, "too_small_" + std::to_string(rows) + "x" + std::to_string(columns));
  }
  ASSERT_TRUE(r.Resize(20, 80, "make the window at least 80 × 24"));
  SendKeys(r.s, "\x1b[6~");
  WaitForQuiet(r.s);
  ASSERT_TRUE(r.Resize(25, 80, Figures(24, 24)));
  EXPECT_EQ(r.Row(2).substr(0, 7), "line 2 ");
  EXPECT_EQ(r.Row(1).substr(0, 14), "Numbered lines");
  EXPECT_TRUE(r.Quits());
}

// A terminal closed under the reader: the hang-up ends it as a hang-up, and
// where the hang-up never comes the read's end or error does, at once.
TEST(TerminalEndToEnd, LostTerminalEndsTheReader) {
  for (const bool blocked : {false, true}) {
    TerminalSession s;
    s.blockHangUp = blocked;
    ASSERT_TRUE(StartAndSettle(s, {NumberedReader()}, 25, 80));
    CloseSession(s);
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status, 2000)) << "blocked " << blocked << ": no waiting for ever";
    // Without the block the hang-up and the failed read race; either ends it.
    if (blocked) {
      EXPECT_EQ(status, 1);
    } else {
      EXPECT_TRUE(status == 1 || status == 128 + SIGHUP) << status;
    }
  }
}

// Ctrl-Z in the section menu and in the Quit question stops the reader; fg
// brings each back as it was, with its cursor, and it still answers.
TEST(TerminalEndToEnd, SuspendInTheMenuAndInAQuestion) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {"/bin/bash", "--norc", "--noprofile", "-i"}, 25, 80, {"PS1=$ "}));
  ASSERT_TRUE(TypeAndSettle(s, BuiltProgram("quire") + "\r", "Use arrow keys"));
  const std::string menuRow = ScreenRow(s, 24);
  ASSERT_TRUE(TypeAndWait(s, "\x1a", "Stopped"));
  EXPECT_FALSE(AlternateScreen(s));
  ASSERT_TRUE(TypeAndSettle(s, "fg\r", "Use arrow keys"));
  EXPECT_EQ(ScreenRow(s, 24), menuRow);
  EXPECT_TRUE(CursorVisible(s));
  ASSERT_TRUE(TypeAndSettle(s, "\r\x1b", "Quit? (Y/N) Y"));
  ASSERT_TRUE(TypeAndWait(s, "\x1a", "Stopped"));
  ASSERT_TRUE(TypeAndSettle(s, "fg\r", "Quit? (Y/N) Y"));
  EXPECT_TRUE(AlternateScreen(s));
  EXPECT_TRUE(CursorVisible(s));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 18), "  Welcome to Quire");
  SendKeys(s, "y");
  WaitForQuiet(s);
  ASSERT_TRUE(TypeAndWait(s, "echo back $?\r", "back 0"));
  SendKeys(s, "exit\r");
}

// The section menu and the info box are laid out again for the new height;
// the box, closed, gives back the page at that height.
TEST(TerminalEndToEnd, ResizeRedrawsTheMenuAndTheInfoBox) {
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {BuiltProgram("quire")}, 25, 80, "Use arrow keys"));
  ResizeSession(s, 30, 80);
  ASSERT_TRUE(WaitForText(s, "└"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 30).rfind("└", 0), 0u) << "the frame on the new bottom row";
  EXPECT_NE(ScreenRow(s, 29).find("Use arrow keys"), std::string::npos);
  EXPECT_TRUE(CursorVisible(s));
  ASSERT_TRUE(TypeAndSettle(s, "\ri", "a full-screen reader for one manuscript"));
  ResizeSession(s, 40, 80);
  ASSERT_TRUE(WaitForText(s, " L: "));
  WaitForQuiet(s);
  // Rows 6..20 of a 25-row screen, 7 rows lower on 40.
  EXPECT_EQ(CellAt(s, 9, 13).glyph, "┌");
  EXPECT_EQ(CellAt(s, 9, 27).glyph, "└");
  EXPECT_NE(ScreenRow(s, 15).find("a full-screen reader"), std::string::npos) << ScreenRow(s, 15);
  SendKeys(s, "x");
  WaitForQuiet(s);
  for (int row = 2; row <= 39; ++row) {
    EXPECT_EQ(ScreenRow(s, row).find("│"), std::string::npos) << row << ": the box is gone";
  }
  EXPECT_EQ(ScreenRow(s, 40).rfind(" L:   38", 0), 0u) << ScreenRow(s, 40);
  ASSERT_TRUE(Quits(s));
}

// Esc and Y typed apart during the search's failure pause are two keys:
// the Quit question, then yes. Read together after the pause they would be
// Alt-Y, which does nothing.
TEST(TerminalEndToEnd, KeysTypedDuringAPauseKeepTheirTimes) {
  Reader r(25);
  ASSERT_TRUE(r.Type("f", "Text to find: "));
  ASSERT_TRUE(r.Type("zzz\r", "<G>lobal"));
  ASSERT_TRUE(TypeAndWait(r.s, "g", "Global search unsuccessful"));
  SendKeys(r.s, "\x1b");
  usleep(300 * 1000);
  SendKeys(r.s, "y");
  int status = -1;
  ASSERT_TRUE(WaitForExit(r.s, status, 4000));
  EXPECT_EQ(status, 0);
}

// A save past the file size limit is a write error, not the end of the
// reader with the terminal left behind.
TEST(TerminalEndToEnd, FileSizeLimitIsAWriteError) {
  const std::string file = ScratchPath() + "/limited.txt";
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {"/bin/sh", "-c", "ulimit -f 1; " + NumberedReader()}, 25, 80));
  ASSERT_TRUE(TypeAndWait(s, "t", "s<C>reen only"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  ASSERT_TRUE(TypeAndWait(s, file + "\r", "File write error.  Press Esc."));
  SendKeys(s, "\x1b");
  WaitForQuiet(s);
  ASSERT_TRUE(Quits(s));
}

// While the terminal holds the output (Ctrl-S), SIGTERM and SIGHUP still end
// the reader at once, and the terminal is given back.
TEST(TerminalEndToEnd, EndingSignalsWhileOutputIsHeld) {
  for (const int number : {SIGTERM, SIGHUP}) {
    Reader r(25);
    SendKeys(r.s, "\x13");  // Ctrl-S: the terminal takes no more output
    usleep(100 * 1000);
    SendKeys(r.s, "jjj");   // pages to show, which the terminal now holds up
    usleep(300 * 1000);
    kill(r.s.child, number);
    int status = -1;
    ASSERT_TRUE(WaitForExit(r.s, status, 4000)) << number << ": the reader waits for the terminal";
    EXPECT_EQ(status, 128 + number);
    EXPECT_FALSE(AlternateScreen(r.s)) << number;
  }
}

// A reader of more text than a pipe holds (231 KB saved), made once.
const std::string& LongReader() {
  static const std::string reader = [] {
    std::string source;
    for (int i = 1; i <= 3000; ++i) source += "line " + std::to_string(i) + std::string(70, '.') + "\n";
    return BindScratchReader("long", source, "");
  }();
  return reader;
}

// A save to a pipe whose reader leaves after 10 bytes is a write error;
// the broken pipe does not end the reader.
TEST(TerminalEndToEnd, BrokenPipeIsAWriteError) {
  const std::string fifo = ScratchPath() + "/broken.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string& reader = LongReader();
  ASSERT_FALSE(reader.empty());
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {"/bin/sh", "-c", "head -c 10 " + fifo + " >/dev/null & exec " + reader},
                             25, 80));
  ASSERT_TRUE(TypeAndWait(s, "t", "s<C>reen only"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  ASSERT_TRUE(TypeAndWait(s, fifo + "\r", "File already exists"));
  ASSERT_TRUE(TypeAndWait(s, "y", "File write error.  Press Esc.", 8000));
  SendKeys(s, "\x1b");
  WaitForQuiet(s);
  ASSERT_TRUE(Quits(s));
  unlink(fifo.c_str());
}

// A save held up by a pipe that takes nothing still reads the keyboard:
// Esc typed meanwhile cancels the save, and is not left over to open the
// Quit question afterwards.
TEST(TerminalEndToEnd, EscCancelsAHeldSave) {
  const std::string fifo = ScratchPath() + "/held.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reading = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // and never read
  ASSERT_GE(reading, 0);
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {LongReader()}, 25, 80));
  ASSERT_TRUE(TypeAndWait(s, "t", "s<C>reen only"));
  ASSERT_TRUE(TypeAndWait(s, "w", "Filename to send to: "));
  ASSERT_TRUE(TypeAndWait(s, fifo + "\r", "File already exists"));
  ASSERT_TRUE(TypeAndWait(s, "y", " . . . sending text to "));
  usleep(300 * 1000);
  ASSERT_TRUE(TypeAndWait(s, "\x1b", "<Q>uit"));
  WaitForQuiet(s, 300);
  EXPECT_EQ(ScreenRow(s, 25).find("Quit?"), std::string::npos) << ScreenRow(s, 25);
  EXPECT_EQ(ScreenRow(s, 25).find("sending"), std::string::npos) << ScreenRow(s, 25);
  ASSERT_TRUE(Quits(s));
  close(reading);
  unlink(fifo.c_str());
}

// A first screen with a box, shades, arrows and accented letters.
const std::string& GlyphReader() {
  static const std::string reader = BindScratchReader("glyphs",
                                         "@title Glyphs\n@scheme 0\n"
                                         "┌──────┐\n"
                                         "│ café │ Zürich ░▒▓ ↑↓ ½\n"
                                         "└──────┘\n");
  return reader;
}

// A locale generated for the test, in a directory of its own; empty when
// this system cannot make it (the Debian package locales is missing).
const std::string& Latin1LocaleDirectory() {
  static const std::string directory = [] {
    if (ScratchPath().empty()) return std::string();
    const std::string dir = ScratchPath() + "/locales";
    const std::string command = "mkdir -p " + dir + " && localedef -i en_US -f ISO-8859-1 " +
                                dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? dir : std::string();
  }();
  return directory;
}

const char* const kTerminalTypes[] = {"xterm-256color", "xterm", "screen", "screen-256color",
                                      "tmux-256color", "linux", "ansi", "vt100"};

bool AllAscii(const std::string& bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Starts the glyph reader under term and env, gives its first screen's bytes
// to check, then leaves with q and checks that nothing stays painted.
void CheckTerminal(const std::string& term, const std::vector<std::string>& env,
                   void (*check)(TerminalSession&, const std::string& what)) {
  const std::string what = term + " " + (env.empty() ? "" : env.back());
  TerminalSession s;
  std::vector<std::string> settings = env;
  settings.push_back("TERM=" + term);
  ASSERT_TRUE(StartAndSettle(s, {GlyphReader()}, 25, 80, "<Q>uit", settings)) << what;
  check(s, what);
  EXPECT_TRUE(TypeAndWait(s, "\x1b", "Quit? (Y/N) Y")) << what << ": Esc is read as Esc";
  SendKeys(s, "n");
  WaitForQuiet(s);
  ASSERT_TRUE(Quits(s)) << what;
  EXPECT_TRUE(CursorVisible(s)) << what;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell cell = CellAt(s, column, row);
      if (cell.bg != -1 || cell.fg != -1 || cell.reverse || cell.glyph != " ") {
        ADD_FAILURE() << what << ": left painted at " << column << "," << row;
        return;
      }
    }
  }
}

void CheckUtf8(TerminalSession& s, const std::string& what) {
  EXPECT_EQ(ScreenRow(s, 3).rfind("│ café │ Zürich ░▒▓ ↑↓ ½ ", 0), 0u) << what << ScreenRow(s, 3);
  EXPECT_EQ(ScreenRow(s, 2).rfind("┌──────┐ ", 0), 0u) << what;
}

void CheckAscii(TerminalSession& s, const std::string& what) {
  EXPECT_TRUE(AllAscii(s.output)) << what << ": only ASCII goes out";
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 9), "+------+ ") << what;
  EXPECT_EQ(ScreenRow(s, 3).substr(0, 25), "| cafe | Zurich ### ^v / ") << what;
  EXPECT_NE(ScreenRow(s, 25).find(" ^/v, PgUp"), std::string::npos) << what;
}

TEST(TerminalEndToEnd, TerminalTypesAndLocales) {
  for (const char* term : kTerminalTypes) {
    CheckTerminal(term, {}, CheckUtf8);
    CheckTerminal(term, {"LANG=C"}, CheckAscii);
    CheckTerminal(term, {"LANG=C.UTF-8", "LC_ALL=POSIX"}, CheckAscii);
  }
}

// Latin-1 has the accented letters and ½ of the PC set, not its lines,
// shades or arrows.
TEST(TerminalEndToEnd, Latin1Locale) {
  if (Latin1LocaleDirectory().empty()) {
    GTEST_SKIP() << "cannot generate the locale en_US.ISO-8859-1 (is the package locales there?)";
  }
  for (const char* term : kTerminalTypes) {
    CheckTerminal(term, {"LOCPATH=" + Latin1LocaleDirectory(), "LANG=en_US.ISO-8859-1"},
                  [](TerminalSession& s, const std::string& what) {
                    for (const char* text : {"caf\xE9", "Z\xFCrich", "###", "^v", "\xBD"}) {
                      EXPECT_NE(s.output.find(text), std::string::npos) << what << ": " << text;
                    }
                    EXPECT_EQ(s.output.find('\xE2'), std::string::npos) << what << ": no UTF-8";
                    EXPECT_NE(s.output.find("+------+"), std::string::npos) << what;
                  });
  }
  // A letter of the set typed in the terminal's own bytes is that letter.
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {GlyphReader()}, 25, 80,
                           {"LOCPATH=" + Latin1LocaleDirectory(), "LANG=en_US.ISO-8859-1"}));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  ASSERT_TRUE(TypeAndSettle(s, "f", "Text to find: "));
  s.output.clear();
  SendKeys(s, "\xE9t\xE9");
  WaitForQuiet(s);
  // The field shows them in the set's own bytes, each key as it comes.
  EXPECT_EQ(std::count(s.output.begin(), s.output.end(), '\xE9'), 2) << testing::PrintToString(s.output);
  EXPECT_EQ(s.output.find('\xC3'), std::string::npos) << "no UTF-8";
  SendKeys(s, "\x1b");
  WaitForQuiet(s);
  SendKeys(s, "q");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
}

// Outside a UTF-8 locale the terminal's bytes are read through the locale,
// so a Unicode reader's search prompt takes Latin-1's letters as the
// characters they are, and finds them in the text.
TEST(TerminalEndToEnd, Latin1LettersInAUnicodePrompt) {
  if (Latin1LocaleDirectory().empty()) {
    GTEST_SKIP() << "cannot generate the locale en_US.ISO-8859-1 (is the package locales there?)";
  }
  std::string source = "@title Latin-1\n";
  for (int i = 1; i <= 60; ++i) {
    // "caf" alone, an e acute read as no character, would find line 30.
    source += i == 30 ? "cafe\n" : i == 40 ? "un CAF\u00C9 noir\n" : "line " + std::to_string(i) + "\n";
  }
  const std::string reader = BindScratchReader("latin1-unicode", source, "--kind unicode");
  ASSERT_FALSE(reader.empty());
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80,
                           {"LOCPATH=" + Latin1LocaleDirectory(), "LANG=en_US.ISO-8859-1"}));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  ASSERT_TRUE(TypeAndWait(s, "f", "Text to find: "));
  ASSERT_TRUE(TypeAndWait(s, "caf\xE9\r", "<G>lobal or <L>ocal search?"));
  ASSERT_TRUE(TypeAndWait(s, "g", "L:     52"));
  EXPECT_EQ(ScreenRow(s, 12).substr(0, 6), "un CAF") << "line 40 on row 12";
  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
