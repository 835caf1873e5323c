// Cell writing, display facts and the cursor of the text screen. Runs of
// cells follow the screen's memory order (row by row, 80 cells a row), so a
// run past column 80 goes on at column 1 of the next row; a cell outside the
// grid is never stored.
#include <algorithm>

#include "screen/screen.h"

namespace quire {

void StartScreen(Screen& screen, int rows, bool colour, bool egaOrBetter) {
  screen.rows = static_cast<uint8_t>(std::clamp(rows, 1, 255));
  screen.cells.assign(static_cast<size_t>(screen.rows) * kColumns, Cell{});
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
  screen.colourDisplay = colour;
  screen.egaOrBetter = colour && egaOrBetter;
  screen.brightBackgrounds = false;
  ShowCursor(screen);
}

// Offset of (column, row) in the cell grid; may lie outside it.
static long CellOffset(int column, int row) {
  return static_cast<long>(row - 1) * kColumns + (column - 1);
}

static bool InGrid(const Screen& screen, long offset) {
  return offset >= 0 && offset < static_cast<long>(screen.cells.size());
}

Cell* CellAt(Screen& screen, int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > screen.rows) return nullptr;
  return &screen.cells[CellOffset(column, row)];
}

const Cell* CellAt(const Screen& screen, int column, int row) {
  return CellAt(const_cast<Screen&>(screen), column, row);
}

void WriteAt(Screen& screen, int column, int row, uint8_t attr, std::string_view text) {
  long offset = CellOffset(column, row);
  for (char c : text) {
    if (InGrid(screen, offset)) screen.cells[offset] = Cell{static_cast<uint8_t>(c), attr};
    ++offset;
  }
}

void WriteChars(Screen& screen, int column, int row, std::string_view text) {
  long offset = CellOffset(column, row);
  for (char c : text) {
    if (InGrid(screen, offset)) screen.cells[offset].ch = static_cast<uint8_t>(c);
    ++offset;
  }
}

void ColourRun(Screen& screen, int column, int row, uint8_t attr, int count) {
  long offset = CellOffset(column, row);
  for (int i = 0; i < count; ++i, ++offset) {
    if (InGrid(screen, offset)) screen.cells[offset].attr = attr;
  }
}

void ColourArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg) {
  for (int row = top; row <= bottom; ++row) {
    ColourRun(screen, left, row, MakeAttr(fg, bg), right - left + 1);
  }
}

void FillArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
              uint8_t ch) {
  ColourArea(screen, left, top, right, bottom, fg, bg);
  std::string run = RepeatChar(right - left + 1, ch);
  for (int row = top; row <= bottom; ++row) WriteChars(screen, left, row, run);
}

std::string RepeatChar(int count, uint8_t ch) {
  if (count <= 0) return {};
  if (count > kColumns) count = 1;
  return std::string(static_cast<size_t>(count), static_cast<char>(ch));
}

std::string CharString(uint8_t ch, int count) {
  return std::string(static_cast<size_t>(std::clamp(count, 0, 255)), static_cast<char>(ch));
}

std::string_view Blanks(int count) {
  static const std::string blanks(255, ' ');
  return std::string_view(blanks).substr(0, static_cast<size_t>(std::clamp(count, 0, 255)));
}

bool IsColourDisplay(const Screen& screen) { return screen.colourDisplay; }

bool IsEgaOrBetter(const Screen& screen) { return screen.egaOrBetter; }

uint8_t GetVideoMode(const Screen& screen) { return screen.colourDisplay ? 3 : 7; }

void BlinkOff(Screen& screen, DisplayKind kind) {
  if (kind == DisplayKind::Colour || kind == DisplayKind::ColourEga) {
    screen.brightBackgrounds = true;
  }
}

void BlinkOn(Screen& screen, DisplayKind kind) {
  if (kind == DisplayKind::Colour || kind == DisplayKind::ColourEga) {
    screen.brightBackgrounds = false;
  }
}

void ShowCursor(Screen& screen) {
  if (screen.colourDisplay) {
    screen.cursorFirstLine = 6;
    screen.cursorLastLine = 7;
  } else {
    screen.cursorFirstLine = 12;
    screen.cursorLastLine = 13;
  }
}

void HideCursor(Screen& screen) {
  screen.cursorFirstLine = 14;
  screen.cursorLastLine = 0;
}

bool CursorVisible(const Screen& screen) {
  return screen.cursorFirstLine <= screen.cursorLastLine;
}

void SoundBell(Screen& screen) {
  if (screen.device.bell) screen.device.bell(screen.device.context);
}

void Pause(Screen& screen, int milliseconds) {
  if (screen.device.pause == nullptr) return;
  // A resize during the pause is drawn at once; the pause then goes on.
  while (milliseconds > 0) {
    milliseconds = screen.device.pause(screen.device.context, screen, milliseconds);
    FollowResize(screen);
  }
}

void PresentScreen(Screen& screen) {
  if (screen.device.present) screen.device.present(screen.device.context, screen);
}

void PushRedraw(Screen& screen, Redraw redraw) {
  if (screen.redrawCount < kMaxRedraws) screen.redraws[screen.redrawCount] = redraw;
  ++screen.redrawCount;
}

void PopRedraw(Screen& screen) {
  if (screen.redrawCount > 0) --screen.redrawCount;
}

void ResizeScreen(Screen& screen, int rows) {
  const uint8_t colour = screen.consoleColour;
  const uint8_t first = screen.cursorFirstLine, last = screen.cursorLastLine;
  screen.rows = static_cast<uint8_t>(std::clamp(rows, 1, 255));
  screen.cells.assign(static_cast<size_t>(screen.rows) * kColumns, Cell{});
  screen.cursorRow = std::min(screen.cursorRow, screen.rows);
  const int open = std::min(screen.redrawCount, kMaxRedraws);
  for (int i = 0; i < open; ++i) screen.redraws[i].draw(screen.redraws[i].context, screen);
  screen.consoleColour = colour;
  screen.cursorFirstLine = first;
  screen.cursorLastLine = last;
}

void FollowResize(Screen& screen) {
  int rows = 0;
  if (screen.device.takeResize && screen.device.takeResize(screen.device.context, rows)) {
    ResizeScreen(screen, rows);
  }
}

}  // namespace quire
