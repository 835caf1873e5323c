// The reader as a pager, run in a pseudo-terminal as a person runs it: as
// man's pager on a page, at the end of a pipe that sends style sequences,
// on several files at once, and with its output sent to a pipe or a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message/message.h"
#include "support/files.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

class Pager : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quire-pager-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  // Runs command with sh in an 80 x 25 terminal.
  bool Start(TerminalSession& s, const std::string& command, const std::vector<std::string>& env = {}) {
    return StartSession(s, {"/bin/sh", "-c", command}, 25, 80, env);
  }

  fs::path dir_;
};

const std::string kQuire = BuiltProgram("quire");

// The lines "line 1 of the text" to "line count of the text".
std::string LinesOfText(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + " of the text\n";
  return text;
}

// The row on which text shows, or 0.
int RowOf(TerminalSession& s, const std::string& text) {
  for (int row = 1; row <= s.rows; ++row) {
    if (ScreenRow(s, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// man pipes the formatted page (with overstrikes) to its pager through sh:
// the page opens on its section menu, and the headings and bold words keep
// their style.
TEST_F(Pager, ManPagerOpensThePageOnItsSectionMenu) {
  TerminalSession s;
  const std::string page = std::string(QUIRE_SOURCE_DIR) + "/tests/pages/sample.1";
  ASSERT_TRUE(Start(s, "man -l " + page + "; echo after $?", {"MANPAGER=" + kQuire, "MANWIDTH=80"}));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 10000)) << ScreenRow(s, 1);
  WaitForQuiet(s);
  std::vector<std::string> entries;
  for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"}) {
    EXPECT_NE(RowOf(s, name), 0) << name << " is not on the menu";
  }
  ASSERT_TRUE(TypeAndSettle(s, "\r", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 1).rfind("SAMPLE(1) User Commands", 0), 0u) << ScreenRow(s, 1);
  const int heading = RowOf(s, "SYNOPSIS");
  ASSERT_NE(heading, 0);
  const int text = RowOf(s, "a small page");
  ASSERT_NE(text, 0);
  EXPECT_NE(CellAt(s, 1, heading).fg, CellAt(s, 8, text).fg) << "the heading shows as plain text";
  const int synopsis = RowOf(s, "sample [FILE]");
  ASSERT_NE(synopsis, 0);
  EXPECT_NE(CellAt(s, 8, synopsis).fg, CellAt(s, 8, text).fg) << "the bold command shows as plain text";
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
}

// A long page comes part by part from man: its first page shows at once,
// and the menu opens once its sections have come, bold and underline kept.
TEST_F(Pager, ManPagerShowsALongPageAsItComesThenItsMenu) {
  std::string page = ".TH LONG 1 2026-12-24 \"quire tests\" \"User Commands\"\n.SH NAME\nlong \\- a long page\n";
  for (int part = 1; part <= 30; ++part) {
    page += ".SH PART" + std::to_string(part) + "\n";
    for (int i = 1; i <= 60; ++i) {
      page += ".PP\n\\fBbold\\fR and \\fIunderlined\\fR words of part " + std::to_string(part) + ", paragraph " +
              std::to_string(i) + "\n";
    }
  }
  WriteText(At("long.1"), page);
  TerminalSession s;
  ASSERT_TRUE(Start(s, "man -l " + At("long.1") + "; echo after $?", {"MANPAGER=" + kQuire, "MANWIDTH=80"}));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 20000)) << ScreenRow(s, 1);
  WaitForQuiet(s);
  EXPECT_NE(s.output.find("words of part 1, paragraph 1"), std::string::npos)
      << "the first page did not show while the page came";
  for (const char* name : {"NAME", "PART1 ", "PART17", "PART30"}) EXPECT_NE(RowOf(s, name), 0) << name;
  ASSERT_TRUE(TypeAndSettle(s, "PART17\r", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 1).rfind("LONG(1) User Commands", 0), 0u) << ScreenRow(s, 1);
  const int heading = RowOf(s, "PART17");
  const int text = RowOf(s, "words of part 17, paragraph 1 ");
  ASSERT_NE(heading, 0);
  ASSERT_NE(text, 0);
  EXPECT_NE(CellAt(s, 1, heading).fg, CellAt(s, 30, text).fg) << "the heading shows as plain text";
  EXPECT_NE(CellAt(s, 8, text).fg, CellAt(s, 30, text).fg) << "the bold word shows as plain text";
  EXPECT_NE(CellAt(s, 17, text).fg, CellAt(s, 30, text).fg) << "the underlined word shows as plain text";
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
}

// A long page that stalls halfway (man's output, overstrikes and all, of
// which half has come): M waits for the rest, and Esc stops the wait; the
// menu then opens on the sections that came, and the info box counts them
// under the note that the text was cut.
TEST_F(Pager, APageCutWhileItLoadsKeepsTheSectionsThatCame) {
  std::string page = ".TH HALF 1 2026-12-25 \"quire tests\" \"User Commands\"\n.SH NAME\nhalf \\- a page cut halfway\n";
  for (int part = 1; part <= 30; ++part) {
    page += ".SH PART" + std::to_string(part) + "\n";
    for (int i = 1; i <= 60; ++i) page += ".PP\n\\fBbold\\fR words of part " + std::to_string(part) + "\n";
  }
  WriteText(At("half.1"), page);
  int status = -1;
  const std::string formatted =
      CommandOutput("MANWIDTH=80 MAN_KEEP_FORMATTING=1 man -l " + At("half.1") + " 2>/dev/null", status);
  std::string heading;  // as man shows it: each letter struck over itself
  for (const char c : std::string("PART16")) heading += std::string{c, '\b', c};
  const size_t half = formatted.find(heading);
  ASSERT_NE(half, std::string::npos) << "man could not format the page";
  WriteText(At("half.txt"), formatted.substr(0, half - 200));
  const std::string in = At("in");
  TerminalSession s;
  ASSERT_TRUE(Start(s, "mkfifo " + in + "; (cat " + At("half.txt") + "; exec sleep 600) >" + in + " & " + kQuire +
                           " <" + in + "; echo after $?; kill $!"));
  ASSERT_TRUE(WaitForText(s, "<Q>uit")) << "no first page while the page stalls";
  WaitForQuiet(s, 400);
  // The rest that came (a piece and its sections, 1,804 lines in all, more
  // than the first part's 100) is taken while M waits.
  ASSERT_TRUE(TypeAndWait(s, "m", " Loading: 1,")) << ScreenRow(s, 25);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b", "Use arrow keys or type letters: ")) << "no menu after the cut";
  for (const char* name : {"NAME", "PART1 ", "PART15"}) EXPECT_NE(RowOf(s, name), 0) << name;
  EXPECT_EQ(RowOf(s, "PART16"), 0) << "a section that never came";
  ASSERT_TRUE(TypeAndSettle(s, "PART12\r", "<Q>uit"));
  EXPECT_NE(ScreenRow(s, 1).find("PART12"), std::string::npos) << ScreenRow(s, 1);
  EXPECT_NE(RowOf(s, "words of part 12"), 0);
  ASSERT_TRUE(TypeAndWait(s, "i", "; the rest is left out"));
  EXPECT_NE(RowOf(s, ", 16 sections"), 0) << "NAME and fifteen parts";
  SendKeys(s, "x");
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
}

// Colour and style sequences in a pipe are taken as styles or left out,
// never shown raw; a title-setting sequence is dropped too.
TEST_F(Pager, StyleSequencesInAPipeAreStylesNeverRawBytes) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, "printf 'plain \\033[1mbold\\033[0m \\033[31mred\\033[m \\033]0;gotcha\\007end "
                       "\\033[4munder\\033[24m\\n' | " + kQuire));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 27), "plain bold red end under   ") << ScreenRow(s, 2);
  EXPECT_EQ(s.output.find("gotcha"), std::string::npos) << "a sequence of the text reached the terminal";
  const TerminalCell plain = CellAt(s, 1, 2), bold = CellAt(s, 7, 2), red = CellAt(s, 12, 2),
                     under = CellAt(s, 20, 2);
  EXPECT_NE(bold.fg, plain.fg) << "bold is lost";
  EXPECT_EQ(red.fg, plain.fg) << "a colour alone is no style";
  EXPECT_NE(under.fg, plain.fg) << "underline is lost";
  EXPECT_TRUE(Quits(s));
}

// Several files are one text, a section each named after its file; the
// Markdown headings inside them are styled lines, not sections of their own.
// A pipe that pauses comes in parts, bound one by one while the reader
// shows them, and they read as the text would whole: a bold left on at
// the end of the first part goes on in the next, and once a part was read
// as Windows-1252 a later one that looks like UTF-8 is read so too.
TEST_F(Pager, APipeReadsOnFromPartToPartAsItWouldWhole) {
  const std::string bytes = "one\\n\\033[1mbold starts\\n' ; sleep 1; printf 'still bold\\033[0m plain\\n'; "
                            "sleep 1; printf 'caf\\351\\n'; sleep 1; printf 'r\\303\\251sum\\303\\251\\n";
  TerminalSession s;
  ASSERT_TRUE(Start(s, "(printf '" + bytes + "') | " + kQuire));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  ASSERT_TRUE(WaitForText(s, "100%")) << "the end never came: " << ScreenRow(s, 25);
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 4).substr(0, 17), "still bold plain ");
  EXPECT_NE(CellAt(s, 1, 4).fg, CellAt(s, 1, 2).fg) << "the bold stopped at the end of the first part";
  EXPECT_EQ(CellAt(s, 12, 4).fg, CellAt(s, 1, 2).fg) << "the bold was not switched off";
  const std::string cafe = "caf\u00e9 ", resume = "r\u00c3\u00a9sum\u00c3\u00a9 ";
  EXPECT_EQ(ScreenRow(s, 5).substr(0, cafe.size()), cafe);
  EXPECT_EQ(ScreenRow(s, 6).substr(0, resume.size()), resume) << "read as UTF-8 after Windows-1252";
  EXPECT_TRUE(Quits(s));
}

// A UTF-16 text cannot be parted at line end bytes: one that pauses is read
// whole, as its byte-order mark says, where it was refused as binary data.
TEST_F(Pager, AUtf16PipeThatPausesIsReadWhole) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, "(printf '\\377\\376'; printf 'one\\ntwo\\n' | iconv -t UTF-16LE; sleep 1; "
                       "printf 'three\\n' | iconv -t UTF-16LE) | " + kQuire));
  ASSERT_TRUE(WaitForText(s, "<Q>uit")) << ScreenRow(s, 1);
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 4), "one ");
  EXPECT_EQ(ScreenRow(s, 4).substr(0, 6), "three ");
  EXPECT_TRUE(Quits(s));
}

TEST_F(Pager, SeveralFilesAreOneTextWithASectionEach) {
  WriteText(At("a.md"), "# Alpha heading\n\nThe first file.\n\n## Deeper\n\nMore of it.\n");
  WriteText(At("b.txt"), "@section not a directive here\nthe second file\n");
  WriteText(At("c.md"), "### Gamma\n\nThe third file.\n");
  TerminalSession s;
  ASSERT_TRUE(Start(s, "cd " + dir_.string() + " && " + kQuire + " a.md b.txt c.md"));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: "));
  WaitForQuiet(s);
  for (const char* name : {"a.md", "b.txt", "c.md"}) EXPECT_NE(RowOf(s, name), 0) << name;
  for (const char* heading : {"Alpha", "Deeper", "Gamma"}) EXPECT_EQ(RowOf(s, heading), 0) << heading;
  ASSERT_TRUE(TypeAndSettle(s, "b\r", "<Q>uit"));
  EXPECT_NE(ScreenRow(s, 1).find("b.txt"), std::string::npos) << ScreenRow(s, 1);
  EXPECT_NE(RowOf(s, "@section not a directive here"), 0) << "a text file's line is its text";
  EXPECT_EQ(ScreenRow(s, 2).rfind("\u2500\u2500 b.txt \u2500\u2500", 0), 0u) << "no break before the file";
  SendKeys(s, "\x1b[H");  // Home: the first file, its heading a styled line
  WaitForQuiet(s);
  const int heading = RowOf(s, "Alpha heading");
  ASSERT_NE(heading, 0);
  EXPECT_NE(CellAt(s, 1, heading).fg, CellAt(s, 1, RowOf(s, "The first file.")).fg);
  EXPECT_NE(ScreenRow(s, 1).find("a.md, b.txt, c.md"), std::string::npos) << "the title: " << ScreenRow(s, 1);
  ASSERT_TRUE(TypeAndSettle(s, "i", "Viewed with quire")) << "a view's info box says it was bound";
  EXPECT_NE(RowOf(s, "Viewed on "), 0);
  EXPECT_EQ(RowOf(s, "Bound"), 0);
  SendKeys(s, "x");
  EXPECT_TRUE(Quits(s));
}

// What a person reads on the terminal after the reader ends: nothing for a
// text shown as it is, which a view always is unless bound as the classic
// kind; for a classic view, the stand-ins it put, without the binder's advice.
TEST_F(Pager, ViewingSaysNothingUnlessTheTextShownDiffers) {
  WriteText(At("plain.txt"), "a plain text\n");
  WriteText(At("quotes.txt"), "\u201Ccurly\u201D and \u4E2D ~\n");
  const std::string classic = BuiltProgram("quire-bind") + " --view --kind classic ";
  struct Case {
    std::string command, said;  // said: what the rows after "start" begin with
  };
  const Case cases[] = {
      {kQuire + " " + At("plain.txt"), "after 0 "},
      {kQuire + " " + At("quotes.txt"), "after 0 "},
      {classic + At("quotes.txt"), At("quotes.txt") + ": 3 characters the PC set lacks shown as stand-ins: "},
  };
  for (const Case& c : cases) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, "echo start; " + c.command + "; echo after $?"));
    ASSERT_TRUE(WaitForText(s, "<Q>uit")) << c.command;
    ASSERT_TRUE(TypeAndWait(s, "q", "after 0")) << c.command;
    const std::string said = ScreenRow(s, 2) + ScreenRow(s, 3);  // a message wraps at 80 columns
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.command << ": " << said;
    EXPECT_EQ(said.find("--strict"), std::string::npos) << said;
  }
}

// Every character of a viewed text shows as itself: other scripts (a wide
// character in two columns), quotes, '~' and U+2010 hyphens.
TEST_F(Pager, AViewedTextShowsEveryCharacterAsItself) {
  const std::string line = "\u5C71\u7530 \u201Cquoted\u201D ~/.config well\u2010known Zo\u00EB";
  WriteText(At("chars.txt"), line + "\n");
  for (const std::string& command : {kQuire + " " + At("chars.txt"), "cat " + At("chars.txt") + " | " + kQuire}) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, command));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000)) << command;
    WaitForQuiet(s);
    EXPECT_EQ(CellAt(s, 1, 2).glyph, "\u5C71") << command;
    EXPECT_EQ(CellAt(s, 3, 2).glyph, "\u7530") << command << ": a wide character takes two columns";
    std::string shown;  // the row as its characters, the wide ones' second columns left out
    for (int column = 1; column <= 80; ++column) {
      if (column != 2 && column != 4) shown += CellAt(s, column, 2).glyph;
    }
    EXPECT_EQ(shown.rfind(line + "   ", 0), 0u) << command << ": " << shown;
    EXPECT_TRUE(Quits(s));
  }
}

// man's page, with its U+2010 hyphens, quotes, '~' and other scripts, shows
// as it is, and nothing is said on the terminal once the reader ends.
TEST_F(Pager, ManPagerLeavesNoStandInLinesBehind) {
  TerminalSession s;
  const std::string page = std::string(QUIRE_SOURCE_DIR) + "/tests/pages/characters.1";
  ASSERT_TRUE(Start(s, "echo start; man -l " + page + "; echo after $?",
                    {"MANPAGER=" + kQuire, "MANWIDTH=80"}));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 10000)) << ScreenRow(s, 1);
  ASSERT_TRUE(TypeAndWait(s, "\r", "<Q>uit"));
  ASSERT_TRUE(WaitForText(s, "\u201Cquoted\u201D text says."));
  const int row = RowOf(s, "settings from ~/.config/characters");
  ASSERT_NE(row, 0) << ScreenRow(s, 7);
  EXPECT_NE(ScreenRow(s, row).find("well\u2010known"), std::string::npos) << ScreenRow(s, row);
  EXPECT_NE(RowOf(s, "Written by \u5C71"), 0);
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
  EXPECT_EQ(ScreenRow(s, 2).rfind("after 0 ", 0), 0u) << "said after the reader: " << ScreenRow(s, 2);
}

// A text past the classic kind's lines shows whole; bound as the classic
// kind it shows what fits, and the info box says how much was left out.
TEST_F(Pager, ATextPastTheLimitsShowsWhatFitsAndSaysSo) {
  std::string lines;
  for (int i = 1; i <= 40000; ++i) lines += std::to_string(i) + "\n";
  WriteText(At("long.txt"), lines);
  {
    TerminalSession s;
    ASSERT_TRUE(Start(s, kQuire + " " + At("long.txt")));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000));
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 2), "1 ");
    SendKeys(s, "\x1bOF");  // End
    ASSERT_TRUE(WaitForText(s, "40000")) << ScreenRow(s, 24);
    EXPECT_EQ(ScreenRow(s, 24).substr(0, 6), "40000 ");
    ASSERT_TRUE(TypeAndWait(s, "i", "40,000 lines")) << ScreenRow(s, 12);
    EXPECT_EQ(RowOf(s, "lines fit"), 0);
    SendKeys(s, "x");
    EXPECT_TRUE(Quits(s));
  }
  TerminalSession s;
  ASSERT_TRUE(Start(s, "seq 40000 | " + BuiltProgram("quire-bind") + " --view --kind classic -"));  // whole, not streamed
  ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 2), "1 ");
  ASSERT_TRUE(TypeAndWait(s, "i", " of 40,000 lines fit; ")) << ScreenRow(s, 12);
  SendKeys(s, "x");
  EXPECT_TRUE(Quits(s));
}

// A pipe that takes its time before its first line is said to be read
// while the terminal would otherwise stay blank, and the notice is gone
// once the text shows.
TEST_F(Pager, APipeThatTakesItsTimeIsSaidToBeRead) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, "echo start; (sleep 2; echo one; echo two) | " + kQuire + "; echo after $?"));
  ASSERT_TRUE(WaitForText(s, "quire: reading standard input (Ctrl-C stops)", 5000));
  ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 4), "one ");
  EXPECT_EQ(ScreenRow(s, 3).substr(0, 4), "two ");
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 8), "after 0 ") << "the notice stayed: " << ScreenRow(s, 2);
}

// A pipe that sends a screenful and then stalls, never closing: the first
// screen shows while the rest may still come, the status line saying so;
// End waits for the end with a notice, and Esc stops the wait, keeping what
// came, the info box then saying the text was cut.
TEST_F(Pager, APipeThatStallsShowsItsFirstScreenAndEscStopsTheWait) {
  // From a named pipe, so that the shell goes on when the reader ends while
  // the writer, which never closes, is still asleep.
  const std::string in = At("in");
  TerminalSession s;
  ASSERT_TRUE(Start(s, "mkfifo " + in + "; (seq 30; exec sleep 600) >" + in + " & " + kQuire + " <" + in +
                           "; echo after $?; kill $!"));
  ASSERT_TRUE(WaitForText(s, "<Q>uit")) << "no first screen while the pipe stalls";
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 2), "1 ");
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 3), "23 ");
  EXPECT_EQ(ScreenRow(s, 25).substr(0, 14), "L:     23 more") << ScreenRow(s, 25);
  SendKeys(s, "\x1b[F");  // End
  ASSERT_TRUE(WaitForText(s, " Loading: 30 lines (Esc stops) ")) << ScreenRow(s, 25);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b", "     30 100%")) << ScreenRow(s, 25);
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 3), "30 ") << "End stops at the last line that came";
  ASSERT_TRUE(TypeAndWait(s, "i", "Loading stopped at line 30; the rest is left out"));
  SendKeys(s, "x");
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
}

// Keys typed while End waits for the rest act once it has come, as keys
// typed ahead do: End, then two Ups, then the rest arrives; the page is
// the last one moved up two lines. A key typed before Esc acts too.
TEST_F(Pager, KeysTypedWhileTheTextLoadsActWhenItHasCome) {
  const std::string in = At("in"), go = At("go");
  TerminalSession s;
  ASSERT_TRUE(Start(s, "mkfifo " + in + "; (seq 30; while [ ! -e " + go + " ]; do sleep 0.1; done; seq 31 60) >" +
                           in + " & " + kQuire + " <" + in + "; echo after $?"));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  SendKeys(s, "\x1b[F");  // End
  ASSERT_TRUE(WaitForText(s, " Loading: 30 lines (Esc stops) ")) << ScreenRow(s, 25);
  SendKeys(s, "\x1b[A");
  WaitForQuiet(s);
  SendKeys(s, "\x1b[A");
  WaitForQuiet(s);
  EXPECT_NE(ScreenRow(s, 25).find(" Loading: 30 lines (Esc stops) "), std::string::npos)
      << "a key typed ahead ended the wait: " << ScreenRow(s, 25);
  WriteText(go, "");
  ASSERT_TRUE(WaitForText(s, "     58  97%")) << ScreenRow(s, 25);
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 3), "58 ") << "the Ups acted after End";
  EXPECT_TRUE(Quits(s));
}

TEST_F(Pager, AKeyTypedBeforeEscActsAfterTheCut) {
  const std::string in = At("in");
  TerminalSession s;
  ASSERT_TRUE(Start(s, "mkfifo " + in + "; (seq 30; exec sleep 600) >" + in + " & " + kQuire + " <" + in +
                           "; echo after $?; kill $!"));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  ASSERT_TRUE(TypeAndWait(s, "\x1b[F", " Loading: 30 lines (Esc stops) ")) << ScreenRow(s, 25);
  SendKeys(s, "\x1b[A");
  WaitForQuiet(s);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b", "     29  97%")) << ScreenRow(s, 25);
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 3), "29 ");
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0"));
}

// A pipe that pauses and then ends gives the whole text: the lines that
// come after the first screen join it, and End shows the last of them.
TEST_F(Pager, APipeThatEndsLaterGivesTheWholeText) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, "(seq 30; sleep 1; seq 31 60) | " + kQuire));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  ASSERT_TRUE(WaitForText(s, "     23  38%")) << "the end never came: " << ScreenRow(s, 25);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b[F", "     60 100%")) << ScreenRow(s, 25);
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 3), "60 ");
  SendKeys(s, "i");
  WaitForQuiet(s);
  EXPECT_EQ(RowOf(s, "Loading stopped"), 0) << "a whole text is said to be cut";
  SendKeys(s, "x");
  EXPECT_TRUE(Quits(s));
}

// Quitting while input still comes ends at once and cleanly: the terminal
// is given back, and the process that read the rest ends with the reader,
// so the command writing into the pipe stops (its next write fails) and the
// shell goes on.
TEST_F(Pager, QuittingWhileInputStillComesEndsCleanly) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, "(seq 30; while :; do sleep 0.2; echo more; done) | " + kQuire + "; echo after $?"));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  ASSERT_TRUE(TypeAndWait(s, "q", "after 0")) << "the shell still waits for the pipe";
  EXPECT_FALSE(AlternateScreen(s));
  EXPECT_TRUE(CursorVisible(s));
  int status = -1;
  EXPECT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 0);
}

// A large file shows its first screen while the rest is bound, and End
// shows its last line once all is bound.
TEST_F(Pager, ALargeFileShowsAtOnceAndEndReachesItsLastLine) {
  WriteText(At("big.txt"), LinesOfText(60000));  // over 1 MiB
  TerminalSession s;
  ASSERT_TRUE(Start(s, kQuire + " " + At("big.txt")));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 19), "line 1 of the text ");
  EXPECT_NE(ScreenRow(s, 1).find("big"), std::string::npos) << "the title is the file's: " << ScreenRow(s, 1);
  ASSERT_TRUE(TypeAndWait(s, "\x1b[F", "line 60000 of the text", 60000)) << ScreenRow(s, 25);
  ASSERT_TRUE(WaitForText(s, "60000 100%")) << ScreenRow(s, 25);
  ASSERT_TRUE(TypeAndWait(s, "i", "60,000 lines, no sections"));
  SendKeys(s, "x");
  EXPECT_TRUE(Quits(s));
}

// A file without a directive line shows as it is written, small or large
// (bound while it is read), and goes to a pipe as it is; one with a
// directive line is the person's markup, and --from text asks for it.
TEST_F(Pager, AFileWithoutDirectivesShowsAsItIsWritten) {
  const std::string source = "int f(void) {\n  return a{b}c;\n}\n@@ -1 +1 @@\n";
  WriteText(At("small.c"), source);
  WriteText(At("large.c"), source + LinesOfText(4000));  // over 64 KiB
  WriteText(At("marked.txt"), "@title Marked\n" + source);
  const struct {
    std::string command, title;
    std::vector<std::string> rows;  // rows 2 on
  } cases[] = {
      {kQuire + " " + At("small.c"), "small", {"int f(void) {", "  return a{b}c;", "}", "@@ -1 +1 @@"}},
      {kQuire + " " + At("large.c"), "large", {"int f(void) {", "  return a{b}c;", "}", "@@ -1 +1 @@"}},
      {kQuire + " " + At("marked.txt"), "Marked", {"int f(void) {", "  return ac;", "}", "@ -1 +1 @@"}},
      {kQuire + " --from text " + At("small.c"), "small", {"int f(void) {", "  return ac;", "}", "@ -1 +1 @@"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TerminalSession s;
    ASSERT_TRUE(Start(s, c.command));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000));
    EXPECT_NE(ScreenRow(s, 1).find(c.title), std::string::npos) << ScreenRow(s, 1);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(ScreenRow(s, static_cast<int>(i) + 2).substr(0, c.rows[i].size() + 1), c.rows[i] + " ");
    }
    EXPECT_TRUE(Quits(s));
  }
  int status = -1;
  EXPECT_EQ(CommandOutput(kQuire + " " + At("small.c") + " </dev/null | cat", status), source);
  EXPECT_EQ(status, 0);
}

// A large file with @section lines streams: its sections come with the
// end, and it then opens on its menu, as the file bound whole would; the
// directives that set its front (here the title and the margin) hold for
// every part.
TEST_F(Pager, ALargeFileWithSectionsOpensOnItsMenuOnceTheyHaveCome) {
  std::string text = "@title Sectioned\n@margin 3\n";
  for (int part = 1; part <= 12; ++part) {
    text += "@section Part " + std::to_string(part) + "\n";
    for (int i = 1; i <= 5000; ++i) text += "part " + std::to_string(part) + " line " + std::to_string(i) + "\n";
  }
  WriteText(At("sections.txt"), text);  // over 1 MiB
  TerminalSession s;
  ASSERT_TRUE(Start(s, kQuire + " " + At("sections.txt")));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 60000)) << ScreenRow(s, 25);
  WaitForQuiet(s);
  EXPECT_NE(s.output.find("part 1 line 1"), std::string::npos) << "the first page did not show while it came";
  for (const char* name : {"Part 1 ", "Part 9 ", "Part 12"}) EXPECT_NE(RowOf(s, name), 0) << name;
  ASSERT_TRUE(TypeAndSettle(s, "Part 9\r", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 1).rfind("Sectioned", 0), 0u) << ScreenRow(s, 1);
  EXPECT_NE(ScreenRow(s, 1).find("Part 9"), std::string::npos) << ScreenRow(s, 1);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 20), "   part 9 line 1    ") << "the margin of a later part";
  ASSERT_TRUE(TypeAndWait(s, "i", "60,000 lines, 12 sections")) << ScreenRow(s, 12);
  SendKeys(s, "x");
  EXPECT_TRUE(Quits(s));
}

// A large Markdown file shows its first page while the rest is laid out,
// then opens on its section menu once the sections have come, as the file
// laid out whole would, and the text is line for line the one written to
// a pipe, which lays it out whole. Its sections are the whole text's: they
// begin at level 2, so the first page's level 4 heading begins none (it
// would if only the first part's headings counted); a link in a later
// chapter names a reference defined at the end.
TEST_F(Pager, ALargeMarkdownFileShowsItsFirstPageAndOpensOnItsMenuOnceWhole) {
  std::string text = "<!--\n@title Big Markdown\n-->\n### Preface\n\nBefore the chapters.\n\n#### Detail\n\n";
  for (int i = 1; i <= 300; ++i) text += "Preface paragraph " + std::to_string(i) + ", before any heading of level 2.\n\n";
  for (int chapter = 1; chapter <= 12; ++chapter) {
    text += "## Chapter " + std::to_string(chapter) + "\n\n";
    if (chapter == 3) text += "A [link][end] in chapter 3.\n\n";
    for (int i = 1; i <= 120; ++i) {
      text += "Paragraph " + std::to_string(i) + " of chapter " + std::to_string(chapter) +
              ", *long enough* to be wrapped: words words words words words words words words words.\n\n";
    }
    text += "- a list\n- of two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode " + std::to_string(chapter) + "\n```\n\n";
  }
  text += "[end]: https://example.org/end\n";
  WriteText(At("big.md"), text);  // over 1 MiB
  int status = -1;
  const std::string whole = CommandOutput(kQuire + " " + At("big.md") + " </dev/null | cat", status);
  ASSERT_EQ(status, 0);
  const size_t lines = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
  TerminalSession s;
  ASSERT_TRUE(Start(s, kQuire + " " + At("big.md")));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 60000)) << ScreenRow(s, 25);
  WaitForQuiet(s);
  EXPECT_NE(s.output.find("Before the chapters."), std::string::npos) << "the first page did not show while it came";
  for (const char* name : {"Preface", "Chapter 1 ", "Chapter 9 ", "Chapter 12"}) EXPECT_NE(RowOf(s, name), 0) << name;
  EXPECT_EQ(RowOf(s, "Detail"), 0) << "a heading below the section levels";
  ASSERT_TRUE(TypeAndSettle(s, "Chapter 3\r", "<Q>uit"));
  EXPECT_EQ(ScreenRow(s, 1).rfind("Big Markdown", 0), 0u) << ScreenRow(s, 1);
  EXPECT_NE(ScreenRow(s, 1).find("Chapter 3"), std::string::npos) << ScreenRow(s, 1);
  EXPECT_NE(RowOf(s, "A link [https://example.org/end] in chapter 3."), 0) << ScreenRow(s, 5);
  ASSERT_TRUE(TypeAndWait(s, "i", Grouped(lines) + " lines, 13 sections")) << ScreenRow(s, 12);
  SendKeys(s, "x");
  ASSERT_TRUE(TypeAndWait(s, "\x1b[F", "100%")) << ScreenRow(s, 25);
  const size_t last = whole.rfind('\n', whole.size() - 2) + 1;
  EXPECT_EQ(ScreenRow(s, 24).rfind(whole.substr(last, whole.size() - 1 - last), 0), 0u) << ScreenRow(s, 24);
  SendKeys(s, "q");
  EXPECT_TRUE(Quits(s));
}

// The children of process pid, each as its name and its state ('Z' a
// child that has ended and was not reaped), from /proc; their ids go to
// ids when it is given.
std::vector<std::string> ChildrenOf(pid_t pid, std::vector<pid_t>* ids = nullptr) {
  std::vector<std::string> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (comm) state ppid ...; comm may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent != pid) continue;
    const size_t open = line.find('(');
    children.push_back(line.substr(open + 1, close - open - 1) + " " + state);
    if (ids != nullptr) ids->push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// The process that bound the rest of a text is reaped as soon as the text
// has ended, and as soon as Esc has cut it: the reader keeps no finished
// child, and a child of its own (here the writer of its input, left to it
// by the shell's exec) is left alone.
TEST_F(Pager, TheProcessThatBindsTheRestIsReapedWhenItIsDone) {
  WriteText(At("big.txt"), LinesOfText(60000));  // over 1 MiB
  {
    TerminalSession s;
    ASSERT_TRUE(StartSession(s, {kQuire, At("big.txt")}, 25, 80));
    ASSERT_TRUE(WaitForText(s, "<Q>uit"));
    ASSERT_TRUE(TypeAndWait(s, "\x1b[F", "60000 100%", 60000)) << ScreenRow(s, 25);
    WaitForQuiet(s);
    EXPECT_EQ(ChildrenOf(s.child), std::vector<std::string>{}) << "a finished child is kept";
    EXPECT_TRUE(Quits(s));
  }
  const std::string in = At("in");
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(
      s, {"/bin/sh", "-c", "mkfifo " + in + "; (seq 30; exec sleep 600) >" + in + " & exec " + kQuire + " <" + in},
      25, 80));
  EXPECT_EQ(ChildrenOf(s.child).size(), 2u) << "the writer and the binder while the text loads";
  ASSERT_TRUE(TypeAndWait(s, "\x1b[F", " Loading: 30 lines (Esc stops) ")) << ScreenRow(s, 25);
  ASSERT_TRUE(TypeAndSettle(s, "\x1b", "     30 100%")) << ScreenRow(s, 25);
  std::vector<pid_t> left;
  EXPECT_EQ(ChildrenOf(s.child, &left), std::vector<std::string>{"sleep S"})
      << "the binder is kept, or the writer taken";
  EXPECT_TRUE(Quits(s));
  for (const pid_t id : left) ::kill(id, SIGTERM);
}

// The rows of the screen, 1 to last.
std::vector<std::string> Rows(TerminalSession& s, int last) {
  std::vector<std::string> rows;
  for (int row = 1; row <= last; ++row) rows.push_back(ScreenRow(s, row));
  return rows;
}

// A file and the same text through a pipe show the same first screen (the
// reader is run on the text's image, handed to it by a descriptor).
TEST_F(Pager, AFileAndAPipeShowTheSameFirstScreen) {
  WriteText(At("t.txt"), LinesOfText(300));
  std::vector<std::string> screens[2];
  const std::string commands[2] = {kQuire + " " + At("t.txt"), "cat " + At("t.txt") + " | " + kQuire};
  for (int i = 0; i < 2; ++i) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, commands[i]));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000)) << commands[i];
    WaitForQuiet(s);
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 21), "line 1 of the text   ") << commands[i];
    screens[i] = Rows(s, 25);
    EXPECT_TRUE(Quits(s));
  }
  // The title row names the file or standard input; the text rows are one.
  // A pipe, which may go on growing, is always of the Unicode kind, whose
  // status line makes room for seven digits.
  EXPECT_EQ(std::vector<std::string>(screens[0].begin() + 1, screens[0].end() - 1),
            std::vector<std::string>(screens[1].begin() + 1, screens[1].end() - 1));
  for (const auto& screen : screens) EXPECT_NE(screen.back().find("23   8%"), std::string::npos) << screen.back();
  // A descriptor named by hand that holds no text is refused, not shown.
  int status = -1;
  EXPECT_EQ(CommandOutput("QUIRE_VIEW_IMAGE=0 " + kQuire + " </dev/null 2>&1", status),
            "quire: this reader's manuscript is damaged: the text handed to the reader cannot be read\n");
  EXPECT_EQ(status, 1);
}

// A colour scheme given with a pipe is the scheme the piped text shows in,
// the one a bound reader shows in when given it.
TEST_F(Pager, APipeShowsInTheSchemeGiven) {
  WriteText(At("one.txt"), "1\n");
  const std::string reader = At("one");
  ASSERT_EQ(std::system((BuiltProgram("quire-bind") + " -q " + At("one.txt") + " -o " + reader).c_str()), 0);
  struct Shown {
    TerminalCell bar, text;
    std::string second;
  };
  auto shown = [&](const std::string& command) {
    Shown got;
    TerminalSession s;
    EXPECT_TRUE(Start(s, command)) << command;
    EXPECT_TRUE(WaitForText(s, "<Q>uit", 10000)) << command;
    WaitForQuiet(s);
    got = {CellAt(s, 1, 1), CellAt(s, 1, 2), ScreenRow(s, 2)};
    EXPECT_TRUE(Quits(s));
    return got;
  };
  const Shown bound = shown(reader + " 5"), piped = shown("seq 100 | " + kQuire + " 5"),
              plain = shown("seq 100 | " + kQuire);
  EXPECT_EQ(piped.second.substr(0, 2), "1 ") << "the pipe is not shown: " << piped.second;
  EXPECT_EQ(piped.bar.bg, bound.bar.bg);
  EXPECT_EQ(piped.bar.fg, bound.bar.fg);
  EXPECT_EQ(piped.text.bg, bound.text.bg);
  EXPECT_NE(piped.bar.bg, plain.bar.bg) << "scheme 5 looks as the default does";
}

// A colour number before the files is the scheme they show in, even where
// a file has its name; after "--" it is a file.
TEST_F(Pager, ANumberBeforeTheFilesIsTheirScheme) {
  WriteText(At("t.txt"), "the text\n");
  WriteText(At("5"), "the file named 5\n");
  const std::string reader = At("t");
  ASSERT_EQ(std::system((BuiltProgram("quire-bind") + " -q " + At("t.txt") + " -o " + reader).c_str()), 0);
  const std::string in = "cd " + dir_.string() + " && ";
  TerminalCell bound[2];
  {
    TerminalSession s;
    ASSERT_TRUE(Start(s, reader + " 5"));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000));
    WaitForQuiet(s);
    bound[0] = CellAt(s, 1, 1), bound[1] = CellAt(s, 1, 2);
    EXPECT_TRUE(Quits(s));
  }
  for (const std::string& command : {in + kQuire + " 5 t.txt", "cat t.txt | " + kQuire + " 5 -"}) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, in + command));
    ASSERT_TRUE(WaitForText(s, "<Q>uit", 10000)) << command;
    WaitForQuiet(s);
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 9), "the text ") << command;
    const TerminalCell bar = CellAt(s, 1, 1), text = CellAt(s, 1, 2);
    EXPECT_EQ(bar.bg, bound[0].bg) << command;
    EXPECT_EQ(bar.fg, bound[0].fg) << command;
    EXPECT_EQ(text.bg, bound[1].bg) << command;
    EXPECT_TRUE(Quits(s));
  }
  TerminalSession s;
  ASSERT_TRUE(Start(s, in + kQuire + " -- 5 t.txt"));
  ASSERT_TRUE(WaitForText(s, "Use arrow keys or type letters: ", 10000));
  WaitForQuiet(s);
  EXPECT_NE(RowOf(s, " 5 "), 0) << "the file 5 is no section";
  EXPECT_NE(RowOf(s, "t.txt"), 0);
  ASSERT_TRUE(TypeAndWait(s, "\r", "the file named 5"));
  EXPECT_TRUE(Quits(s));
}

// Refusals on the command line, with the count of files.
TEST_F(Pager, MoreFilesThanSectionsAreRefusedWithTheCount) {
  std::string names;
  for (int i = 1; i <= 57; ++i) {
    WriteText(At(std::to_string(i) + ".txt"), "text\n");
    names += " " + std::to_string(i) + ".txt";
  }
  TerminalSession s;
  ASSERT_TRUE(Start(s, "cd " + dir_.string() + " && " + kQuire + names + "; echo after $?"));
  ASSERT_TRUE(WaitForText(s, "after 1"));
  EXPECT_EQ(ScreenRow(s, 1).rfind("quire: 57 files; one view shows at most 56, a section each", 0), 0u)
      << ScreenRow(s, 1);
}

// A reader whose output is no terminal writes the text there, as UTF-8 with
// the styles and their marks left out, and ends with success; it takes no
// key and needs no terminal.
TEST_F(Pager, AReaderWritesItsTextToAPipe) {
  WriteText(At("notes.txt"), "@title Notes\nthe {b}first{/b} line\nca\u00F1a and \u2500\u2500\n");
  WriteText(At("tabs.txt"), "a\tb\n\fpage two\n");
  WriteText(At("struck.md"), "a ~~no~~ b\n");
  const std::string reader = At("notes");
  ASSERT_EQ(std::system((BuiltProgram("quire-bind") + " -q " + At("notes.txt") + " -o " + reader).c_str()), 0);
  struct Case {
    std::string command, out;
  };
  const Case cases[] = {
      {reader + " </dev/null | cat", "the first line\nca\u00F1a and \u2500\u2500\n"},
      {reader + " </dev/null | grep ca", "ca\u00F1a and \u2500\u2500\n"},
      {kQuire + " " + At("notes.txt") + " </dev/null | cat", "the first line\nca\u00F1a and \u2500\u2500\n"},
      {"printf 'x \\033[1my\\033[m\\n' | " + kQuire + " | cat", "x y\n"},
      // A text as it stands is written as it is, its TABs and form feeds kept.
      {kQuire + " " + At("tabs.txt") + " </dev/null | cat", "a\tb\n\fpage two\n"},
      {"printf 'x\\t\\033[1my\\033[m\\f\\r\\n' | " + kQuire + " | cat", "x\ty\f\n"},
      // Struck Markdown is struck: a stroke through each letter, or, in the
      // classic kind, which has none, the words between hyphens.
      {kQuire + " " + At("struck.md") + " </dev/null | cat", "a n\u0336o\u0336 b\n"},
      {BuiltProgram("quire-bind") + " --view --kind classic " + At("struck.md") + " </dev/null | cat", "a -no- b\n"},
  };
  for (const Case& c : cases) {
    int status = -1;
    EXPECT_EQ(CommandOutput(c.command + " 2>&1", status), c.out) << c.command;
    EXPECT_EQ(status, 0) << c.command;
  }
}

// Written to no terminal, a text that stands as it is is written with no
// reader; a text that is bound still has its reader looked at first.
TEST_F(Pager, WrittenToNoTerminalTheReaderIsLookedAtOnlyWhenItRuns) {
  WriteText(At("plain.txt"), "a\tb\n");
  WriteText(At("notes.md"), "# Notes\n\nsome *text*\n");
  const std::string view = BuiltProgram("quire-bind") + " --view --reader " + At("none") + " ";
  int status = -1;
  EXPECT_EQ(CommandOutput(view + At("plain.txt") + " </dev/null 2>&1 | cat", status), "a\tb\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CommandOutput(view + At("notes.md") + " </dev/null 2>&1 >/dev/null", status),
            "quire-bind: cannot read the reader " + At("none") + ": No such file or directory (--reader names it)\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace quire
