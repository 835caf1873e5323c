// The text screen: a grid of 80 x rows character cells (a Unicode character
// and a PC attribute byte) that every drawing procedure writes into, the
// cursor, console output at the cursor, and the display facts. Columns
// 1..80 and rows 1..rows, 1-based. Knows nothing of terminals: a Device
// (device.h) presents the grid and supplies keys.
//
// Texts of the PC character set (std::string_view of code page 437 codes)
// are written through the PC table; Unicode texts with WriteCharAt and
// WriteUtf8At. A wide character owns two cells, the second a padding cell
// that the presenter skips; a write over either half of a wide character
// leaves a blank in the other, and a wide character with no room before
// column 80 is drawn as a blank. Every write keeps to that rule, so the
// grid never holds half a wide character.
//
// A row's 80 cells lie together (RowCells), but the rows lie in slots of
// the store in any order: a scroll moves the rows' slots, not their cells.
//
// Each row carries a stamp that every writer here renews when it stores into
// the row (a scroll moves the stamps with their rows), so that a presenter
// knows a row it showed before by its stamp alone, without its cells. A row
// that a writer leaves blank in one attribute as a whole takes that
// attribute's stamp instead. Code that stores into cells itself marks the
// rows it changed (MarkRowChanged).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "screen/device.h"

namespace quire {

inline constexpr int kColumns = 80;

inline constexpr int kCellMarks = 2;

// One character cell.
struct Cell {
  char32_t ch = U' ';                // the character; 0 in a padding cell
  uint8_t attr = 0x07;               // the PC attribute: background * 16 + foreground
  uint8_t width = 1;                 // 1; 2 a wide character, the next cell its padding; 0 a padding cell
  char32_t marks[kCellMarks] = {};   // combining marks on ch, 0 where there are fewer
  bool operator==(const Cell&) const = default;
};

// The character a cell holds for a code page 437 code: its glyph (code 0, a
// blank on the display, stays 0 and shows blank).
char32_t CellChar(uint8_t code);
// The code page 437 code that shows the cell character ch, or -1 when the
// set lacks it.
int CellCode(char32_t ch);

// Small display kind handed to BlinkOff and BlinkOn.
enum class DisplayKind : uint8_t { Monochrome = 1, Colour = 2, ColourEga = 3 };

// One saved rectangle and the cursor as they were when a window opened.
struct WindowRecord {
  std::vector<Cell> cells;
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t cursorColumn = 1, cursorRow = 1;
  uint8_t cursorFirstLine = 0, cursorLastLine = 0;
};

inline constexpr int kMaxWindows = 10;

// A procedure that draws one open part of the display whole again from its
// own state, on a grid of the screen's rows now: the viewer's page and bars,
// or a question, prompt, menu or box that waits for keys over them.
struct Redraw {
  void (*draw)(void* context, Screen& screen) = nullptr;
  void* context = nullptr;
};

inline constexpr int kMaxRedraws = 16;

// The screen-and-keyboard layer's one record.
struct Screen {
  uint8_t rows = 25;                 // screenRows
  std::vector<Cell> slotCells;       // rows * 80: 80 cells a slot (RowCells)
  std::vector<uint8_t> rowSlots;     // per row: the slot of slotCells that holds its cells
  std::vector<uint64_t> rowStamps;   // per row: equal stamps, equal cells (never 0)
  uint8_t cursorColumn = 1;          // 1-based
  uint8_t cursorRow = 1;
  uint8_t cursorFirstLine = 6;       // cursor shape; hidden when first > last
  uint8_t cursorLastLine = 7;
  uint8_t consoleColour = 0x07;      // attribute of text written at the cursor
  bool colourDisplay = true;         // false: monochrome display kind
  bool egaOrBetter = true;           // false: a display with 8 colours only
  bool brightBackgrounds = false;    // attribute bit 7: bright background, not blink
  bool extendedKey = false;          // set by every ReadKey
  Key lastKey;                       // the key ReadKey gave last
  bool keyUnread = false;            // UnreadKey: the next ReadKey gives lastKey again
  std::deque<Key> keysAhead;         // typed while AwaitEscOrInput waited, next first
  bool insertMode = true;            // input field mode, kept for the run
  WindowRecord windows[kMaxWindows]; // windowStack, most recent at windowCount - 1
  int windowCount = 0;
  Device device;                     // presents the grid, supplies keys
  Redraw redraws[kMaxRedraws];       // the open parts, bottom first
  int redrawCount = 0;
};

// Gives the screen rows x 80 blank cells in attribute 7 and the display facts.
void StartScreen(Screen& screen, int rows, bool colour, bool egaOrBetter);

// Gives row (1..rows) a new stamp: its cells may have changed. Stamps are
// unique in the process, so two screens never share one by chance.
void MarkRowChanged(Screen& screen, int row);
// The same for every row.
void MarkAllRowsChanged(Screen& screen);
// Gives row the stamp of a row of 80 blanks (U' ', no marks) in attr, which
// every such row has: the blank rows of a page then show as equal by their
// stamps wherever they stand.
void MarkRowBlank(Screen& screen, int row, uint8_t attr);

// The 80 cells of row (1..rows, unchecked), column 1 first.
inline Cell* RowCells(Screen& screen, int row) {
  return &screen.slotCells[static_cast<size_t>(screen.rowSlots[static_cast<size_t>(row - 1)]) * kColumns];
}
inline const Cell* RowCells(const Screen& screen, int row) {
  return &screen.slotCells[static_cast<size_t>(screen.rowSlots[static_cast<size_t>(row - 1)]) * kColumns];
}
// Every cell of the grid, row by row.
std::vector<Cell> GridCells(const Screen& screen);
// Stores cells (rows * 80 of them, row by row; fewer leave the rest) as they
// are, and renews every row's stamp.
void SetGridCells(Screen& screen, const std::vector<Cell>& cells);

// The cell at (column, row), or nullptr outside the grid.
Cell* CellAt(Screen& screen, int column, int row);
const Cell* CellAt(const Screen& screen, int column, int row);

// --- Direct cell writing: no cursor movement, no clipping at column 80 (a
// run goes on at column 1 of the next row), nothing stored outside the grid.

// Writes the characters of text (code page 437 codes) from (column, row),
// each with attr.
void WriteAt(Screen& screen, int column, int row, uint8_t attr, std::string_view text);
// Writes the characters of text (code page 437 codes) from (column, row);
// the cells keep their attributes.
void WriteChars(Screen& screen, int column, int row, std::string_view text);
// Writes the Unicode character ch at (column, row) in attr by its width
// (CharWidth): a wide character takes this cell and the next, and where
// column is 80 it is drawn as a blank; a character of width 0 joins the
// cell before (on column 1, a blank); a control character is stored as it
// is (the presenter shows it blank). Gives the columns taken, 0..2.
int WriteCharAt(Screen& screen, int column, int row, uint8_t attr, char32_t ch);
// Adds the combining mark to the character of the cell at (column, row) (the
// wide character whose padding it is); past kCellMarks marks it is dropped.
void AddMark(Screen& screen, int column, int row, char32_t mark);
// Writes UTF-8 text from (column, row) in attr, each character by its width,
// up to column last (a wide character that would reach past it leaves a
// blank there and ends the text); a control character shows as '^' and its
// letter, a byte that is no UTF-8 as U+FFFD. Gives the next free column.
int WriteUtf8At(Screen& screen, int column, int row, uint8_t attr, std::string_view text,
                int last = kColumns);
// The columns a UTF-8 text takes as WriteUtf8At writes it, without a limit.
int WrittenWidth(std::string_view text);
// Stores cell (a saved one) at (column, row); where it goes over half of a
// wide character, the other half becomes a blank.
void PutCell(Screen& screen, int column, int row, const Cell& cell);
// Sets the attribute of count cells from (column, row); the characters stay.
void ColourRun(Screen& screen, int column, int row, uint8_t attr, int count);
// ColourRun of each row of the rectangle with MakeAttr(fg, bg).
void ColourArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg);
// Every cell of the rectangle becomes ch in MakeAttr(fg, bg).
void FillArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
              uint8_t ch);

// bg * 16 + fg, kept to 8 bits.
constexpr uint8_t MakeAttr(uint8_t fg, uint8_t bg) {
  return static_cast<uint8_t>((bg << 4) | fg);
}
// count copies of ch for 1..80, empty for 0, a single ch above 80.
std::string RepeatChar(int count, uint8_t ch);
// count copies of ch, count 0..255.
std::string CharString(uint8_t ch, int count);
// count spaces (0..255) without building a string.
std::string_view Blanks(int count);

// --- Display facts, as the device reported them at start.
bool IsColourDisplay(const Screen& screen);
bool IsEgaOrBetter(const Screen& screen);
// 7 on a monochrome display, 3 (80 x 25 colour text) otherwise.
uint8_t GetVideoMode(const Screen& screen);
// Attribute bit 7 means bright background (BlinkOff) or blink (BlinkOn).
void BlinkOff(Screen& screen, DisplayKind kind);
void BlinkOn(Screen& screen, DisplayKind kind);
void ShowCursor(Screen& screen);
void HideCursor(Screen& screen);
bool CursorVisible(const Screen& screen);

// --- The cursor and console output at the cursor.

// Puts the cursor at (column, row); a position outside the screen is ignored.
void MoveCursor(Screen& screen, int column, int row);
uint8_t CursorColumn(const Screen& screen);
uint8_t CursorRow(const Screen& screen);
// Writes text at the cursor in consoleColour, wrapping past column 80 and
// scrolling past the last row; 7 rings the bell, 8 moves left (not past
// column 1), 10 moves down a row, 13 goes to column 1.
void WriteConsole(Screen& screen, std::string_view text);
// Every cell becomes a space in consoleColour; the cursor goes to (1, 1).
void ClearScreen(Screen& screen);
// Moves rows top..bottom one row up (up true) or down; the freed row becomes
// spaces in consoleColour.
void ScrollBand(Screen& screen, int top, int bottom, bool up);
// Moves rows top..bottom count rows up (up true) or down, those that fall
// out at one end coming in at the other as they are: a scroll by count for
// a caller that draws the freed rows anew, without blanking them first.
void RotateBand(Screen& screen, int top, int bottom, int count, bool up);

// --- Following the display's size.

// Opens a part that must be drawn again after a resize; it goes on top of
// those open already. Past kMaxRedraws it is only counted.
void PushRedraw(Screen& screen, Redraw redraw);
// Closes the part opened last.
void PopRedraw(Screen& screen);
// Gives the grid rows x 80 blank cells (rows 1..255) and has every open part
// draw itself again, bottom first; consoleColour and the cursor's shape are
// kept, the cursor stays where the parts leave it (inside the grid).
void ResizeScreen(Screen& screen, int rows);
// Takes a change of size that the device noted, if any, with ResizeScreen.
void FollowResize(Screen& screen);

// --- Device services the layers above use.
void SoundBell(Screen& screen);
void Pause(Screen& screen, int milliseconds);
// Makes the device show the grid now.
void PresentScreen(Screen& screen);

}  // namespace quire
