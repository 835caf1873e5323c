// Places kept between runs, in real terminals with a scratch folder for the
// home: every way out keeps the place and the next start gives it back with
// its notice; the menu, the colour number, two readers ending at once,
// state files that are not sound, a read-only home, QUIRE_NO_HISTORY, a
// text opened by its name or from standard input, and @history off.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/files.h"
#include "support/numbered_reader.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

constexpr char kNotice250[] = "Back at line 250; Home for the start";

// A scratch folder that stands for the home and the state home.
struct Home {
  fs::path path;
  Home() {
    char name[] = "/tmp/quire-home-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path Places() const { return path / "quire" / "places"; }
};

std::string NumberedSource(int lines, const std::string& head = "") {
  std::string source = head;
  for (int i = 1; i <= lines; ++i) source += "line " + std::to_string(i) + "\n";
  return source;
}

// A reader of 300 numbered lines, bound once.
const std::string& LongReader() {
  static const std::string reader = BindScratchReader("long", NumberedSource(300, "@title Long\n"));
  return reader;
}

// Starts argv with the home, and waits for its first screen to settle.
bool Start(TerminalSession& s, const Home& home, const std::vector<std::string>& argv,
           const std::vector<std::string>& env = {}, std::string_view shown = "<Q>uit") {
  s.stateHome = home.path.string();
  return StartAndSettle(s, argv, 25, 80, shown, env);
}

// Opens argv with the home, goes to line 250 and quits, which keeps that place.
void LeaveAtLine250(const Home& home, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env = {}) {
  TerminalSession s;
  ASSERT_TRUE(Start(s, home, argv, env));
  ASSERT_TRUE(TypeAndSettle(s, "250\r", "line 250"));
  ASSERT_TRUE(Quits(s));
}

bool ShowsNotice(TerminalSession& s) { return ScreenRow(s, 25).find("Back at line") != std::string::npos; }

struct WayOut {
  const char* what;
  std::function<void(TerminalSession&)> end;
};

const WayOut kWaysOut[] = {
    {"Q", [](TerminalSession& s) { SendKeys(s, "q"); }},
    {"Quit", [](TerminalSession& s) {
       TypeAndSettle(s, "\x1b", "Quit?");
       SendKeys(s, "y");
     }},
    {"Ctrl-C", [](TerminalSession& s) { SendKeys(s, "\x03"); }},
    {"SIGTERM", [](TerminalSession& s) { kill(s.child, SIGTERM); }},
    {"SIGHUP", [](TerminalSession& s) { kill(s.child, SIGHUP); }},
    {"a lost terminal", [](TerminalSession& s) { CloseSession(s); }},
};

// The place, the sideways offset, the scheme and the search text come back
// after every way out; the notice shows until the next key.
TEST(HistoryEndToEnd, EveryWayOutKeepsThePlace) {
  ASSERT_FALSE(LongReader().empty());
  for (const WayOut& way : kWaysOut) {
    SCOPED_TRACE(way.what);
    Home home;
    {
      TerminalSession s;
      ASSERT_TRUE(Start(s, home, {LongReader()}));
      ASSERT_TRUE(TypeAndSettle(s, "fline 7\rg", "<F>ind"));
      ASSERT_TRUE(TypeAndSettle(s, "250\r", "line 250"));
      ASSERT_TRUE(TypeAndSettle(s, "\x1b[C\x1b[C", "ne 250"));
      SendKeys(s, "\x1b" "c");  // scheme 1: bars black on dark grey
      WaitForQuiet(s);
      ASSERT_EQ(CellAt(s, 1, 1).bg, 8);
      way.end(s);
      int status = -1;
      ASSERT_TRUE(WaitForExit(s, status));
    }
    TerminalSession again;
    ASSERT_TRUE(Start(again, home, {LongReader()}, {}, kNotice250)) << ScreenRow(again, 25);
    EXPECT_EQ(ScreenRow(again, 2).substr(0, 7), "ne 250 ");
    EXPECT_EQ(CellAt(again, 1, 1).bg, 8) << "the scheme chosen with Alt-C";
    EXPECT_EQ(ScreenRow(again, 25).substr(0, 13), StatusFigures(272, 91));
    ASSERT_TRUE(TypeAndSettle(again, "\x1b[B", "<F>ind")) << "the next key clears the notice";
    EXPECT_FALSE(ShowsNotice(again));
    EXPECT_EQ(ScreenRow(again, 2).substr(0, 7), "ne 251 ");
    ASSERT_TRUE(TypeAndSettle(again, "f", "Text to find:"));
    EXPECT_NE(ScreenRow(again, 25).find("Text to find: line 7"), std::string::npos) << ScreenRow(again, 25);
    ASSERT_TRUE(TypeAndSettle(again, "\x1b", "<F>ind"));
    EXPECT_TRUE(Quits(again));
  }
}

// A reader that ends on its section menu reopens on it; Esc shows the page
// where it stood, with the notice.
TEST(HistoryEndToEnd, LeftOnTheMenuReopensOnIt) {
  std::string source = "@title Chapters\n";
  for (int part = 1; part <= 3; ++part) {
    source += "@section Chapter " + std::to_string(part) + "\n" + NumberedSource(100);
  }
  const std::string reader = BindScratchReader("parts", source);
  ASSERT_FALSE(reader.empty());
  Home home;
  constexpr char kMenu[] = "Use arrow keys or type letters";
  {
    TerminalSession s;
    ASSERT_TRUE(Start(s, home, {reader}, {}, kMenu));
    ASSERT_TRUE(TypeAndSettle(s, "\x1b", "<Q>uit"));
    ASSERT_TRUE(TypeAndSettle(s, "120\r", "Chapter 2"));
    ASSERT_TRUE(TypeAndSettle(s, "m", kMenu));
    kill(s.child, SIGTERM);
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status));
  }
  TerminalSession again;
  ASSERT_TRUE(Start(again, home, {reader}, {}, kMenu)) << ScreenRow(again, 2);
  ASSERT_TRUE(TypeAndSettle(again, "\x1b", "Back at line 120; Home for the start"));
  EXPECT_EQ(ScreenRow(again, 2).substr(0, 8), "line 20 ") << "line 120 of the text is Chapter 2's line 20";
  EXPECT_TRUE(Quits(again));
}

// A colour number on the command line wins over the kept scheme, and the
// kept one is still there for a start without it.
TEST(HistoryEndToEnd, AColourNumberWinsOverTheKeptScheme) {
  Home home;
  {
    TerminalSession s;
    ASSERT_TRUE(Start(s, home, {LongReader()}));
    SendKeys(s, "\x1b" "c");
    WaitForQuiet(s);
    ASSERT_TRUE(Quits(s));
  }
  {
    TerminalSession five;
    ASSERT_TRUE(Start(five, home, {LongReader(), "5"}));
    EXPECT_EQ(CellAt(five, 1, 1).bg, 4) << "scheme 5: bars white on red";
    ASSERT_TRUE(Quits(five));
  }
  TerminalSession plain;
  ASSERT_TRUE(Start(plain, home, {LongReader()}));
  EXPECT_EQ(CellAt(plain, 1, 1).bg, 8);
  EXPECT_TRUE(Quits(plain));
}

// Two readers of two manuscripts, ended by the same signal at once: each
// finds its own place again.
TEST(HistoryEndToEnd, TwoReadersEndingAtOnceKeepBothPlaces) {
  const std::string other = BindScratchReader("other", NumberedSource(300, "@title Other\n"));
  ASSERT_FALSE(other.empty());
  Home home;
  {
    TerminalSession a, b;
    ASSERT_TRUE(Start(a, home, {LongReader()}));
    ASSERT_TRUE(Start(b, home, {other}));
    ASSERT_TRUE(TypeAndSettle(a, "250\r", "line 250"));
    ASSERT_TRUE(TypeAndSettle(b, "140\r", "line 140"));
    kill(a.child, SIGTERM);
    kill(b.child, SIGTERM);
    int status = -1;
    ASSERT_TRUE(WaitForExit(a, status));
    ASSERT_TRUE(WaitForExit(b, status));
  }
  TerminalSession a, b;
  EXPECT_TRUE(Start(a, home, {LongReader()}, {}, kNotice250));
  EXPECT_TRUE(Start(b, home, {other}, {}, "Back at line 140; Home for the start"));
  EXPECT_TRUE(Quits(a));
  EXPECT_TRUE(Quits(b));
}

// A state file that is not sound gives no place and no message, and never
// stops the reader; keeping a place then replaces it, unless it is another
// version's.
TEST(HistoryEndToEnd, StateFilesThatAreNotSound) {
  struct Case {
    const char* what;
    std::string text;
    bool replaced;
  };
  std::string huge = "quire places 1\n";
  while (huge.size() < 4 * 1024 * 1024) huge += std::string(32, 'e') + " 10 0 - 0 1 -\n";
  const Case cases[] = {
      {"empty", "", true},
      {"damaged", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
      {"another program's", "[places]\nlast=250\n", true},
      {"huge", huge, true},
      {"another version's", "quire places 2\nwhatever it holds\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    fs::create_directories(home.Places().parent_path());
    WriteText(home.Places(), c.text);
    TerminalSession s;
    ASSERT_TRUE(Start(s, home, {LongReader()}));
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 7), "line 1 ");
    EXPECT_NE(ScreenRow(s, 25).find("<F>ind"), std::string::npos) << "no message: " << ScreenRow(s, 25);
    ASSERT_TRUE(TypeAndSettle(s, "250\r", "line 250"));
    ASSERT_TRUE(Quits(s));
    const std::string after = ReadText(home.Places());
    if (c.replaced) {
      EXPECT_EQ(after.rfind("quire places 1\n", 0), 0u);
      EXPECT_LT(after.size(), 1024u * 1024);
      TerminalSession again;
      EXPECT_TRUE(Start(again, home, {LongReader()}, {}, kNotice250));
      EXPECT_TRUE(Quits(again));
    } else {
      EXPECT_EQ(after, c.text);
    }
  }
}

// A home that cannot be written: the place kept before comes back, none is
// kept, nothing is said, and the reader ends as always.
TEST(HistoryEndToEnd, AReadOnlyHome) {
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace to be had here";
  }
  Home home;
  ASSERT_NO_FATAL_FAILURE(LeaveAtLine250(home, {LongReader()}));
  const std::string kept = ReadText(home.Places());
  const std::string h = home.path.string();
  TerminalSession s;
  ASSERT_TRUE(Start(s, home,
                    {"/usr/bin/unshare", "-m", "--propagation", "private", "sh", "-c",
                     "mount --bind " + h + " " + h + " && mount -o remount,bind,ro " + h + " && touch " + h +
                         "/written 2>/dev/null; exec " + LongReader()},
                    {}, kNotice250));
  ASSERT_FALSE(fs::exists(home.path / "written")) << "the home is not read-only";
  ASSERT_TRUE(TypeAndSettle(s, "\x1b[H", "line 1 "));
  ASSERT_TRUE(Quits(s));
  EXPECT_EQ(ReadText(home.Places()), kept);
}

TEST(HistoryEndToEnd, NoHistoryReadsAndKeepsNothing) {
  Home home;
  ASSERT_NO_FATAL_FAILURE(LeaveAtLine250(home, {LongReader()}));
  const std::string kept = ReadText(home.Places());
  for (const char* setting : {"QUIRE_NO_HISTORY=1", "QUIRE_NO_HISTORY="}) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, home, {LongReader()}, {setting}));
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 7), "line 1 ") << setting;
    EXPECT_FALSE(ShowsNotice(s)) << setting;
    ASSERT_TRUE(TypeAndSettle(s, "100\r", "line 100"));
    ASSERT_TRUE(Quits(s));
    EXPECT_EQ(ReadText(home.Places()), kept) << setting;
  }
}

TEST(HistoryEndToEnd, HistoryOffInTheText) {
  const std::string reader = BindScratchReader("no-history", NumberedSource(300, "@history off\n"));
  ASSERT_FALSE(reader.empty());
  Home home;
  for (int run = 0; run < 2; ++run) {
    TerminalSession s;
    ASSERT_TRUE(Start(s, home, {reader}));
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 7), "line 1 ") << run;
    ASSERT_TRUE(TypeAndSettle(s, "250\r", "line 250"));
    ASSERT_TRUE(Quits(s));
  }
  EXPECT_FALSE(fs::exists(home.Places()));
}

// quire FILE keeps its place by the file's path and content, from one day
// to the next (the binder's info lines name the day); the same text in
// another file is another, and a text from standard input keeps none.
TEST(HistoryEndToEnd, TextsOpenedByNameOrPiped) {
  Home home;
  const fs::path notes = home.path / "notes.txt", copy = home.path / "copy.txt";
  WriteText(notes, NumberedSource(300));
  WriteText(copy, NumberedSource(300));
  ASSERT_NO_FATAL_FAILURE(
      LeaveAtLine250(home, {BuiltProgram("quire"), notes.string()}, {"SOURCE_DATE_EPOCH=86400"}));
  {
    TerminalSession relative;
    ASSERT_TRUE(Start(relative, home,
                      {"/bin/sh", "-c", "cd " + home.path.string() + " && exec " + BuiltProgram("quire") + " ./notes.txt"},
                      {"SOURCE_DATE_EPOCH=31536000"}, kNotice250));
    ASSERT_TRUE(Quits(relative));
  }
  {
    TerminalSession other;
    ASSERT_TRUE(Start(other, home, {BuiltProgram("quire"), copy.string()}));
    EXPECT_FALSE(ShowsNotice(other));
    ASSERT_TRUE(Quits(other));
  }
  const std::string kept = ReadText(home.Places());
  for (int run = 0; run < 2; ++run) {
    TerminalSession piped;
    ASSERT_TRUE(Start(piped, home,
                      {"/bin/sh", "-c", BuiltProgram("quire-bind") + " --view - < " + notes.string()}));
    EXPECT_FALSE(ShowsNotice(piped)) << run;
    ASSERT_TRUE(TypeAndSettle(piped, "100\r", "line 100"));
    ASSERT_TRUE(Quits(piped));
  }
  EXPECT_EQ(ReadText(home.Places()), kept) << "standard input keeps no place";
}

}  // namespace
}  // namespace quire
