// Console output: text written at the cursor in consoleColour, the cursor
// itself, clearing the screen and scrolling a band of rows.
#include <algorithm>

#include "screen/screen.h"

namespace quire {

void MoveCursor(Screen& screen, int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > screen.rows) return;
  screen.cursorColumn = static_cast<uint8_t>(column);
  screen.cursorRow = static_cast<uint8_t>(row);
}

uint8_t CursorColumn(const Screen& screen) { return screen.cursorColumn; }

uint8_t CursorRow(const Screen& screen) { return screen.cursorRow; }

static void BlankRow(Screen& screen, int row, uint8_t attr) {
  Cell* first = CellAt(screen, 1, row);
  if (first == nullptr) return;
  for (int i = 0; i < kColumns; ++i) first[i] = Cell{' ', attr};
  MarkRowChanged(screen, row);
}

void ScrollBand(Screen& screen, int top, int bottom, bool up) {
  if (top < 1) top = 1;
  if (bottom > screen.rows) bottom = screen.rows;
  if (top > bottom) return;
  // The rows' slots move, and their stamps with them; the cells stay where
  // they are. The row that falls out gives its slot to the freed row.
  const long bandRows = bottom - top;
  const auto slots = screen.rowSlots.begin() + (top - 1);
  const auto stamps = screen.rowStamps.begin() + (top - 1);
  if (up) {
    std::rotate(slots, slots + 1, slots + bandRows + 1);
    std::rotate(stamps, stamps + 1, stamps + bandRows + 1);
    BlankRow(screen, bottom, screen.consoleColour);
  } else {
    std::rotate(slots, slots + bandRows, slots + bandRows + 1);
    std::rotate(stamps, stamps + bandRows, stamps + bandRows + 1);
    BlankRow(screen, top, screen.consoleColour);
  }
}

// Moves the cursor to the next row, scrolling the whole screen at the last.
static void LineFeed(Screen& screen) {
  if (screen.cursorRow < screen.rows) {
    ++screen.cursorRow;
  } else {
    ScrollBand(screen, 1, screen.rows, true);
  }
}

void WriteConsole(Screen& screen, std::string_view text) {
  for (char c : text) {
    switch (static_cast<uint8_t>(c)) {
      case 7:
        SoundBell(screen);
        break;
      case 8:
        if (screen.cursorColumn > 1) --screen.cursorColumn;
        break;
      case 10:
        LineFeed(screen);
        break;
      case 13:
        screen.cursorColumn = 1;
        break;
      default:
        WriteAt(screen, screen.cursorColumn, screen.cursorRow, screen.consoleColour, std::string_view(&c, 1));
        if (screen.cursorColumn < kColumns) {
          ++screen.cursorColumn;
        } else {
          screen.cursorColumn = 1;
          LineFeed(screen);
        }
    }
  }
}

void ClearScreen(Screen& screen) {
  for (int row = 1; row <= screen.rows; ++row) BlankRow(screen, row, screen.consoleColour);
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
}

}  // namespace quire
