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
  MarkRowBlank(screen, row, attr);
}

// Moves the items of [first, last) one place towards first (up) or towards
// last; the one that falls out at that end comes in at the other.
template <typename T>
static void RotateByOne(T* first, T* last, bool up) {
  if (up) {
    const T out = *first;
    std::copy(first + 1, last, first);
    last[-1] = out;
  } else {
    const T out = last[-1];
    std::copy_backward(first, last - 1, last);
    *first = out;
  }
}

void ScrollBand(Screen& screen, int top, int bottom, bool up) {
  if (top < 1) top = 1;
  if (bottom > screen.rows) bottom = screen.rows;
  if (top > bottom) return;
  // The rows' slots move, and their stamps with them; the cells stay where
  // they are. The row that falls out gives its slot to the freed row.
  const size_t first = static_cast<size_t>(top - 1), end = static_cast<size_t>(bottom);
  RotateByOne(&screen.rowSlots[first], &screen.rowSlots[0] + end, up);
  RotateByOne(&screen.rowStamps[first], &screen.rowStamps[0] + end, up);
  BlankRow(screen, up ? bottom : top, screen.consoleColour);
}

void RotateBand(Screen& screen, int top, int bottom, int count, bool up) {
  if (top < 1) top = 1;
  if (bottom > screen.rows) bottom = screen.rows;
  if (top > bottom) return;
  const long first = top - 1, end = bottom, size = end - first;
  const long by = ((up ? count : -count) % size + size) % size;
  std::rotate(screen.rowSlots.begin() + first, screen.rowSlots.begin() + first + by, screen.rowSlots.begin() + end);
  std::rotate(screen.rowStamps.begin() + first, screen.rowStamps.begin() + first + by, screen.rowStamps.begin() + end);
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
