// Boxes and windows over the text screen: line-drawing outlines, frames,
// texts centred between two columns, saved and restored rectangles of cells,
// reading a cell back, the cursor's position and shape, and the window
// stack (a window saves what it covers and the cursor, and gives both back
// when it closes). Columns 1..80 and rows 1..rows, 1-based; box characters
// are code page 437 codes. A window saves whole wide characters: where its
// side cuts one, the saved rectangle takes the column beyond.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/screen.h"

namespace quire {

// Chooses the six characters of a box: 0 blank, 1 single lines, 2 double
// lines, 3 single horizontal with double vertical, 4 double horizontal with
// single vertical; any other value draws every part with the character of
// its low byte. OpenWindow reads 5..9 as 0..4 with a shadow.
using BoxStyle = int;
inline constexpr BoxStyle kBlankBox = 0;
inline constexpr BoxStyle kSingleBox = 1;
inline constexpr BoxStyle kDoubleBox = 2;
inline constexpr BoxStyle kSingleDoubleBox = 3;
inline constexpr BoxStyle kDoubleSingleBox = 4;
inline constexpr BoxStyle kShadowed = 5;  // added to a style: the same box with a shadow

// The six characters of one box style.
struct BoxChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// The cursor as GetCursor reports it: 1-based position, shape lines 0..15.
struct CursorState {
  uint8_t column = 1, row = 1;
  uint8_t firstLine = 0, lastLine = 0;
};

// Colours of a window's shadow.
inline constexpr uint8_t shadowFg = 3;
inline constexpr uint8_t shadowBg = 0;

// The characters that style draws with.
BoxChars BoxStyleChars(BoxStyle style);

// Every cell of the rectangle becomes a space in MakeAttr(fg, bg); a right
// edge beyond 80 is taken as 80.
void ClearArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg);
// Draws the outline of the box in MakeAttr(fg, bg); the inside stays.
void DrawBox(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
             BoxStyle style);
// Clears the rectangle and draws a box on it with its sides one column inside.
void DrawFrame(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
               BoxStyle style);
// WriteAt in MakeAttr(fg, bg) of the text's first 80 characters.
void WriteAtColours(Screen& screen, int column, int row, uint8_t fg, uint8_t bg,
                    std::string_view text);
// The column at which a text of length characters starts when centred
// between columns left and right: an odd spare column falls to the right,
// and a text as wide as the span or wider starts at left.
int CentredColumn(int left, int right, size_t length);
// Writes the text's first 80 characters centred between columns left and
// right of the row; an odd spare column falls to the right; a text as wide as
// the span or wider starts at left.
void WriteCentred(Screen& screen, int left, int right, int row, uint8_t fg, uint8_t bg,
                  std::string_view text);
// WriteCentred of a UTF-8 text, centred by the columns it takes (a wide
// character two, a mark none) and cut at column right, never inside a wide
// character.
void WriteCentredUtf8(Screen& screen, int left, int right, int row, uint8_t fg, uint8_t bg,
                      std::string_view utf8);

// Cells a saved rectangle needs (nothing when top > bottom or left > right).
size_t RegionSize(int left, int top, int right, int bottom);
// Copies the rectangle's cells, row by row, into buffer (RegionSize cells).
// A cell outside the grid is saved as a blank.
void SaveRegion(const Screen& screen, int left, int top, int right, int bottom,
                std::span<Cell> buffer);
// Copies buffer's cells back into the rectangle; nothing outside the grid is
// stored. Half a wide character at a side whose other half outside is gone
// becomes a blank.
void RestoreRegion(Screen& screen, int left, int top, int right, int bottom,
                   std::span<const Cell> buffer);
// The character and attribute of the cell (a blank outside the grid).
Cell ReadCell(const Screen& screen, int column, int row);
// The character of the cell (0 in the padding cell of a wide character).
char32_t ReadCellChar(const Screen& screen, int column, int row);

// The cursor's position and shape.
CursorState GetCursor(const Screen& screen);
// Puts the cursor at (column, row); a position outside the screen is ignored.
void SetCursorPos(Screen& screen, int column, int row);
// Sets the cursor's first and last line (each 0..15).
void SetCursorShape(Screen& screen, uint8_t firstLine, uint8_t lastLine);

// Saves what the window will cover and the cursor, then draws a frame of
// the style; styles 5..9 add a shadow left and below (at column 1 there is
// no room for it, and the box is drawn without it). Gives false, and
// draws nothing, when ten windows are open already: that window's
// CloseWindow then does nothing, so opens and closes stay paired.
bool OpenWindow(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
                BoxStyle style);
// Gives back the cells and the cursor of the most recent open window and
// forgets it; nothing when no window is open.
void CloseWindow(Screen& screen);
// After a resize, when everything under the most recent window has been
// drawn again: it saves the rectangle as the grid shows it now, so that
// closing gives back the page at its new size; the cursor it saved stays.
void ResaveWindow(Screen& screen, int left, int top, int right, int bottom);

}  // namespace quire
