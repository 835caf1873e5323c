// The info box: where its frame and lines stand, its colours, and that
// every cell, the cursor and its shape come back when a key closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/commands.h"
#include "menu/info_box.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "support/harness.h"
#include "support/snooper.h"
#include "viewer/bars.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

// Gives the box its content while the page underneath holds numbered lines, so a test can tell the
// box's cells from the page's by their text.
Manuscript WithInfo(const std::vector<std::string>& infoLines, int lines = 100) {
  FixtureOptions o;
  o.infoLines = infoLines;
  return MakeManuscript(NumberedLines(lines), o);
}

// Every cell different, so a cell given back in the wrong place shows.
void Pattern(Screen& s) {
  std::vector<Cell> cells(static_cast<size_t>(s.rows) * kColumns);
  // Codes repeat after 90 cells and attributes after 256, since 7 and 256 share no factor. The
  // pair therefore repeats only after 11520 cells, far more than the 2000 of a 25-row screen.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{static_cast<uint8_t>(33 + i % 90), static_cast<uint8_t>(i * 7 % 256)};
  SetGridCells(s, cells);
}

// The box closes before ShowInfoBox returns, so its cells are read from the snapshot the Snooper
// took while the box waited for its key. The frame takes columns 9 to 71 and rows 6 to 20, with a
// blank column on each side.
TEST(InfoBox, FrameAndLinesOnA25RowScreen) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Screen columns counted from 1. For the lines that have text they fit 10 + (61 - length) div
    // 2: "Info" has 57 spare cells, 28 of them to its left, so it starts at 38. The 0 of an empty
    // line is never read.
    std::vector<int> startColumns;  // of each line
  };
  std::vector<std::string> ten;
  std::vector<int> tenStarts;
  for (int i = 1; i <= 10; ++i) {
    ten.push_back("Line " + std::to_string(i));
    tenStarts.push_back(37);
  }
  const Case cases[] = {
      {"no lines: the frame alone", {}, {}},
      {"one short line", {"Info"}, {38}},
      {"ten lines, the last on row 17", ten, tenStarts},
      {"a line of 40 characters: columns 20..59", {std::string(40, 'x')}, {20}},
      {"a line of 58 characters starts at 11", {std::string(58, 'y')}, {11}},
      {"an odd spare column falls to the right", {"abc"}, {39}},
      {"an empty line between two", {"one", "", "three"}, {39, 0, 38}},
  };
  for (const Case& c : cases) {
    Harness h(WithInfo(c.lines));
    StartViewer(h.viewer, {});
    Snooper snooper;
    Snoop(h.screen, snooper);
    // Queued before the call, because ShowInfoBox itself reads the key that closes it.
    PushKeys(h.headless, "x");
    ShowInfoBox(h.viewer);
    ASSERT_EQ(snooper.waits.size(), 1u) << c.what;
    const KeyWait& w = snooper.waits[0];
    for (int row = 6; row <= 20; ++row) {
      EXPECT_EQ(w.Code(8, row), ' ') << c.what << ": column 8 is blank, row " << row;
      EXPECT_EQ(w.Code(72, row), ' ') << c.what << ": column 72 is blank, row " << row;
      for (int column = 8; column <= 72; ++column) {
        ASSERT_EQ(w.At(column, row).attr, 0x1F) << c.what << " at " << column << "," << row;
      }
    }
    // The PC set's corners and horizontal line: 1 + 61 + 1 cells, columns 9 to 71.
    EXPECT_EQ(w.Text(9, 6, 63), "\xDA" + std::string(61, '\xC4') + "\xBF") << c.what;
    EXPECT_EQ(w.Text(9, 20, 63), "\xC0" + std::string(61, '\xC4') + "\xD9") << c.what;
    for (int row = 7; row <= 19; ++row) {
      EXPECT_EQ(w.Code(9, row), 179) << c.what << " row " << row;
      EXPECT_EQ(w.Code(71, row), 179) << c.what << " row " << row;
      // On row 7 this wraps round to a huge index, so that row, like those after the last line, is
      // expected blank.
      const size_t i = static_cast<size_t>(row - 8);
      std::string expected(61, ' ');
      if (row >= 8 && i < c.lines.size() && !c.lines[i].empty()) {
        // The string stands for columns 10 to 70, hence the 10 taken off: column 38 is index 28.
        expected.replace(static_cast<size_t>(c.startColumns[i] - 10), c.lines[i].size(), c.lines[i]);
      }
      EXPECT_EQ(w.Text(10, row, 61), expected) << c.what << " row " << row;
    }
    // Outside the box the page is untouched.
    EXPECT_EQ(w.Text(1, 2, 7), "line 1 ") << c.what;
    EXPECT_EQ(w.At(73, 12).attr, 0x07) << c.what;
  }
}

TEST(InfoBox, EveryCoveredCellAndTheCursorComeBack) {
  struct Case {
    const char* what;
    Key key;
  };
  const Case cases[] = {
      {"a letter", {'x', false}},
      {"Enter", {kEnter, false}},
      {"Esc", {kEsc, false}},
      {"the down arrow", {scan::kDown, true}},
      {"F1", {59, true}},
  };
  for (const Case& c : cases) {
    Harness h(WithInfo({"Quire", std::string(58, 'z')}));
    StartViewer(h.viewer, {});
    // Only after StartViewer, which would otherwise draw the page over the pattern.
    Pattern(h.screen);
    MoveCursor(h.screen, 33, 14);
    SetCursorShape(h.screen, 2, 9);
    h.screen.consoleColour = 0x4E;
    // Copied once the cells, the cursor and its shape are all set, as the state the box has to
    // give back.
    const Screen before = h.screen;
    PushKey(h.headless, c.key);
    ShowInfoBox(h.viewer);
    EXPECT_TRUE(h.headless.keys.empty()) << c.what << ": one key is used up";
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(*CellAt(h.screen, column, row), *CellAt(before, column, row))
            << c.what << " at " << column << "," << row;
      }
    }
    EXPECT_EQ(CursorColumn(h.screen), 33) << c.what;
    EXPECT_EQ(CursorRow(h.screen), 14) << c.what;
    EXPECT_EQ(h.screen.cursorFirstLine, 2) << c.what;
    EXPECT_EQ(h.screen.cursorLastLine, 9) << c.what;
    EXPECT_EQ(h.screen.windowCount, 0) << c.what;
    // The console colour is the exception: it ends as the viewer's text colour, not as the 0x4E
    // set above.
    EXPECT_EQ(h.screen.consoleColour, h.viewer.state.textColour) << c.what;
  }
}

// The box's key does nothing else: an arrow that closes it leaves the page.
TEST(InfoBox, ArrowThatClosesItDoesNotMoveThePage) {
  Harness h(WithInfo({"About this text"}, 100));
  h.AddCommands(MenuCommands());
  StartViewer(h.viewer, {});
  // Set directly in the state, with no key to move the page, so the page and the bars are drawn by
  // hand.
  h.viewer.state.topLine = 10;
  DrawPage(h.viewer);
  ShowBars(h.viewer);
  PushKeys(h.headless, "i");
  PushExtended(h.headless, scan::kDown);
  PushExtended(h.headless, scan::kPgDn);
  PushKeys(h.headless, "q");
  Snooper snooper;
  Snoop(h.screen, snooper);
  KeyLoop(h.viewer);
  // One wait for each key: the page before "i", the open box, the page after the arrow, and the
  // page after PgDn.
  ASSERT_EQ(snooper.waits.size(), 4u);
  // 15 characters leave 46 spare cells, 23 of them on the left, so the line starts at column 33 of
  // the first text row.
  EXPECT_EQ(snooper.waits[1].Code(33, 8), 'A') << "the box was open for the arrow";
  EXPECT_TRUE(snooper.waits[2].cells == snooper.waits[0].cells)
      << "the arrow closed the box and moved nothing";
  // PgDn moves 22 lines, from 10 to 32. Had the arrow also moved the page, this would be 33.
  EXPECT_EQ(h.viewer.state.topLine, 32) << "the next key moves the page again";
}

// Colours on a monochrome display; places on other heights: the 25-row box
// moved by (rows - 25) div 2, rounded down.
TEST(InfoBox, MonochromeAndOtherHeights) {
  struct Case {
    int rows;
    bool colour;
    // The row of the upper frame line. With 24 rows, -1 div 2 has to round down to -1, which gives
    // 5; C++ division of ints would give 0 and leave the box at 6.
    int top;
    uint8_t attr;
  };
  const Case cases[] = {
      {25, false, 6, 0x07}, {24, true, 5, 0x1F}, {26, true, 6, 0x1F},
      {27, true, 7, 0x1F},  {43, true, 15, 0x1F}, {50, false, 18, 0x07},
  };
  for (const Case& c : cases) {
    Harness h(WithInfo({"one", "two"}), c.rows, c.colour);
    StartViewer(h.viewer, {});
    Snooper snooper;
    Snoop(h.screen, snooper);
    PushKeys(h.headless, " ");
    ShowInfoBox(h.viewer);
    ASSERT_EQ(snooper.waits.size(), 1u);
    const KeyWait& w = snooper.waits[0];
    EXPECT_EQ(w.Code(9, c.top), 218) << c.rows << " rows";
    EXPECT_EQ(w.Code(71, c.top + 14), 217) << c.rows << " rows";
    EXPECT_EQ(w.Text(39, c.top + 2, 3), "one") << c.rows << " rows";
    EXPECT_EQ(w.Text(39, c.top + 3, 3), "two") << c.rows << " rows";
    // The row between the frame and the first line is blank, so this is the colour of the box
    // itself.
    EXPECT_EQ(w.At(40, c.top + 1).attr, c.attr) << c.rows << " rows";
    EXPECT_NE(w.Code(9, c.top - 1), 179) << c.rows << " rows: nothing above the frame";
    EXPECT_NE(w.Code(9, c.top + 15), 179) << c.rows << " rows: nothing below the frame";
  }
}

// Drawing the box again from its record gives what showing it drew.
TEST(InfoBox, DrawingAgainGivesTheSameCells) {
  Harness h(WithInfo({"First", "", std::string(58, 'q')}), 30);
  StartViewer(h.viewer, {});
  Snooper snooper;
  Snoop(h.screen, snooper);
  PushKeys(h.headless, "x");
  ShowInfoBox(h.viewer);
  // Copied after the box has closed, so the copy holds the page alone and DrawTextBox has to
  // supply every cell of the box.
  Screen again = h.screen;
  DrawTextBox(again, InfoBox(h.viewer));
  ASSERT_EQ(snooper.waits.size(), 1u);
  EXPECT_EQ(snooper.waits[0].cells, GridCells(again));
}

}  // namespace
}  // namespace quire
