// Boxes, frames, centred texts, saved regions and the window stack.
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "screen/window.h"
#include "support/blank_screen.h"

namespace quire {
namespace {

// Every cell different, so a cell put back in the wrong place shows.
Screen Patterned(int rows = 25) {
  Screen s = Blank(rows);
  std::vector<Cell> cells(static_cast<size_t>(s.rows) * kColumns);
  // Characters run from 33 to 122, so no cell starts as a space or a line-drawing code (179 and
  // up), and a cleared or framed cell can't pass for an untouched one. Characters repeat every 90
  // cells and attributes every 256, so a pair recurs only after 11520 cells, far beyond the 2000
  // of 25 rows.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{static_cast<uint8_t>(33 + i % 90), static_cast<uint8_t>(i * 7 % 256)};
  SetGridCells(s, cells);
  return s;
}

// The code page 437 code of a cell's character.
uint8_t Ch(const Screen& s, int column, int row) { return static_cast<uint8_t>(CellCode(CellAt(s, column, row)->ch)); }
// The pointer from CellAt is used unchecked here and in Ch, so both need a column and row inside
// the grid, counted from 1.
uint8_t Attr(const Screen& s, int column, int row) { return CellAt(s, column, row)->attr; }

TEST(DrawBox, WholeScreenInSingleLines) {
  Screen s = Patterned();
  const Screen before = s;
  DrawBox(s, 1, 1, 80, 25, 15, 1, kSingleBox);
  EXPECT_EQ(Ch(s, 1, 1), 218);
  EXPECT_EQ(Ch(s, 80, 1), 191);
  EXPECT_EQ(Ch(s, 1, 25), 192);
  EXPECT_EQ(Ch(s, 80, 25), 217);
  // The corners were checked above, so the edges run from 2 to 79. ASSERT stops at the first bad
  // cell instead of printing one failure for each.
  for (int c = 2; c <= 79; ++c) {
    ASSERT_EQ(Ch(s, c, 1), 196) << c;
    ASSERT_EQ(Ch(s, c, 25), 196) << c;
  }
  for (int r = 2; r <= 24; ++r) {
    ASSERT_EQ(Ch(s, 1, r), 179) << r;
    ASSERT_EQ(Ch(s, 80, r), 179) << r;
    // The attribute holds the background in the high four bits and the foreground in the low four:
    // 15 on 1 gives 0x1F.
    ASSERT_EQ(Attr(s, 80, r), 0x1F) << r;
    for (int c = 2; c <= 79; ++c) ASSERT_EQ(*CellAt(s, c, r), *CellAt(before, c, r)) << c << "," << r;
  }
}

TEST(DrawBox, StylesTable) {
  struct Case {
    BoxStyle style;
    BoxChars chars;
  };
  // Styles 0 to 4 have their own sets of characters. Styles 65 and 0x142 draw all six parts with
  // the character of their code: 0x142 has the low byte 0x42, which is 'B'.
  const Case cases[] = {
      {0, {32, 32, 32, 32, 32, 32}},
      {1, {218, 191, 192, 217, 196, 179}},
      {2, {201, 187, 200, 188, 205, 186}},
      {3, {214, 183, 211, 189, 196, 186}},
      {4, {213, 184, 212, 190, 205, 179}},
      {65, {'A', 'A', 'A', 'A', 'A', 'A'}},
      {0x142, {'B', 'B', 'B', 'B', 'B', 'B'}},  // the low byte counts
  };
  for (const Case& c : cases) {
    Screen s = Patterned();
    // Columns 3 to 7 and rows 4 to 6 leave a single row inside, so (5, 5) is an inner cell and (8,
    // 4) lies just past the right edge.
    DrawBox(s, 3, 4, 7, 6, 14, 0, c.style);
    EXPECT_EQ(Ch(s, 3, 4), c.chars.topLeft) << c.style;
    EXPECT_EQ(Ch(s, 7, 4), c.chars.topRight) << c.style;
    EXPECT_EQ(Ch(s, 3, 6), c.chars.bottomLeft) << c.style;
    EXPECT_EQ(Ch(s, 7, 6), c.chars.bottomRight) << c.style;
    EXPECT_EQ(Ch(s, 5, 4), c.chars.horizontal) << c.style;
    EXPECT_EQ(Ch(s, 5, 6), c.chars.horizontal) << c.style;
    EXPECT_EQ(Ch(s, 3, 5), c.chars.vertical) << c.style;
    EXPECT_EQ(Ch(s, 7, 5), c.chars.vertical) << c.style;
    EXPECT_EQ(Attr(s, 7, 6), 0x0E) << c.style;
    EXPECT_EQ(*CellAt(s, 5, 5), *CellAt(Patterned(), 5, 5)) << "inside untouched";
    EXPECT_EQ(*CellAt(s, 8, 4), *CellAt(Patterned(), 8, 4)) << "outside untouched";
  }
}

TEST(DrawFrame, SidesOneColumnInside) {
  Screen s = Patterned();
  // Only the sides move in: columns 8 and 72 stay blank in the frame's colours and the lines stand
  // at 9 and 71, while the top and bottom lines keep rows 6 and 20.
  DrawFrame(s, 8, 6, 72, 20, 15, 1, kSingleBox);
  for (int r = 6; r <= 20; ++r) {
    EXPECT_EQ(*CellAt(s, 8, r), (Cell{' ', 0x1F})) << r;
    EXPECT_EQ(*CellAt(s, 72, r), (Cell{' ', 0x1F})) << r;
  }
  EXPECT_EQ(Ch(s, 9, 6), 218);
  EXPECT_EQ(Ch(s, 71, 6), 191);
  EXPECT_EQ(Ch(s, 9, 20), 192);
  EXPECT_EQ(Ch(s, 71, 20), 217);
  EXPECT_EQ(Ch(s, 9, 12), 179);
  EXPECT_EQ(*CellAt(s, 40, 12), (Cell{' ', 0x1F})) << "the inside is cleared";
  EXPECT_EQ(*CellAt(s, 7, 12), *CellAt(Patterned(), 7, 12));
  EXPECT_EQ(*CellAt(s, 40, 21), *CellAt(Patterned(), 40, 21));
}

TEST(ClearArea, RightEdgeBeyond80IsTakenAs80) {
  Screen s = Patterned();
  // Cells lie row after row, so an uncut run to column 90 would spill into columns 1 to 10 of row
  // 2; hence the check of (1, 2).
  ClearArea(s, 70, 1, 90, 1, 7, 0);
  for (int c = 70; c <= 80; ++c) EXPECT_EQ(*CellAt(s, c, 1), (Cell{' ', 0x07})) << c;
  EXPECT_EQ(*CellAt(s, 69, 1), *CellAt(Patterned(), 69, 1));
  EXPECT_EQ(*CellAt(s, 1, 2), *CellAt(Patterned(), 1, 2)) << "no run onto the next row";
}

TEST(WriteCentred, StartColumns) {
  struct Case {
    int left, right, length, start;
  };
  // The start is left + (width - length) / 2, rounded down: 31 characters in 1..80 leave 49
  // columns, so 1 + 24 = 25. A text of 81 is too long to centre and starts at the left edge.
  const Case cases[] = {
      {1, 80, 30, 26}, {1, 80, 31, 25}, {1, 80, 80, 1}, {1, 80, 81, 1},
      {10, 70, 61, 10}, {10, 70, 60, 10}, {10, 70, 1, 40}, {1, 80, 0, 41},
  };
  for (const Case& c : cases) {
    Screen s = Blank();
    const std::string text(static_cast<size_t>(c.length), 'x');
    WriteCentred(s, c.left, c.right, 3, 14, 0, text);
    int first = 0, count = 0;
    for (int col = 1; col <= 80; ++col) {
      if (Ch(s, col, 3) == 'x') {
        // Columns count from 1, so 0 can mean that no 'x' has been found yet.
        if (first == 0) first = col;
        ++count;
        EXPECT_EQ(Attr(s, col, 3), 0x0E);
      }
    }
    // An empty text draws nothing and first stays 0, so its start of 41 is not compared.
    if (c.length > 0) {
      EXPECT_EQ(first, c.start) << c.length << " in " << c.left << ".." << c.right;
    }
    EXPECT_EQ(count, std::min(c.length, 80)) << "cut to 80";
    EXPECT_EQ(Ch(s, 1, 4), ' ') << "nothing runs onto the next row";
  }
}

TEST(SaveRegion, RowByRowAndBackExactly) {
  Screen s = Patterned();
  const Screen before = s;
  // Both edges are included: 5 columns by 4 rows make 20 cells. Cell (c, r) is at (r - 3) * 5 + (c
  // - 5), which puts (5, 4) at index 5 and (9, 6) at 19.
  std::vector<Cell> buffer(RegionSize(5, 3, 9, 6));
  ASSERT_EQ(buffer.size(), 20u);
  SaveRegion(s, 5, 3, 9, 6, buffer);
  EXPECT_EQ(buffer[0], *CellAt(s, 5, 3));
  EXPECT_EQ(buffer[4], *CellAt(s, 9, 3));
  EXPECT_EQ(buffer[5], *CellAt(s, 5, 4));
  EXPECT_EQ(buffer[19], *CellAt(s, 9, 6));
  // Overwriting the whole screen shows both that the region returns and that RestoreRegion writes
  // nothing outside it.
  FillArea(s, 1, 1, 80, 25, 0, 4, '#');
  RestoreRegion(s, 5, 3, 9, 6, buffer);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inside = c >= 5 && c <= 9 && r >= 3 && r <= 6;
      const Cell expected = inside ? *CellAt(before, c, r) : Cell{'#', 0x40};
      ASSERT_EQ(*CellAt(s, c, r), expected) << c << "," << r;
    }
  }
  EXPECT_EQ(ReadCell(before, 7, 4), *CellAt(before, 7, 4));
  EXPECT_EQ(ReadCellChar(before, 7, 4), CellAt(before, 7, 4)->ch);
  EXPECT_EQ(ReadCell(before, 81, 4), Cell{}) << "outside the grid reads as a blank";
}

// What closing a window must restore: every cell, and the cursor's place and shape. The window
// count is not part of it, so tests check that separately.
struct Snapshot {
  std::vector<Cell> cells;
  CursorState cursor;
  bool operator==(const Snapshot& o) const {
    return cells == o.cells && cursor.column == o.cursor.column && cursor.row == o.cursor.row &&
           cursor.firstLine == o.cursor.firstLine && cursor.lastLine == o.cursor.lastLine;
  }
};
Snapshot Take(const Screen& s) { return {GridCells(s), GetCursor(s)}; }

TEST(OpenWindow, CloseGivesBackCellsAndCursor) {
  Screen s = Patterned();
  SetCursorPos(s, 33, 17);
  SetCursorShape(s, 3, 11);
  const Snapshot before = Take(s);
  ASSERT_TRUE(OpenWindow(s, 8, 6, 72, 20, 15, 1, kSingleBox));
  EXPECT_EQ(Ch(s, 9, 6), 218);
  EXPECT_EQ(*CellAt(s, 8, 10), (Cell{' ', 0x1F}));
  // The cursor is moved and hidden while the window is open, so the comparison below passes only
  // if CloseWindow restores it.
  SetCursorPos(s, 1, 1);
  HideCursor(s);
  CloseWindow(s);
  EXPECT_TRUE(Take(s) == before);
  EXPECT_EQ(s.windowCount, 0);
  CloseWindow(s);  // none open: nothing happens
  EXPECT_TRUE(Take(s) == before);
}

// Ten windows, each over the last, come off in reverse order; an eleventh
// is refused without touching the stack or the screen.
TEST(OpenWindow, TenNestedAndAnEleventh) {
  Screen s = Patterned();
  std::vector<Snapshot> seen;
  for (int i = 0; i < kMaxWindows; ++i) {
    SetCursorPos(s, 10 + i, 2 + i);
    // Each level gets its own cursor place and shape, so restoring the wrong level's cursor fails.
    // The lines stay within four bits: the last pair is 9 and 6.
    SetCursorShape(s, static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i));
    // Taken before the window opens, so seen[i] is what closing window i must bring back.
    seen.push_back(Take(s));
    ASSERT_TRUE(OpenWindow(s, 2 + 3 * i, 1 + i, 40 + 3 * i, 12 + i, 15, static_cast<uint8_t>(i),
                           i % 2 ? kSingleBox + kShadowed : kDoubleBox));
  }
  const Snapshot full = Take(s);
  EXPECT_FALSE(OpenWindow(s, 1, 1, 80, 25, 15, 4, kSingleBox));
  EXPECT_TRUE(Take(s) == full) << "the eleventh draws nothing";
  // A refused open still has to be paired with a close. This one is used up by the refusal, and
  // all ten windows remain for the loop below.
  CloseWindow(s);
  EXPECT_TRUE(Take(s) == full) << "and its close gives nothing back";
  for (int i = kMaxWindows - 1; i >= 0; --i) {
    CloseWindow(s);
    ASSERT_TRUE(Take(s) == seen[static_cast<size_t>(i)]) << "window " << i + 1;
  }
  EXPECT_EQ(s.windowCount, 0);
}

TEST(OpenWindow, ShadowLeftAndBelow) {
  Screen s = Patterned();
  const Screen before = s;
  // The box covers columns 10 to 30 and rows 5 to 10. Its shadow is column 9 from row 6 to 11 and
  // row 11 from column 9 to 29; those cells keep their characters and change only colour.
  ASSERT_TRUE(OpenWindow(s, 10, 5, 30, 10, 15, 1, kSingleBox + kShadowed));
  EXPECT_EQ(Ch(s, 11, 5), 218) << "the frame is the style less five";
  const uint8_t shadow = MakeAttr(3, 0);
  for (int r = 6; r <= 11; ++r) {
    EXPECT_EQ(*CellAt(s, 9, r), (Cell{CellAt(before, 9, r)->ch, shadow})) << r;
  }
  for (int c = 10; c <= 29; ++c) {
    EXPECT_EQ(*CellAt(s, c, 11), (Cell{CellAt(before, c, 11)->ch, shadow})) << c;
  }
  // These three cells border the shadow: above its top, right of its end and left of its column.
  EXPECT_EQ(*CellAt(s, 9, 5), *CellAt(before, 9, 5));
  EXPECT_EQ(*CellAt(s, 30, 11), *CellAt(before, 30, 11));
  EXPECT_EQ(*CellAt(s, 8, 8), *CellAt(before, 8, 8));
  CloseWindow(s);
  EXPECT_EQ(GridCells(s), GridCells(before)) << "the shadow's cells come back too";
}

// At column 1 there is no room for a shadow: the box is drawn without one.
TEST(OpenWindow, ShadowStyleAtColumnOne) {
  Screen s = Patterned();
  const Screen before = s;
  ASSERT_TRUE(OpenWindow(s, 1, 5, 30, 10, 15, 1, kDoubleBox + kShadowed));
  EXPECT_EQ(Ch(s, 2, 5), 201);
  // Row 11 would hold the shadow's lower part, so an unchanged cell there shows that it is dropped
  // as well as the side.
  EXPECT_EQ(*CellAt(s, 5, 11), *CellAt(before, 5, 11));
  CloseWindow(s);
  EXPECT_EQ(GridCells(s), GridCells(before));
}

// A shadow below the last row stores nothing outside the grid and closes cleanly.
TEST(OpenWindow, ShadowPastTheLastRow) {
  Screen s = Patterned(25);
  const Screen before = s;
  ASSERT_TRUE(OpenWindow(s, 10, 20, 30, 25, 15, 1, kSingleBox + kShadowed));
  // The box ends on row 25, so its shadow would fall on row 26. The saved cells still number 2000,
  // with no room taken for that row.
  EXPECT_EQ(s.slotCells.size(), 25u * 80);
  CloseWindow(s);
  EXPECT_EQ(GridCells(s), GridCells(before));
}

TEST(GetCursor, ShapeLinesAreFourBits) {
  Screen s = Blank();
  // Only the low four bits count: 0x1E becomes 14 and 0xF3 becomes 3, even though the first line
  // is then below the last.
  SetCursorShape(s, 0x1E, 0xF3);
  const CursorState c = GetCursor(s);
  EXPECT_EQ(c.firstLine, 14);
  EXPECT_EQ(c.lastLine, 3);
  SetCursorPos(s, 81, 3);  // outside: ignored
  EXPECT_EQ(GetCursor(s).column, 1);
  SetCursorPos(s, 80, 25);
  EXPECT_EQ(GetCursor(s).column, 80);
  EXPECT_EQ(GetCursor(s).row, 25);
}

}  // namespace
}  // namespace quire
