// The real reader in a pseudo-terminal: what the first screen shows, in
// which colours, and that the terminal comes back as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdlib>

#include "support/terminal_session.h"

namespace quire {
namespace {

const std::string kQuire = BuiltProgram("quire");

// The guide opens on its section menu; Enter takes its first page.
bool PassTheMenu(TerminalSession& s) {
  if (!WaitForText(s, "Use arrow keys or type letters: ")) return false;
  return TypeAndWait(s, "\r", "<Q>uit");
}

TEST(EndToEnd, FirstScreenInTheGuidesScheme) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {kQuire}, 25, 80));
  ASSERT_TRUE(PassTheMenu(s));
  WaitForQuiet(s);
  EXPECT_TRUE(AlternateScreen(s));
  EXPECT_FALSE(CursorVisible(s));
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 26), "Quire: the reader's guide ");
  EXPECT_NE(ScreenRow(s, 1).find("§-Welcome"), std::string::npos) << ScreenRow(s, 1);
  EXPECT_EQ(ScreenRow(s, 25).rfind(" L:   23  17% ↑/↓, PgUp", 0), 0u) << ScreenRow(s, 25);
  // Scheme 12: bars black on cyan, text white on blue, styled text yellow.
  const TerminalCell bar = CellAt(s, 1, 1);
  EXPECT_EQ(bar.fg, 0);
  EXPECT_EQ(bar.bg, 3);
  const TerminalCell margin = CellAt(s, 1, 2);
  EXPECT_EQ(margin.bg, 1);
  const TerminalCell bold = CellAt(s, 3, 2);
  EXPECT_EQ(bold.glyph, "W");
  EXPECT_EQ(bold.fg, 14);
  EXPECT_EQ(bold.bg, 1);
  const TerminalCell text = CellAt(s, 3, 4);
  EXPECT_EQ(text.glyph, "Q");
  EXPECT_EQ(text.fg, 15);
  EXPECT_EQ(CellAt(s, 80, 24).bg, 1) << "the row is filled to column 80";
}

TEST(EndToEnd, TerminalComesBackAfterLeaving) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {"/bin/sh", "-c", "echo before; " + kQuire + "; echo after $?"},
                           24, 80));
  ASSERT_TRUE(PassTheMenu(s));
  ASSERT_TRUE(Quits(s));
  EXPECT_FALSE(AlternateScreen(s));
  EXPECT_TRUE(CursorVisible(s));
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 7), "before ");
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 8), "after 0 ");
  const TerminalCell after = CellAt(s, 1, 2);
  EXPECT_EQ(after.fg, -1) << "no colour left behind";
  EXPECT_EQ(after.bg, -1);
}

TEST(EndToEnd, BreakKeyGivesTheTerminalBack) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {kQuire}, 25, 80));
  ASSERT_TRUE(PassTheMenu(s));
  SendKeys(s, "\x03");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 130);
  EXPECT_FALSE(AlternateScreen(s));
  EXPECT_TRUE(CursorVisible(s));
}

// A terminal without an alternate screen is left blank, not with the page.
TEST(EndToEnd, NoAlternateScreenLeavesTheScreenBlank) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {kQuire}, 25, 80, {"TERM=vt100"}));
  ASSERT_TRUE(PassTheMenu(s));
  EXPECT_FALSE(AlternateScreen(s));
  ASSERT_TRUE(Quits(s));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(ScreenRow(s, row), std::string(80, ' ')) << row;
  }
}

// Every signal whose default ends the program gives the terminal back first
// (the alternate screen left, the cursor shown, keys echoed and read by
// lines again), then ends it by that signal, so that a shell sees it as such.
// SIGPIPE is ignored: a broken pipe is a write error, not the end.
TEST(EndToEnd, SignalsGiveTheTerminalBack) {
  struct Case {
    int number;
    bool ends;
  };
  std::vector<Case> cases = {
      {SIGHUP, true},   {SIGINT, true},   {SIGQUIT, true},   {SIGILL, true},  {SIGTRAP, true},
      {SIGABRT, true},  {SIGBUS, true},   {SIGFPE, true},    {SIGUSR1, true}, {SIGSEGV, true},
      {SIGUSR2, true},  {SIGALRM, true},  {SIGTERM, true},   {SIGSTKFLT, true},
      {SIGXCPU, true},  {SIGVTALRM, true}, {SIGPROF, true},  {SIGPOLL, true}, {SIGPWR, true},
      {SIGSYS, true},   {SIGPIPE, false}, {SIGXFSZ, false},
  };
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) cases.push_back({number, true});
  for (const Case& c : cases) {
    TerminalSession s;
    ASSERT_TRUE(StartSession(s, {kQuire}, 25, 80));
    ASSERT_TRUE(PassTheMenu(s));
    ASSERT_TRUE(AlternateScreen(s));
    kill(s.child, c.number);
    int status = -1;
    if (!c.ends) {
      WaitForQuiet(s);
      EXPECT_TRUE(Quits(s)) << c.number << " is ignored";
      continue;
    }
    ASSERT_TRUE(WaitForExit(s, status)) << c.number;
    EXPECT_EQ(status, 128 + c.number);
    EXPECT_FALSE(AlternateScreen(s)) << c.number;
    EXPECT_TRUE(CursorVisible(s)) << c.number;
    termios modes{};
    ASSERT_EQ(tcgetattr(s.master, &modes), 0) << c.number;
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO)) << c.number;
    EXPECT_TRUE(modes.c_iflag & ICRNL) << c.number;
    EXPECT_TRUE(modes.c_oflag & ONLCR) << c.number;
  }
}

// The reset that a fatal signal writes is made of terminfo strings; their
// padding ("$<2>" in a vt100's sgr0) is a delay, not text to show.
TEST(EndToEnd, FatalSignalResetShowsNoPadding) {
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {kQuire}, 25, 80, {"TERM=vt100"}));
  ASSERT_TRUE(PassTheMenu(s));
  WaitForQuiet(s);
  kill(s.child, SIGSEGV);
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 128 + SIGSEGV);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(ScreenRow(s, row).find("$<"), std::string::npos) << row << ": " << ScreenRow(s, row);
  }
}

TEST(EndToEnd, SchemeParameterAndMonochrome) {
  TerminalSession five;
  ASSERT_TRUE(StartSession(five, {kQuire, "5"}, 25, 80));
  ASSERT_TRUE(PassTheMenu(five));
  WaitForQuiet(five);
  EXPECT_EQ(CellAt(five, 1, 1).fg, 15);  // bars white on red
  EXPECT_EQ(CellAt(five, 1, 1).bg, 4);
  EXPECT_EQ(CellAt(five, 3, 4).fg, 15);  // text white on black
  EXPECT_EQ(CellAt(five, 3, 4).bg, 0);

  TerminalSession mono;
  ASSERT_TRUE(StartSession(mono, {kQuire}, 25, 80, {"NO_COLOR=1"}));
  ASSERT_TRUE(PassTheMenu(mono));
  WaitForQuiet(mono);
  EXPECT_TRUE(CellAt(mono, 1, 1).reverse) << "the bars stand out in reverse video";
  EXPECT_FALSE(CellAt(mono, 3, 4).reverse);
  EXPECT_EQ(CellAt(mono, 3, 4).bg, -1);
}

// A terminal of eight colours has no dark grey: black text on a dark grey
// background (the bars of schemes 1, 3 and 6) must not turn black on black.
TEST(EndToEnd, EightColourTerminalKeepsTheBarsReadable) {
  for (const char* scheme : {"1", "3", "6"}) {
    TerminalSession s;
    ASSERT_TRUE(StartSession(s, {kQuire, scheme}, 25, 80, {"TERM=xterm"}));
    ASSERT_TRUE(PassTheMenu(s));
    WaitForQuiet(s);
    const TerminalCell bar = CellAt(s, 2, 25);
    EXPECT_EQ(bar.glyph, "L");
    EXPECT_NE(bar.fg, bar.bg) << "scheme " << scheme;
  }
}

// A start refused part-way (a terminal that cannot place the cursor, one
// too narrow) leaves the terminal as it was: keys echoed and read by lines,
// the shell's screen, nothing of the reader's drawn.
TEST(EndToEnd, RefusedStartLeavesTheTerminalAsItWas) {
  for (const std::string& setting : {std::string("TERM=dumb"), std::string("COLUMNS=79")}) {
    TerminalSession s;
    const std::string command = setting == "TERM=dumb" ? "TERM=dumb " + kQuire : kQuire;
    ASSERT_TRUE(StartSession(s, {"/bin/sh", "-c", command + " 2>/dev/null; stty -a | tr ' ' '\\n' | grep -x -e echo -e icanon | tr '\\n' ' '"},
                             25, setting == "COLUMNS=79" ? 79 : 80));
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status)) << setting;
    EXPECT_FALSE(AlternateScreen(s)) << setting;
    EXPECT_TRUE(CursorVisible(s)) << setting;
    EXPECT_EQ(ScreenRow(s, 1).substr(0, 12), "icanon echo ") << setting;
  }
}

// Refusals that come before the terminal is touched.
TEST(EndToEnd, RefusedStarts) {
  struct Case {
    std::string command;
    int status;
  };
  const Case cases[] = {
      {kQuire + " 19 2>/dev/null", 2},
      {kQuire + " x 2>/dev/null", 1},
      // Neither end a terminal: standard input is the text, written out.
      {kQuire + " </dev/null >/dev/null 2>&1", 0},
  };
  for (const Case& c : cases) {
    const int raw = std::system(c.command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.command;
  }
  TerminalSession narrow;
  ASSERT_TRUE(StartSession(narrow, {kQuire}, 25, 79));
  int status = -1;
  ASSERT_TRUE(WaitForExit(narrow, status));
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(AlternateScreen(narrow));
  TerminalSession dumb;
  ASSERT_TRUE(StartSession(dumb, {kQuire}, 25, 80, {"TERM=dumb"}));
  ASSERT_TRUE(WaitForExit(dumb, status));
  EXPECT_EQ(status, 1) << "a terminal that cannot place the cursor is refused";
  TerminalSession refused;
  ASSERT_TRUE(StartSession(refused, {"/bin/sh", "-c", kQuire + " 19 2>&1"}, 25, 80));
  ASSERT_TRUE(WaitForExit(refused, status));
  EXPECT_EQ(ScreenRow(refused, 2).substr(0, 20), "Valid colours 0..18 ");
}

}  // namespace
}  // namespace quire
