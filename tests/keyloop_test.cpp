// The key loop: movements and their bounds on screens of several heights,
// the aliases, the Quit question, the commands the manuscript allows, and
// the section bounds.
#include <gtest/gtest.h>

#include <vector>

#include "screen/keyboard.h"
#include "support/commands.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "viewer/bars.h"
#include "viewer/keyloop.h"
#include "viewer/keys_box.h"
#include "viewer/page.h"
#include "viewer/sections.h"
#include "viewer/start.h"

namespace quire {
namespace {

// Drives the viewer's key loop without a terminal: keys and resizes are queued, the loop runs
// until it takes a q, and the tests then compare the viewer's state and the screen's cells with
// tables of cases. Most cases start a fresh Reader on a numbered manuscript, so the text on a row
// tells which line is drawn there. To see the screen while a question or box is open, a Snooper is
// attached before the keys run and keeps a snapshot for each wait. The command tests count runs in
// the global calls, which has to be cleared between cases.
const Key kPgDn = Ext(scan::kPgDn), kPgUp = Ext(scan::kPgUp), kDown = Ext(scan::kDown),
          kUp = Ext(scan::kUp), kEnd = Ext(scan::kEnd), kHome = Ext(scan::kHome),
          kRight = Ext(scan::kRight), kLeft = Ext(scan::kLeft), kTabKey = Ch('\t'),
          kShiftTab = Ext(scan::kShiftTab), kEscKey = Ch('\x1b'), kEnterKey = Ch('\r');

std::vector<Key> Times(int n, Key key) { return std::vector<Key>(n, key); }

// The viewer is started in the constructor body, once the base Harness has built it. This already
// draws the page and the bars: tests read rows and attributes before sending a key. Commands such
// as the search are absent until a test sets viewer.commands.
struct Reader : Harness {
  explicit Reader(int lines, int rows = 25, FixtureOptions o = {}, bool colour = true)
      : Harness(MakeManuscript(NumberedLines(lines), o), rows, colour) {
    StartViewer(viewer, {});
  }
};

TEST(KeyLoop, VerticalBounds) {
  struct Case {
    const char* what;
    int rows, lines;
    uint16_t top;  // before the keys
    std::vector<Key> keys;
    uint16_t expected;
  };
  // The other heights have their own figures: 24 rows step by 21 with a last full page at 79, and
  // 50 rows step by 47 with one at 53. PgUp from 30 gives 30 - 22 = 8, while from 10 the result
  // would fall below 1 and is held there. At 25 rows a manuscript of up to 23 lines cannot move;
  // one of 24 lines can reach top 2.
  const Case cases[] = {
      {"PgDn", 25, 100, 1, {kPgDn}, 23},
      {"PgDn twice", 25, 100, 1, Times(2, kPgDn), 45},
      {"PgDn four times", 25, 100, 1, Times(4, kPgDn), 89},
      {"PgDn stops at 89", 25, 100, 1, Times(6, kPgDn), 89},
      {"End", 25, 100, 1, {kEnd}, 78},
      {"Down stops at the last page", 25, 100, 76, Times(5, kDown), 78},
      {"space steps like Down", 25, 100, 1, Times(3, Ch(' ')), 4},
      {"Down after PgDn past the last page", 25, 100, 89, {kDown}, 89},
      {"Up", 25, 100, 10, Times(3, kUp), 7},
      {"Up stops at 1", 25, 100, 2, Times(3, kUp), 1},
      {"PgUp from 10", 25, 100, 10, {kPgUp}, 1},
      {"PgUp from 23", 25, 100, 23, {kPgUp}, 1},
      {"PgUp from 30", 25, 100, 30, {kPgUp}, 8},
      {"PgUp at 1", 25, 100, 1, {kPgUp}, 1},
      {"Home", 25, 100, 50, {kHome}, 1},
      {"a short manuscript: End does nothing", 25, 20, 1, {kEnd}, 1},
      {"a short manuscript: PgDn does nothing", 25, 20, 1, {kPgDn}, 1},
      {"a short manuscript: Down does nothing", 25, 20, 1, {kDown}, 1},
      {"exactly one page: End does nothing", 25, 23, 1, {kEnd, kDown, kPgDn}, 1},
      {"one line more than a page", 25, 24, 1, {kEnd}, 2},
      {"24 rows: PgDn", 24, 100, 1, Times(3, kPgDn), 64},
      {"24 rows: PgDn stops", 24, 100, 1, Times(6, kPgDn), 85},
      {"24 rows: End", 24, 100, 1, {kEnd}, 79},
      {"24 rows: PgUp from 22", 24, 100, 22, {kPgUp}, 1},
      {"24 rows: PgUp from 30", 24, 100, 30, {kPgUp}, 9},
      {"50 rows: PgDn", 50, 100, 1, Times(3, kPgDn), 95},
      {"50 rows: End", 50, 100, 1, {kEnd}, 53},
      {"50 rows: Down stops", 50, 100, 50, Times(5, kDown), 53},
      {"a one-line manuscript", 25, 1, 1, {kDown, kPgDn, kEnd, kUp, kPgUp}, 1},
      // The letter keys act as the keys they stand for, in either case.
      {"j steps like Down", 25, 100, 1, {Ch('j'), Ch('J'), Ch('j')}, 4},
      {"j stops at the last page", 25, 100, 76, Times(5, Ch('j')), 78},
      {"k steps like Up", 25, 100, 10, {Ch('k'), Ch('K'), Ch('k')}, 7},
      {"k stops at 1", 25, 100, 2, Times(3, Ch('k')), 1},
      {"b pages up like PgUp", 25, 100, 30, {Ch('b')}, 8},
      {"B from 10 gives 1", 25, 100, 10, {Ch('B')}, 1},
      {"b at 1", 25, 100, 1, {Ch('b')}, 1},
  };
  for (const Case& c : cases) {
    Reader r(c.lines, c.rows);
    // Setting topLine directly lets a case begin at 76 or 89 without the keys that lead there.
    // Nothing is redrawn here, which is enough because this test compares topLine and not the
    // screen.
    r.viewer.state.topLine = c.top;
    r.Run(c.keys);
    EXPECT_EQ(r.viewer.state.topLine, c.expected) << c.what;
  }
}

// What the page shows after the moves, and the status figures after every key.
TEST(KeyLoop, PageAndStatusFollowTheMoves) {
  Reader r(100);
  r.Run(Times(4, kPgDn));
  EXPECT_EQ(r.Row(2).substr(0, 8), "line 89 ");
  EXPECT_EQ(r.Row(13).substr(0, 9), "line 100 ");
  EXPECT_EQ(r.Row(14), std::string(80, ' '));
  EXPECT_EQ(r.Row(24), std::string(80, ' ')) << "eleven blank rows at the foot";
  // Index 3 is screen column 4, just after " L:". The ten characters are the line number in five
  // places, a blank, and the percentage in three places with its sign.
  EXPECT_EQ(r.Row(25).substr(3, 10), "  100 100%");

  Reader s(100);
  s.Run({kEnd, kUp, kUp});
  EXPECT_EQ(s.Row(2).substr(0, 8), "line 76 ");
  EXPECT_EQ(s.Row(24).substr(0, 8), "line 98 ");
  EXPECT_EQ(s.Row(25).substr(3, 10), "   98  98%");

  Reader t(100);
  t.Run(Times(3, kDown));
  EXPECT_EQ(t.Row(2).substr(0, 7), "line 4 ");
  EXPECT_EQ(t.Row(24).substr(0, 8), "line 26 ");
  EXPECT_EQ(t.Row(25).substr(3, 10), "   26  26%");
}

TEST(KeyLoop, SidewaysBounds) {
  struct Case {
    const char* what;
    uint8_t offset;
    std::vector<Key> keys;
    uint8_t expected;
  };
  // Right adds 1 up to 186. TAB adds 8 and checks the offset before the step: at 185 it still acts
  // and gives 193, at 186 it does nothing. Shift-Tab takes 8 off but stops at 0, which matters
  // because the offset is an unsigned byte: 5 - 8 would wrap to 253.
  const Case cases[] = {
      {"Right", 0, Times(3, kRight), 3},
      {"Right at 185 gives 186", 185, {kRight}, 186},
      {"Right stops at 186", 185, Times(3, kRight), 186},
      {"TAB", 0, {kTabKey}, 8},
      {"TAB at 185 gives 193", 185, {kTabKey}, 193},
      {"TAB stops at 193", 185, Times(3, kTabKey), 193},
      {"TAB at 186 does nothing", 186, {kTabKey}, 186},
      {"Shift-Tab at 5 gives 0", 5, {kShiftTab}, 0},
      {"Shift-Tab at 193 gives 185", 193, {kShiftTab}, 185},
      {"Shift-Tab at 0", 0, {kShiftTab}, 0},
      {"Left", 3, {kLeft}, 2},
      {"Left at 0 does nothing", 0, {kLeft}, 0},
  };
  for (const Case& c : cases) {
    Reader r(100);
    r.viewer.state.columnOffset = c.offset;
    r.Run(c.keys);
    EXPECT_EQ(r.viewer.state.columnOffset, c.expected) << c.what;
  }
  Reader r(100);
  r.Run(Times(3, kRight));
  EXPECT_EQ(r.Row(11).substr(0, 5), "e 10 ") << "the page is drawn at the new offset";
}

// Extended codes that the folding to capitals turns into the codes of other keys.
TEST(KeyLoop, Aliases) {
  struct Case {
    const char* what;
    uint16_t top;
    uint8_t offset;
    uint8_t code;
    uint16_t expectedTop;
    uint8_t expectedOffset;
  };
  // Folding takes 32 off a code in the range of the small letters: 103 becomes 71, Home, and 113
  // becomes 81, PgDn, which moves the top to 50 + 22 = 72. Alt-F3 turns from 106 into 74, which
  // moves nothing. Ctrl-PgUp, 132, lies above that range, so folding does not explain its row.
  const Case cases[] = {
      {"Ctrl-F10 is Home", 50, 0, 103, 1, 0},
      {"Alt-F1 is Up", 50, 0, 104, 49, 0},
      {"Alt-F2 is PgUp", 50, 0, 105, 28, 0},
      {"Alt-F4 is Left", 50, 4, 107, 50, 3},
      {"Alt-F6 is Right", 50, 4, 109, 50, 5},
      {"Alt-F8 is End", 1, 0, 111, 78, 0},
      {"Alt-F9 is Down", 50, 0, 112, 51, 0},
      {"Alt-F10 is PgDn", 50, 0, 113, 72, 0},
      {"Ctrl-PgDn is End", 1, 0, scan::kCtrlPgDn, 78, 0},
      {"Ctrl-PgUp is Home", 50, 0, scan::kCtrlPgUp, 1, 0},
      {"Alt-F3 is nothing", 50, 4, 106, 50, 4},
      {"F2 is nothing", 50, 4, 60, 50, 4},
  };
  for (const Case& c : cases) {
    Reader r(100);
    r.viewer.state.topLine = c.top;
    r.viewer.state.columnOffset = c.offset;
    r.Run({Ext(c.code)});
    EXPECT_EQ(r.viewer.state.topLine, c.expectedTop) << c.what;
    EXPECT_EQ(r.viewer.state.columnOffset, c.expectedOffset) << c.what;
  }
}

TEST(KeyLoop, QuitQuestion) {
  struct Case {
    const char* what;
    std::vector<Key> keys;  // after the Esc
    bool quits;
  };
  // The question must look at the extended flag and not just at the code: Shift-F6 carries 89, the
  // code of Y, and 121 is the code of y. Such keys are passed over until a plain answer comes. In
  // the last case the q is dropped too, although outside the question it ends the loop.
  const Case cases[] = {
      {"Enter", {kEnterKey}, true},
      {"Y", {Ch('Y')}, true},
      {"y", {Ch('y')}, true},
      {"N", {Ch('N')}, false},
      {"n", {Ch('n')}, false},
      {"Esc", {kEscKey}, false},
      {"an extended 89 (Shift-F6) is no Y", {Ext(89), Ch('n')}, false},
      {"an extended 13 is no Enter", {Ext(13), Ext(121), Ch('n')}, false},
      {"other keys are dropped", {Ch('q'), Ch('x'), kPgDn, Ch('y')}, true},
  };
  for (const Case& c : cases) {
    Reader r(100);
    const std::string status = r.Row(25);
    Snooper snooper;
    Snoop(r.screen, snooper);
    PushKey(r.headless, kEscKey);
    for (const Key& k : c.keys) PushKey(r.headless, k);
    // This q shows how the loop ended. After a yes it is still queued, so one key is left; after a
    // no the loop goes on, takes it and ends with none left.
    PushKey(r.headless, Ch('q'));
    KeyLoop(r.viewer);
    EXPECT_EQ(r.headless.keys.size(), c.quits ? 1u : 0u) << c.what;
    EXPECT_EQ(r.viewer.state.topLine, 1) << c.what << ": the page did not move";
    // Wait 0 is the loop's own, for the Esc; wait 1 is the first inside the question. If the
    // question never waited, at() throws instead of reading past the end.
    const KeyWait& asked = snooper.waits.at(1);
    // After a yes the loop returns with the question still on the bottom row; after a no the
    // status line has replaced it.
    EXPECT_EQ(RowText(r.screen, 25).substr(0, 17) == "  Quit? (Y/N) Y  ", c.quits) << c.what;
    // The question covers 17 columns and leaves the rest of the status line as it was. Hence
    // column 17 has the question's attribute and column 18 still the bar's, and the cursor in
    // column 15 stands on the Y.
    EXPECT_EQ(asked.Row(25), "  Quit? (Y/N) Y  " + status.substr(17)) << c.what;
    EXPECT_EQ(asked.At(1, 25).attr, 0x07) << c.what;
    EXPECT_EQ(asked.At(17, 25).attr, 0x07) << c.what;
    EXPECT_EQ(asked.At(18, 25).attr, r.viewer.state.barColour) << c.what;
    EXPECT_EQ(asked.cursorColumn, 15) << c.what;
    EXPECT_EQ(asked.cursorRow, 25) << c.what;
    EXPECT_TRUE(asked.cursorShown) << c.what;
    if (!c.quits) {
      EXPECT_EQ(r.Row(25), status) << c.what << ": the bars are back";
      EXPECT_FALSE(CursorVisible(r.screen)) << c.what;
    }
  }
}

// Calls of the commands above the viewer, by the tests' stand-ins.
struct Calls {
  // Each counter is a plain int, so StandIns can pick one through a member pointer, and assigning
  // {} sets them back to 0.
  int search = 0, repeat = 0, info = 0, menu = 0, file = 0, print = 0;
};
Calls calls;

// The program's table with the commands above the viewer standing in: each
// counts its runs; their keys, rows, hints and rules stay the real ones.
std::vector<Command> StandIns() {
  // Being static, save still exists after the return, when the table's commands can run; calls of
  // this function share the one object.
  static SaveFileState save;
  std::vector<Command> table = AllCommands(save);
  const struct {
    std::string_view name;
    int Calls::*count;
  } standIns[] = {{"find", &Calls::search},          {"repeat the search", &Calls::repeat},
                  {"info box", &Calls::info},        {"section menu", &Calls::menu},
                  {"send to a file", &Calls::file},  {"send to a printer", &Calls::print}};
  for (Command& command : table) {
    for (const auto& standIn : standIns) {
      // The match is on the exact name. A command renamed in the real table would keep its real
      // act, and its counter would stay at 0 where a case expects a run.
      if (command.name != standIn.name) continue;
      // The member pointer is copied into the lambda because standIns is gone by the time the
      // command runs.
      command.act = [count = standIn.count](Viewer& v) {
        // The real repeat does nothing before any search (search_test).
        if (count != &Calls::repeat || !v.state.searchText.empty()) ++(calls.*count);
      };
    }
  }
  return table;
}

TEST(KeyLoop, CommandsTheManuscriptAllows) {
  struct Case {
    const char* what;
    uint8_t outputOptions;
    int sections;
    std::string searchText;
    std::string keys;
    int search, repeat, info, menu, file, print;
  };
  // outputOptions acts as two bits: 1 allows P, 2 allows T, 3 both and 0 neither, so "tp" under 1
  // gives one print run and no file run. The section menu opens with two sections but not with
  // one.
  const Case cases[] = {
      {"F and f search", 3, 0, "", "Ff", 2, 0, 0, 0, 0, 0},
      {"R before any search does nothing", 3, 0, "", "Rr", 0, 0, 0, 0, 0, 0},
      {"R repeats a search", 3, 0, "word", "r", 0, 1, 0, 0, 0, 0},
      {"I", 3, 0, "", "i", 0, 0, 1, 0, 0, 0},
      {"M with one section does nothing", 3, 1, "", "m", 0, 0, 0, 0, 0, 0},
      {"M with two sections", 3, 2, "", "m", 0, 0, 0, 1, 0, 0},
      {"T with outputOptions 1 does nothing", 1, 0, "", "tp", 0, 0, 0, 0, 0, 1},
      {"P with outputOptions 2 does nothing", 2, 0, "", "tp", 0, 0, 0, 0, 1, 0},
      {"both with 3", 3, 0, "", "TP", 0, 0, 0, 0, 1, 1},
      {"neither with 0", 0, 0, "", "TP", 0, 0, 0, 0, 0, 0},
      {"/ searches like F", 3, 0, "", "/", 1, 0, 0, 0, 0, 0},
      {"n and N repeat like R", 3, 0, "word", "nN", 0, 2, 0, 0, 0, 0},
      {"n before any search does nothing", 3, 0, "", "n", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.outputOptions = c.outputOptions;
    for (int k = 1; k <= c.sections; ++k) o.sections.push_back({"Unit " + std::to_string(k), k});
    Reader r(100, 25, o);
    r.viewer.commands = StandIns();
    r.viewer.state.searchText = c.searchText;
    // The counters outlive a case, so without this the runs of the case before would be added to
    // this one.
    calls = {};
    std::vector<Key> keys;
    for (char k : c.keys) keys.push_back(Ch(k));
    r.Run(keys);
    EXPECT_EQ(calls.search, c.search) << c.what;
    EXPECT_EQ(calls.repeat, c.repeat) << c.what;
    EXPECT_EQ(calls.info, c.info) << c.what;
    EXPECT_EQ(calls.menu, c.menu) << c.what;
    EXPECT_EQ(calls.file, c.file) << c.what;
    EXPECT_EQ(calls.print, c.print) << c.what;
  }
  // Without the commands the keys do nothing.
  Reader r(100);
  r.Run({Ch('F'), Ch('I'), Ch('M'), Ch('T'), Ch('P'), Ext('F'), Ch('/'), Ch('n')});
  EXPECT_EQ(r.viewer.state.topLine, 1);
}

// A digit opens "Go to line: " with that digit typed; Enter puts the line at
// the top of the page within the bounds of End.
TEST(KeyLoop, GoToLine) {
  struct Case {
    const char* what;
    int lines;
    uint16_t top;
    std::string typed;  // from the digit that opens the prompt
    uint16_t expected;
  };
  const Case cases[] = {
      {"one digit", 100, 30, "5\r", 5},
      {"the digit stays typed: the next one adds to it", 100, 1, "42\r", 42},
      {"the first line of the last page", 100, 1, "78\r", 78},
      {"a line on the last page shows the last page", 100, 1, "95\r", 78},
      {"beyond the end shows the last page", 100, 1, "500\r", 78},
      {"a number too large for a line number", 100, 1, "99999999999\r", 78},
      {"line 0 is the first line", 100, 30, "0\r", 1},
      {"blanks around the number", 100, 1, "7  \r", 7},
      {"a short manuscript stays at line 1", 100 - 80, 1, "12\r", 1},
      {"Esc leaves the page where it was", 100, 30, "5\x1b", 30},
      {"an empty answer does nothing", 100, 30, "5\b\r", 30},
      {"a text that is no number does nothing", 100, 30, "5x\r", 30},
      {"a sign is no number", 100, 30, "0-3\r", 30},
  };
  for (const Case& c : cases) {
    Reader r(c.lines);
    r.viewer.state.topLine = c.top;
    DrawPage(r.viewer);
    std::vector<Key> keys;
    for (char k : c.typed) keys.push_back(Ch(k));
    r.Run(keys);
    EXPECT_EQ(r.viewer.state.topLine, c.expected) << c.what;
    EXPECT_EQ(r.Row(2).substr(0, 5 + std::to_string(c.expected).size()),
              "line " + std::to_string(c.expected))
        << c.what << ": the page is drawn";
    EXPECT_EQ(r.Row(25).substr(0, 4), " L: ") << c.what << ": the bars are back";
  }
}

TEST(KeyLoop, GoToLinePromptShowsTheDigitTyped) {
  Reader r(100);
  Snooper snooper;
  Snoop(r.screen, snooper);
  r.Run({Ch('3'), Ch('3'), kEnterKey});
  // The waits: for the digit, then in the prompt for the second digit (the
  // first came back from the loop), for Enter, and for the final q.
  ASSERT_EQ(snooper.waits.size(), 4u);
  const KeyWait& asked = snooper.waits[1];
  EXPECT_EQ(asked.Text(1, 25, 15), " Go to line: 3 ");
  EXPECT_EQ(asked.cursorColumn, 15) << "the cursor waits after the digit";
  EXPECT_TRUE(asked.cursorShown);
  EXPECT_EQ(r.viewer.state.topLine, 33);
  EXPECT_FALSE(CursorVisible(r.screen));
}

// F1 and ? show the keys in a box over the page; any key closes it and the
// covered cells come back as they were.
TEST(KeyLoop, KeysBox) {
  struct Case {
    const char* what;
    Key opens, closes;
    int rows;
  };
  const Case cases[] = {
      {"?", Ch('?'), Ch('x'), 25},
      {"F1", Ext(scan::kF1), kEscKey, 25},
      {"an arrow closes the box and does not move the page", Ch('?'), kDown, 25},
      {"24 rows", Ch('?'), Ch('q'), 24},
      {"50 rows", Ext(scan::kF1), Ext(scan::kF1), 50},
  };
  for (const Case& c : cases) {
    Reader r(100, c.rows);
    r.viewer.state.topLine = 10;
    DrawPage(r.viewer);
    ShowPosition(r.viewer);
    const std::vector<Cell> before = GridCells(r.screen);
    Snooper snooper;
    Snoop(r.screen, snooper);
    r.Run({c.opens, c.closes});
    // The three waits are the loop's for the opening key, the box's for the closing key and the
    // loop's for the final q. The count also shows that the box uses up its closing key: a q does
    // not go on to end the loop, nor does a second F1 open the box again.
    ASSERT_EQ(snooper.waits.size(), 3u) << c.what;
    const KeyWait& shown = snooper.waits[1];
    std::vector<std::string> rows;
    for (int row = 1; row <= c.rows; ++row) rows.push_back(shown.Row(row));
    EXPECT_EQ(rows.front(), RowText(r.screen, 1)) << c.what << ": the top line stays";
    EXPECT_EQ(rows.back(), RowText(r.screen, c.rows)) << c.what << ": the status line stays";
    const auto has = [&](const std::string& text) {
      for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    };
    // The descriptions start 24 characters into a line, so the blanks after the key names are part
    // of the text looked for.
    EXPECT_TRUE(has("Down, Space, J / Up, K  one line down / up")) << c.what;
    EXPECT_TRUE(has("0 to 9                  go to a line")) << c.what;
    EXPECT_TRUE(has("F1, ?                   this list of keys")) << c.what;
    EXPECT_TRUE(has("Any key closes this list.")) << c.what;
    EXPECT_FALSE(has("find a text")) << c.what << ": this reader has no search";
    EXPECT_EQ(GridCells(r.screen), before) << c.what << ": every cell comes back";
    EXPECT_EQ(r.viewer.state.topLine, 10) << c.what;
    EXPECT_EQ(r.screen.consoleColour, r.viewer.state.textColour) << c.what;
  }
}

// The box lists the keys that do something in this reader, and no others.
TEST(KeyLoop, KeysBoxListsTheKeysThisReaderHas) {
  struct Case {
    const char* what;
    uint8_t outputOptions;
    int sections;
    bool colour;
    std::vector<std::string> listed, left;
  };
  const Case cases[] = {
      {"all", 3, 2, true,
       {"find a text", "repeat the search", "section menu", "info box", "send text to a file",
        "send text to a printer", "next colour scheme"},
       {}},
      {"one section, file only, monochrome", 2, 1, false,
       {"send text to a file", "info box"},
       {"section menu", "send text to a printer", "next colour scheme"}},
      {"print only", 1, 0, true, {"send text to a printer"}, {"send text to a file", "section menu"}},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.outputOptions = c.outputOptions;
    for (int k = 1; k <= c.sections; ++k) o.sections.push_back({"Unit " + std::to_string(k), k});
    Reader r(100, 25, o, c.colour);
    r.viewer.commands = StandIns();
    std::string all;
    // The line break after each line keeps a text from being found across the end of one line and
    // the start of the next.
    for (const std::string& line : KeysBoxLines(r.viewer)) all += line + "\n";
    for (const std::string& text : c.listed) EXPECT_NE(all.find(text), std::string::npos) << c.what << ": " << text;
    for (const std::string& text : c.left) EXPECT_EQ(all.find(text), std::string::npos) << c.what << ": " << text;
    const TextBox box = KeysBox(r.viewer, KeysBoxLines(r.viewer));
    // Rows 1 and 25 belong to the bars, which leaves rows 2 to 24 for the box.
    EXPECT_GE(box.top, 2) << c.what;
    EXPECT_LE(box.bottom, 24) << c.what;
  }
  // Every line fits between the frame's sides, and the box fits 24 rows.
  Reader full(100, 24, {}, true);
  full.viewer.commands = StandIns();
  for (const std::string& line : KeysBoxLines(full.viewer)) EXPECT_LE(line.size(), 59u) << line;
  const TextBox box = KeysBox(full.viewer, KeysBoxLines(full.viewer));
  // The box takes four rows more than its lines. On 24 rows it has to end by row 23, above the
  // status line, so a command that adds a line to the list can break the bounds below.
  EXPECT_EQ(box.bottom - box.top + 1, static_cast<int>(box.lines.size()) + 4);
  EXPECT_GE(box.top, 2);
  EXPECT_LE(box.bottom, 23);
}

TEST(KeyLoop, AltCStepsTheSchemeOnColourDisplays) {
  FixtureOptions o;
  o.schemeNumber = 7;
  Reader colour(100, 25, o);
  EXPECT_EQ(colour.Attr(1, 1), 0x1F);
  colour.Run({Ext(scan::kAltC)});
  EXPECT_EQ(colour.viewer.state.currentScheme, 8);
  EXPECT_EQ(colour.viewer.state.promptColour, 0x1F);
  EXPECT_EQ(colour.Attr(1, 1), 0x90) << "bars redrawn in scheme 8";
  EXPECT_EQ(colour.Attr(80, 25), 0x90);
  EXPECT_EQ(colour.Attr(1, 2), 0x03) << "page redrawn in scheme 8";

  // Without colour neither Alt-C nor a plain c moves the scheme from 7, and the bars have 0x70
  // instead of that scheme's 0x1F.
  Reader mono(100, 25, o, false);
  mono.Run({Ext(scan::kAltC), Ch('c')});
  EXPECT_EQ(mono.viewer.state.currentScheme, 7);
  EXPECT_EQ(mono.Attr(1, 1), 0x70);
}

// Every key, whatever it did, is followed by the status figures.
TEST(KeyLoop, StatusFiguresAfterEveryKey) {
  Reader r(100);
  // The ten marks overwrite columns 4 to 13, exactly where the figures stand, in a different
  // colour. As x does nothing, the figures can come back only because the loop writes them after
  // the key.
  WriteAt(r.screen, 4, 25, 0x4F, "##########");
  r.Run({Ch('x')});
  EXPECT_EQ(r.Row(25).substr(3, 10), "   23  23%");
  EXPECT_EQ(r.Attr(4, 25), r.viewer.state.barColour);
}

TEST(SectionBounds, Table) {
  struct Case {
    const char* what;
    std::vector<uint16_t> starts;
    uint16_t top;
    uint16_t first, last;
  };
  // A section runs from its start to the line before the next start, here 50 to 89, and the last
  // one to the end of the manuscript. A top line before the first start counts as section 1, so
  // the first line returned can lie below the top line: top 5 gives 10 to 49.
  const Case cases[] = {
      {"no section starts", {}, 40, 1, 200},
      {"before the first start: section 1's bounds", {10, 50, 90}, 5, 10, 49},
      {"in section 1", {10, 50, 90}, 49, 10, 49},
      {"first line of section 2", {10, 50, 90}, 50, 50, 89},
      {"in the last section", {10, 50, 90}, 95, 90, 200},
      {"the last line", {10, 50, 90}, 200, 90, 200},
      {"one start, before it", {30}, 5, 30, 200},
      {"one start, after it", {30}, 31, 30, 200},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    for (size_t k = 0; k < c.starts.size(); ++k) {
      o.sections.push_back({"S" + std::to_string(k + 1), c.starts[k]});
    }
    Reader r(200, 25, o);
    r.viewer.state.topLine = c.top;
    EXPECT_EQ(SectionFirstLine(r.viewer), c.first) << c.what;
    EXPECT_EQ(SectionLastLine(r.viewer), c.last) << c.what;
  }
}

// A resize in the key loop: the page keeps topLine, except that a taller
// window at the foot of the manuscript brings lines down from above instead
// of showing more blank rows; the steps then go by the new height.
TEST(KeyLoop, ResizeKeepsTopLineWithinTheBounds) {
  struct Case {
    const char* what;
    uint16_t top;
    std::vector<int> heights;
    uint16_t expected;
  };
  // On R rows the last full page starts at 100 - (R - 2) + 1, which is 73 for 30 rows and 79 for
  // 24. A taller window holds topLine to that, so 78 and 89 both become 73. A lower one leaves it
  // alone: 89 stays although it is past 79, and a 73 reached before is kept. At 150 rows the whole
  // manuscript fits, so the top is 1.
  const Case cases[] = {
      {"the first page stays", 1, {30, 24, 40}, 1},
      {"the middle stays", 40, {30, 24}, 40},
      {"End, taller: the last line on the last row", 78, {30}, 73},
      {"End, lower: topLine stays", 78, {24}, 78},
      {"End, taller then lower", 78, {30, 24}, 73},
      {"PgDn past the last page, taller", 89, {30}, 73},
      {"PgDn past the last page, lower", 89, {24}, 89},
      {"taller than the manuscript", 50, {150}, 1},
  };
  for (const Case& c : cases) {
    Reader r(100);
    r.viewer.state.topLine = c.top;
    DrawPage(r.viewer);
    // Resizes wait in the same queue as keys, so the empty Run below handles them in order before
    // its final q ends the loop.
    for (int rows : c.heights) PushResize(r.headless, rows);
    r.Run({});
    const int rows = c.heights.back();
    EXPECT_EQ(r.viewer.state.topLine, c.expected) << c.what;
    EXPECT_EQ(r.viewer.state.screenRows, rows) << c.what;
    EXPECT_EQ(r.Row(rows).substr(0, 4), " L: ") << c.what << ": the status line on the bottom row";
    EXPECT_EQ(r.Row(2).substr(0, 5), "line ") << c.what;
  }
  Reader r(100);
  PushResize(r.headless, 30);
  r.Run({kPgDn});
  EXPECT_EQ(r.viewer.state.topLine, 28) << "a page step of 27 on 30 rows";
}

}  // namespace
}  // namespace quire
