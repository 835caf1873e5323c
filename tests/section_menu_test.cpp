// The section menu: its layouts on screens of several heights, the keys that
// move the highlight, the typed prefix, the colours, leaving and coming
// back, and drawing it again whole from its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/commands.h"
#include "menu/section_menu.h"
#include "screen/keyboard.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

constexpr std::string_view kPrompt = "Use arrow keys or type letters: ";

const Key kEnterKey = Ch('\r'), kEscKey = Ch('\x1b'), kBack = Ch('\b');

// Section k is named "S" and two digits, filled with dots to width
// characters, and starts at line 2k.
FixtureOptions Sections(int n, int width = 10) {
  FixtureOptions o;
  for (int k = 1; k <= n; ++k) {
    std::string name = (k < 10 ? "S0" : "S") + std::to_string(k);
    name.resize(std::max<size_t>(width, 3), '.');
    o.sections.push_back({name.substr(0, width), static_cast<uint16_t>(2 * k)});
  }
  return o;
}

FixtureOptions Named(const std::vector<std::string>& names) {
  FixtureOptions o;
  for (size_t k = 0; k < names.size(); ++k) {
    o.sections.push_back({names[k], static_cast<uint16_t>(10 * k + 1)});
  }
  return o;
}

// A reader whose start-up opens the menu; keys run through it and the key loop.
struct MenuReader : Harness {
  Snooper snooper;
  explicit MenuReader(FixtureOptions o, int rows = 25, bool colour = true, int lines = 120)
      : Harness(MakeManuscript(NumberedLines(lines), o), rows, colour) {
    AddCommands(MenuCommands());
    Snoop(screen, snooper);
  }
  // Start-up (which opens the menu) with keys queued, then the key loop until q.
  void Run(const std::vector<Key>& keys) {
    for (const Key& k : keys) PushKey(headless, k);
    PushKey(headless, Ch('q'));
    StartViewer(viewer, {});
    KeyLoop(viewer);
    EXPECT_TRUE(headless.keys.empty()) << "keys left over";
  }
  // The screen at the first key wait: the menu as it opened.
  const KeyWait& Opened() { return snooper.waits.at(0); }
};

TEST(SectionMenu, LayoutsOnA25RowScreen) {
  struct Column {
    int start, first, last;
  };
  struct Case {
    int n, width;
    std::vector<Column> columns;
    int firstRow;  // of the first entry of each column
    int width_after;
  };
  const Case cases[] = {
      {2, 10, {{36, 1, 2}}, 12, 10},
      {8, 10, {{36, 1, 8}}, 9, 10},
      {9, 10, {{36, 1, 9}}, 10, 10},
      {15, 10, {{36, 1, 15}}, 7, 10},
      {15, 40, {{21, 1, 15}}, 7, 40},
      {16, 10, {{16, 1, 8}, {56, 9, 16}}, 10, 10},
      {17, 10, {{16, 1, 9}, {56, 10, 17}}, 10, 10},
      {30, 10, {{16, 1, 15}, {56, 16, 30}}, 7, 10},
      {30, 40, {{1, 1, 15}, {41, 16, 30}}, 7, 40},
      {31, 30, {{6, 1, 11}, {30, 12, 21}, {54, 22, 31}}, 9, 22},
      {31, 10, {{12, 1, 11}, {36, 12, 21}, {60, 22, 31}}, 9, 10},
      {34, 22, {{6, 1, 12}, {30, 13, 23}, {54, 24, 34}}, 8, 22},
      {37, 23, {{6, 1, 13}, {30, 14, 25}, {54, 26, 37}}, 8, 22},
      {55, 40, {{6, 1, 19}, {30, 20, 37}, {54, 38, 55}}, 5, 22},
      {56, 40, {{6, 1, 19}, {30, 20, 38}, {54, 39, 56}}, 5, 22},
  };
  for (const Case& c : cases) {
    MenuReader r(Sections(c.n, c.width));
    r.Run({kEscKey});
    const KeyWait& w = r.Opened();
    const std::string what = std::to_string(c.n) + " sections of " + std::to_string(c.width);
    EXPECT_EQ(r.viewer.state.sectionNameWidth, c.width_after) << what;
    int drawn = 0;
    for (const Column& column : c.columns) {
      for (int k = column.first; k <= column.last; ++k, ++drawn) {
        const std::string name(r.manuscript.header.sectionNames[k - 1].text());
        ASSERT_EQ(name.size(), static_cast<size_t>(c.width_after)) << what;
        const int row = c.firstRow + k - column.first;
        EXPECT_EQ(w.Text(column.start, row, name.size()), name) << what << ", entry " << k;
      }
    }
    EXPECT_EQ(drawn, c.n) << what;
    // Each name once and nowhere else: every name begins with the one S.
    int names = 0;
    for (int row = 2; row <= 24; ++row) {
      for (char ch : w.Row(row)) names += ch == 'S';
    }
    EXPECT_EQ(names, c.n) << what;
    EXPECT_EQ(w.Text(18, 24, kPrompt.size()), kPrompt) << what;
  }
}

// Names of 30 characters are cut to 22 by three columns, for the rest of the
// run: the top line shows the cut name afterwards.
TEST(SectionMenu, ThreeColumnCutShowsOnTheTopLine) {
  MenuReader r(Sections(31, 30));
  r.Run({Ext(scan::kEnd), kEnterKey});
  const std::string cut = "S31" + std::string(19, '.');
  EXPECT_EQ(r.manuscript.header.sectionNames[30].text(), cut);
  EXPECT_EQ(r.viewer.state.topLine, 62);
  EXPECT_EQ(r.Row(1).substr(31, 24), "\x15-" + cut);
  EXPECT_EQ(r.Row(1)[55], ' ') << "nothing of the 30-character name is left";
}

TEST(SectionMenu, KeysThatMoveTheHighlight) {
  struct Case {
    const char* what;
    int n, start;
    uint8_t key;
    int expected;
  };
  const Case cases[] = {
      {"Up on the first goes to the last", 5, 1, scan::kUp, 5},
      {"Down on the last goes to the first", 5, 5, scan::kDown, 1},
      {"Up", 5, 3, scan::kUp, 2},
      {"Down", 5, 3, scan::kDown, 4},
      {"Home", 20, 13, scan::kHome, 1},
      {"End", 20, 3, scan::kEnd, 20},
      {"one column: Left does nothing", 5, 3, scan::kLeft, 3},
      {"one column: Right does nothing", 5, 3, scan::kRight, 3},
      {"two columns: Right", 16, 3, scan::kRight, 11},
      {"two columns: Left goes round", 16, 3, scan::kLeft, 11},
      {"two columns: Right from the second", 16, 11, scan::kRight, 3},
      {"17: Right on the ninth, the longer column's last", 17, 9, scan::kRight, 17},
      {"17: Left on the ninth", 17, 9, scan::kLeft, 17},
      {"17: Left from the second column", 17, 17, scan::kLeft, 8},
      {"34: Right on 12 goes to 23, the second column's last", 34, 12, scan::kRight, 23},
      {"34: Left on 12 goes round to 34", 34, 12, scan::kLeft, 34},
      {"34: Right from the second column", 34, 14, scan::kRight, 25},
      {"34: Right from the third goes round", 34, 25, scan::kRight, 2},
      {"34: Left from the third", 34, 25, scan::kLeft, 14},
      {"37: Right on 13 is held to 25", 37, 13, scan::kRight, 25},
      {"37: Left on 13 is held to 37", 37, 13, scan::kLeft, 37},
      {"56: Right on 38 is held to 56", 56, 38, scan::kRight, 56},
      {"56: Left on 19 is held to 56", 56, 19, scan::kLeft, 56},
      {"56: Left on 39", 56, 39, scan::kLeft, 20},
      {"an extended key that moves nothing", 16, 3, scan::kPgDn, 3},
      {"Alt-F1 is not Up here", 16, 3, 104, 3},
  };
  for (const Case& c : cases) {
    MenuReader r(Sections(c.n));
    // The menu opens on entry 1: Down reaches the start.
    std::vector<Key> keys(c.start - 1, Ext(scan::kDown));
    keys.push_back(Ext(c.key));
    keys.push_back(kEscKey);
    r.Run(keys);
    EXPECT_EQ(r.viewer.state.currentSection, c.expected) << c.what;
  }
}

TEST(SectionMenu, TypedPrefix) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<Key> keys;  // after moving to entry start
    int start;
    int expected;
    std::string shown;  // the typed text after the prompt
  };
  const std::vector<std::string> fruit = {"Apple", "Axe", "Banana"};
  const std::string a20(20, 'a');
  std::vector<Key> twentyOne;
  for (int i = 0; i < 20; ++i) twentyOne.push_back(Ch('a'));
  twentyOne.push_back(Ch('c'));
  const Case cases[] = {
      {"a selects Apple", fruit, {Ch('a')}, 3, 1, "a"},
      {"then x selects Axe", fruit, {Ch('a'), Ch('x')}, 1, 2, "ax"},
      {"a then z: one each, the lower wins", fruit, {Ch('a'), Ch('z')}, 3, 1, "az"},
      {"q matches nothing: the highlight stays", fruit, {Ch('q')}, 2, 2, "q"},
      {"capitals type alike", fruit, {Ch('A'), Ch('X')}, 1, 2, "AX"},
      {"b", fruit, {Ch('b')}, 1, 3, "b"},
      {"Backspace wipes the last character, the highlight stays", fruit,
       {Ch('a'), Ch('x'), kBack}, 1, 2, "a"},
      {"Backspace then another letter", fruit, {Ch('a'), Ch('x'), kBack, Ch('p')}, 1, 1, "ap"},
      {"Backspace on nothing typed", fruit, {kBack, kBack, Ch('b')}, 1, 3, "b"},
      {"an arrow keeps the prefix", fruit, {Ch('b'), Ext(scan::kUp), Ch('a')}, 1, 3, "ba"},
      {"digits and spaces count", {"Unit 1", "Unit 2", "Unit 3"},
       {Ch('u'), Ch('n'), Ch('i'), Ch('t'), Ch(' '), Ch('2')}, 1, 2, "unit 2"},
      {"padding counts as part of the name", {"Ab", "Abcd"}, {Ch('a'), Ch('b'), Ch(' ')}, 2, 1, "ab "},
      {"other characters are not typed", fruit, {Ch('-'), Ch('.'), Ch('b')}, 1, 3, "b"},
      {"the 21st character is ignored and not shown", {a20 + "b", a20 + "c"}, twentyOne, 1, 1, a20},
  };
  for (const Case& c : cases) {
    MenuReader r(Named(c.names));
    std::vector<Key> keys(c.start - 1, Ext(scan::kDown));
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(kEscKey);
    r.Run(keys);
    EXPECT_EQ(r.viewer.state.currentSection, c.expected) << c.what;
    // The screen as Esc was read: the prompt, then what was typed.
    const KeyWait& last = r.snooper.waits.at(keys.size() - 1);
    const std::string shown = last.Text(50, 24, 21);
    EXPECT_EQ(shown, c.shown + std::string(21 - c.shown.size(), ' ')) << c.what;
    EXPECT_EQ(last.cursorColumn, 50 + static_cast<int>(c.shown.size())) << c.what;
    EXPECT_EQ(last.cursorRow, 24) << c.what;
    EXPECT_TRUE(last.cursorShown) << c.what;
  }
}

TEST(SectionMenu, EnterEscAndComingBack) {
  MenuReader r(Sections(5), 25, true, 120);
  // Enter on 2, M, Down twice, Esc; M again, Enter straight away.
  r.Run({Ext(scan::kDown), kEnterKey, Ch('m'), Ext(scan::kDown), Ext(scan::kDown), kEscKey,
         Ch('m'), kEnterKey});
  const std::vector<KeyWait>& w = r.snooper.waits;
  ASSERT_EQ(w.size(), 9u);
  // After Enter on 2: the page from line 4, section 2 on the top line.
  EXPECT_EQ(w[2].Text(1, 2, 7), "line 4 ");
  EXPECT_NE(w[2].Row(1).find("\x15-S02......."), std::string::npos) << w[2].Row(1);
  EXPECT_EQ(w[2].Text(1, 25, 4), " L: ");
  EXPECT_FALSE(w[2].cursorShown);
  // The second opening highlights 2; the third opens on 4, where Esc left it.
  EXPECT_EQ(w[3].At(36, 12).attr, 0x30);
  EXPECT_EQ(w[5].At(36, 12).attr, 0x1F);
  EXPECT_EQ(w[5].At(36, 14).attr, 0x30);
  EXPECT_EQ(w[6].Text(1, 2, 7), "line 4 ") << "Esc left the page where it was";
  EXPECT_EQ(w[7].At(36, 14).attr, 0x30) << "the highlight that Esc left";
  EXPECT_EQ(r.viewer.state.topLine, 8);
  EXPECT_EQ(r.viewer.state.currentSection, 4);
  EXPECT_FALSE(r.viewer.state.escaped);
  EXPECT_EQ(r.screen.consoleColour, r.viewer.state.textColour);
}

TEST(SectionMenu, EscAtStartUpShowsTheFirstPage) {
  MenuReader r(Sections(3), 25, true, 120);
  r.viewer.state.topLine = 50;
  r.Run({Ext(scan::kEnd), kEscKey});
  EXPECT_TRUE(r.viewer.state.escaped);
  EXPECT_EQ(r.viewer.state.topLine, 1);
  EXPECT_EQ(r.viewer.state.currentSection, 3);
  EXPECT_EQ(r.Row(2).substr(0, 7), "line 1 ");
}

TEST(SectionMenu, EnterNearTheEndPutsTheStartOnTop) {
  FixtureOptions o = Named({"First", "Last"});
  o.sections[1].second = 100;
  MenuReader r(o, 25, true, 100);
  r.Run({Ext(scan::kDown), kEnterKey});
  EXPECT_EQ(r.viewer.state.topLine, 100);
  EXPECT_EQ(r.Row(2).substr(0, 9), "line 100 ");
  EXPECT_EQ(r.Row(3), std::string(80, ' '));
}

TEST(SectionMenu, NoMenuForOneSectionOrNone) {
  for (int n : {0, 1}) {
    MenuReader r(Sections(n), 25, true, 50);
    r.Run({Ch('m')});
    ASSERT_EQ(r.snooper.waits.size(), 2u);
    EXPECT_EQ(r.snooper.waits[0].Text(1, 2, 7), "line 1 ") << n;
    EXPECT_TRUE(r.snooper.waits[1].cells == r.snooper.waits[0].cells) << n << ": M does nothing";
  }
}

TEST(SectionMenu, Colours) {
  struct Case {
    const char* what;
    bool colour;
    uint8_t menuColours;
    uint8_t screen, selection, header;
    uint8_t storedAfter;
  };
  const Case cases[] = {
      {"set 1", true, 1, 0x1F, 0x30, 0x1E, 1},
      {"set 2", true, 2, 0x07, 0x30, 0x0E, 2},
      {"set 3", true, 3, 0x4F, 0x70, 0x4E, 3},
      {"0 is taken as 1", true, 0, 0x1F, 0x30, 0x1E, 1},
      {"above 3 is taken as 1", true, 9, 0x1F, 0x30, 0x1E, 1},
      {"monochrome, whatever the set", false, 3, 0x0F, 0x70, 0x0E, 3},
      {"monochrome with set 2", false, 2, 0x0F, 0x70, 0x0E, 2},
  };
  for (const Case& c : cases) {
    FixtureOptions o = Sections(4);
    MenuReader r(o, 25, c.colour);
    ManuscriptHeader& h = r.manuscript.header;
    h.menuColours = c.menuColours;
    h.menuHeaderCount = 3;
    h.menuHeaderLines[0].Set("Title");
    h.menuHeaderLines[1].Set("Second line");
    h.menuHeaderLines[2].Set("Third");
    r.Run({Ext(scan::kDown), kEscKey});
    const KeyWait& w = r.Opened();
    EXPECT_EQ(h.menuColours, c.storedAfter) << c.what;
    EXPECT_EQ(w.At(40, 10).attr, c.screen) << c.what << ": a blank cell";
    EXPECT_EQ(w.At(1, 10).attr, c.screen) << c.what << ": the frame";
    EXPECT_EQ(w.Code(1, 10), 179) << c.what;
    EXPECT_EQ(w.At(36, 11).attr, c.selection) << c.what << ": the highlighted entry";
    EXPECT_EQ(w.At(36, 12).attr, c.screen) << c.what << ": another entry";
    EXPECT_EQ(w.At(18, 24).attr, c.screen) << c.what << ": the prompt";
    // Header lines centred on rows 1 to 3, the first over the frame.
    EXPECT_EQ(w.Row(1).substr(36, 7), "\xC4Title\xC4") << c.what;
    EXPECT_EQ(w.At(38, 1).attr, c.header) << c.what;
    EXPECT_EQ(w.Row(2).substr(33, 13), " Second line ") << c.what;
    EXPECT_EQ(w.Row(3).substr(36, 7), " Third ") << c.what;
    EXPECT_EQ(w.Code(1, 1), 218) << c.what;
    EXPECT_EQ(w.Code(80, 25), 217) << c.what;
    EXPECT_EQ(r.screen.consoleColour, r.viewer.state.textColour) << c.what;
    EXPECT_FALSE(CursorVisible(r.screen)) << c.what;
  }
}

// On 24 rows the entries stand one row higher, so the last row of 55 or 56
// entries is not the prompt's row; on taller screens they move down to the
// middle while the frame and the prompt keep to the edges.
TEST(SectionMenu, OtherHeights) {
  struct Case {
    int rows, n;
    int firstRow;  // of entry 1
  };
  const Case cases[] = {
      {24, 56, 4}, {24, 55, 4}, {24, 2, 11}, {24, 31, 8}, {25, 56, 5},
      {26, 56, 5}, {27, 56, 6}, {43, 56, 14}, {50, 56, 17}, {50, 2, 24},
  };
  for (const Case& c : cases) {
    MenuReader r(Sections(c.n), c.rows);
    // Walk down the first column and back, so every entry of it is drawn
    // again over and over.
    const int height = c.n >= 31 ? (c.n + 2) / 3 : c.n <= 15 ? c.n : (c.n + 1) / 2;
    std::vector<Key> keys(height - 1, Ext(scan::kDown));
    keys.push_back(kEscKey);
    r.Run(keys);
    const std::string what = std::to_string(c.n) + " sections on " + std::to_string(c.rows) + " rows";
    const KeyWait& last = r.snooper.waits.at(height - 1);
    const size_t at = last.Row(c.firstRow).find("S01");
    ASSERT_NE(at, std::string::npos) << what;
    EXPECT_EQ(last.Row(c.firstRow - 1).find('S'), std::string::npos) << what;
    const int lastRow = c.firstRow + height - 1;
    EXPECT_EQ(last.At(static_cast<int>(at) + 1, lastRow).attr, 0x30)
        << what << ": the highlight on the column's last";
    EXPECT_LT(lastRow, c.rows - 1) << what;
    EXPECT_EQ(last.Text(1, c.rows - 1, 49), "\xB3" + std::string(16, ' ') + std::string(kPrompt)) << what;
    EXPECT_EQ(last.Code(1, c.rows), 192) << what << ": the frame on the last row";
    EXPECT_EQ(last.Code(80, c.rows), 217) << what;
    EXPECT_EQ(last.cursorRow, c.rows - 1) << what;
  }
}

// Whatever the sections and the height, every entry lies inside the frame,
// below the header lines and above the prompt row.
TEST(SectionMenu, EntriesStayInsideTheScreen) {
  for (int n = 2; n <= kMaxSections; ++n) {
    for (int width : {0, 1, 21, 22, 23, 39, 40}) {
      Harness h(MakeManuscript(NumberedLines(3), Sections(n, width)));
      PadSectionNames(h.viewer);
      for (int rows = 24; rows <= 80; ++rows) {
        h.viewer.state.screenRows = static_cast<uint8_t>(rows);
        const MenuLayout layout = LayOutSectionMenu(h.viewer);
        const int w = h.viewer.state.sectionNameWidth;
        for (int k = 1; k <= n; ++k) {
          const ScreenPlace p = MenuEntryPlace(layout, k);
          ASSERT_GE(p.row, 1 + kMaxMenuHeaderLines) << n << " " << width << " " << rows << " " << k;
          ASSERT_LE(p.row, rows - 2) << n << " " << width << " " << rows << " " << k;
          ASSERT_GE(p.column, 1) << n << " " << width << " " << rows << " " << k;
          ASSERT_LE(p.column + w - 1, kColumns) << n << " " << width << " " << rows << " " << k;
        }
      }
    }
  }
}

// The whole menu drawn again from its state gives what the reader saw.
TEST(SectionMenu, DrawingAgainFromTheState) {
  MenuReader r(Named({"Apple", "Axe", "Banana", "Cherry"}), 30);
  r.manuscript.header.menuHeaderCount = 1;
  r.manuscript.header.menuHeaderLines[0].Set("Fruit");
  r.Run({Ch('a'), Ch('x'), Ext(scan::kDown), kEscKey});
  const KeyWait& seen = r.snooper.waits.at(3);
  Screen again = r.screen;
  Viewer viewer = r.viewer;
  viewer.screen = &again;
  viewer.state.currentSection = 3;
  SectionMenuState menu;
  menu.colours = ChooseMenuColours(viewer);
  menu.layout = LayOutSectionMenu(viewer);
  menu.typedPrefix = "ax";
  DrawSectionMenu(viewer, menu);
  EXPECT_TRUE(GridCells(again) == seen.cells);
  EXPECT_EQ(again.cursorColumn, seen.cursorColumn);
  EXPECT_EQ(again.cursorRow, seen.cursorRow);
  EXPECT_TRUE(CursorVisible(again));
}

}  // namespace
}  // namespace quire
