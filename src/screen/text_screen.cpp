// Cell writing, display facts and the cursor of the text screen. Runs of
// cells go row by row, 80 cells a row, so a run past column 80 goes on at
// column 1 of the next row; a cell outside the grid is never stored. Every
// cell is stored by StoreCell, which keeps the grid free of half wide
// characters.
#include <algorithm>
#include <array>

#include "screen/charset.h"
#include "screen/screen.h"

namespace quire {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::array<char32_t, 256> PcCellChars() {
  std::array<char32_t, 256> chars{};
  for (int code = 1; code < 256; ++code) chars[code] = Cp437ToUnicode(static_cast<uint8_t>(code));
  return chars;
}

const std::array<char32_t, 256> kPcCellChars = PcCellChars();

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// Stamps 1..256 are those of rows of blanks (BlankRowStamp); the others
// come from one counter.
constexpr uint64_t kBlankRowStamps = 256;

uint64_t NewStamp() {
  static uint64_t last = kBlankRowStamps;
  return ++last;
}

}  // namespace

void MarkRowChanged(Screen& screen, int row) {
  if (row >= 1 && row <= static_cast<int>(screen.rowStamps.size())) screen.rowStamps[row - 1] = NewStamp();
}

void MarkRowBlank(Screen& screen, int row, uint8_t attr) {
  if (row >= 1 && row <= static_cast<int>(screen.rowStamps.size())) screen.rowStamps[row - 1] = 1 + uint64_t{attr};
}

void MarkAllRowsChanged(Screen& screen) {
  screen.rowStamps.resize(screen.rows);
  for (uint64_t& stamp : screen.rowStamps) stamp = NewStamp();
}

// Gives the screen rows x 80 blank cells, each row in the slot of its own
// number and with a new stamp.
static void BlankGrid(Screen& screen, int rows) {
  screen.rows = static_cast<uint8_t>(std::clamp(rows, 1, 255));
  screen.slotCells.assign(static_cast<size_t>(screen.rows) * kColumns, Cell{});
  screen.rowSlots.resize(screen.rows);
  for (int r = 0; r < screen.rows; ++r) screen.rowSlots[static_cast<size_t>(r)] = static_cast<uint8_t>(r);
  MarkAllRowsChanged(screen);
}

std::vector<Cell> GridCells(const Screen& screen) {
  std::vector<Cell> cells;
  cells.reserve(static_cast<size_t>(screen.rows) * kColumns);
  for (int row = 1; row <= screen.rows; ++row) cells.insert(cells.end(), RowCells(screen, row), RowCells(screen, row) + kColumns);
  return cells;
}

void SetGridCells(Screen& screen, const std::vector<Cell>& cells) {
  for (int row = 1; row <= screen.rows; ++row) {
    const size_t first = static_cast<size_t>(row - 1) * kColumns;
    if (first >= cells.size()) break;
    std::copy(cells.begin() + static_cast<long>(first), cells.begin() + static_cast<long>(std::min(first + kColumns, cells.size())),
              RowCells(screen, row));
  }
  MarkAllRowsChanged(screen);
}

char32_t CellChar(uint8_t code) { return kPcCellChars[code]; }

int CellCode(char32_t ch) { return ch == 0 ? 0 : UnicodeToCp437(ch); }

void StartScreen(Screen& screen, int rows, bool colour, bool egaOrBetter) {
  BlankGrid(screen, rows);
  screen.cursorColumn = 1;
  screen.cursorRow = 1;
  screen.colourDisplay = colour;
  screen.egaOrBetter = colour && egaOrBetter;
  screen.brightBackgrounds = false;
  ShowCursor(screen);
}

// Offset of (column, row) in the grid read row by row; may lie outside it.
static long CellOffset(int column, int row) {
  return static_cast<long>(row - 1) * kColumns + (column - 1);
}

// The parts in the grid of a run of count cells from (column, row), row by
// row: each(the row's cells, its first column (0-based), its cells, the
// run's index of its first). Marks each such row changed, or where each
// says the row holds blanks in blankAttr only, blank.
template <typename Each>
static void ForRunInRows(Screen& screen, int column, int row, long count, Each each, uint8_t blankAttr = 0) {
  const long start = CellOffset(column, row);
  const long end = std::min(start + count, static_cast<long>(screen.rows) * kColumns);
  for (long offset = std::max(start, 0L); offset < end;) {
    const int r = static_cast<int>(offset / kColumns) + 1;
    const int c = static_cast<int>(offset % kColumns);
    const int n = static_cast<int>(std::min<long>(kColumns - c, end - offset));
    if (each(RowCells(screen, r), c, n, offset - start)) {
      MarkRowBlank(screen, r, blankAttr);
    } else {
      MarkRowChanged(screen, r);
    }
    offset += n;
  }
}

Cell* CellAt(Screen& screen, int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > screen.rows) return nullptr;
  return &RowCells(screen, row)[column - 1];
}

const Cell* CellAt(const Screen& screen, int column, int row) {
  return CellAt(const_cast<Screen&>(screen), column, row);
}

// Stores cell at column c (0-based) of a row's cells; where the cell there
// now is half of a wide character, its other half becomes a blank of its
// own attribute.
static void StoreCell(Cell* cells, int c, const Cell& cell) {
  Cell& here = cells[c];
  if (here.width != 1) {
    if (here.width == 0 && c > 0) cells[c - 1] = Cell{U' ', cells[c - 1].attr};
    if (here.width == 2 && c < kColumns - 1) cells[c + 1] = Cell{U' ', cells[c + 1].attr};
  }
  here = cell;
}

void PutCell(Screen& screen, int column, int row, const Cell& cell) {
  if (CellAt(screen, column, row) == nullptr) return;
  StoreCell(RowCells(screen, row), column - 1, cell);
  MarkRowChanged(screen, row);
}

void WriteAt(Screen& screen, int column, int row, uint8_t attr, std::string_view text) {
  ForRunInRows(screen, column, row, static_cast<long>(text.size()), [&](Cell* cells, int c, int n, long at) {
    for (int i = 0; i < n; ++i) StoreCell(cells, c + i, Cell{CellChar(static_cast<uint8_t>(text[static_cast<size_t>(at + i)])), attr});
    return n == kColumns && text.substr(static_cast<size_t>(at), kColumns) == Blanks(kColumns);
  }, attr);
}

void WriteChars(Screen& screen, int column, int row, std::string_view text) {
  ForRunInRows(screen, column, row, static_cast<long>(text.size()), [&](Cell* cells, int c, int n, long at) {
    for (int i = 0; i < n; ++i) {
      StoreCell(cells, c + i, Cell{CellChar(static_cast<uint8_t>(text[static_cast<size_t>(at + i)])), cells[c + i].attr});
    }
    return false;
  });
}

int WriteCharAt(Screen& screen, int column, int row, uint8_t attr, char32_t ch) {
  const int width = IsControl(ch) ? 1 : CharWidth(ch);
  Cell* const cells = CellAt(screen, column, row) != nullptr ? RowCells(screen, row) : nullptr;
  const bool inGrid = cells != nullptr;
  const int c = column - 1;
  if (width == 0 && column > 1) {
    AddMark(screen, column - 1, row, ch);
    return 0;
  }
  if (inGrid) MarkRowChanged(screen, row);
  if (width == 0) {
    if (inGrid) StoreCell(cells, c, Cell{U' ', attr, 1, {ch, 0}});
    return 1;
  }
  if (width == 2 && column < kColumns) {
    if (inGrid) {
      StoreCell(cells, c, Cell{ch, attr, 2});
      StoreCell(cells, c + 1, Cell{0, attr, 0});
    }
    return 2;
  }
  if (inGrid) StoreCell(cells, c, Cell{width == 2 ? U' ' : ch, attr});
  return 1;
}

void AddMark(Screen& screen, int column, int row, char32_t mark) {
  Cell* cell = CellAt(screen, column, row);
  if (cell != nullptr && cell->width == 0 && column > 1) --cell;
  if (cell == nullptr) return;
  MarkRowChanged(screen, row);
  for (char32_t& slot : cell->marks) {
    if (slot == 0) {
      slot = mark;
      return;
    }
  }
}

namespace {

// The characters a UTF-8 text shows, one by one: a byte that is no UTF-8 as
// U+FFFD, a control character of C1 as U+FFFD; a C0 control or DEL stays
// (ShownText writes it as '^' and its letter).
template <typename Each>
void ForEachShown(std::string_view text, Each each) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = DecodeWholeUtf8(text, pos);
    if (ch == kBadUtf8 || (ch >= 0x80 && ch < 0xA0)) ch = kReplacement;
    each(ch);
  }
}

}  // namespace

int WriteUtf8At(Screen& screen, int column, int row, uint8_t attr, std::string_view text, int last) {
  const int start = column;
  bool ended = false;
  ForEachShown(text, [&](char32_t ch) {
    if (ended) return;
    if (const char letter = ControlLetter(ch); letter != 0) {
      ended = column + 1 > last;
      if (ended && column <= last) WriteCharAt(screen, column++, row, attr, U' ');
      if (ended) return;
      WriteCharAt(screen, column++, row, attr, U'^');
      WriteCharAt(screen, column++, row, attr, static_cast<char32_t>(letter));
      return;
    }
    const int width = CharWidth(ch);
    if (width == 0 && column > start) {
      AddMark(screen, column - 1, row, ch);
    } else if (column + std::max(width, 1) - 1 > last) {
      if (column <= last) WriteCharAt(screen, column++, row, attr, U' ');
      ended = true;
    } else if (width == 0) {
      // A mark with no character before it in the text shows on a blank.
      WriteCharAt(screen, column, row, attr, U' ');
      AddMark(screen, column++, row, ch);
    } else {
      column += WriteCharAt(screen, column, row, attr, ch);
    }
  });
  return column;
}

int WrittenWidth(std::string_view text) {
  int width = 0;
  bool first = true;
  ForEachShown(text, [&](char32_t ch) {
    const int w = ControlLetter(ch) != 0 ? 2 : CharWidth(ch);
    width += w == 0 && first ? 1 : w;
    first = false;
  });
  return width;
}

void ColourRun(Screen& screen, int column, int row, uint8_t attr, int count) {
  ForRunInRows(screen, column, row, count, [&](Cell* cells, int c, int n, long) {
    for (int i = 0; i < n; ++i) cells[c + i].attr = attr;
    return false;
  });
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
  BlankGrid(screen, rows);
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
