// The page: manuscript lines drawn straight from their stored form onto the
// text rows 2..screenRows - 1, and the one-row scroll of the text area.
// Start-up and shutdown are in start.h.
#pragma once

#include <cstdint>

#include "viewer/viewer.h"

namespace quire {

// Draws line n across the whole of screen row `row`, columns 1..80.
void DrawLine(Viewer& viewer, LineNumber n, uint8_t row);
// The same, item by item as the placing routine puts them: the way any
// line is drawn (DrawLine takes a shorter one for a line of one colour
// and one column a byte).
void DrawLineByItems(Viewer& viewer, LineNumber n, uint8_t row);
// Draws every text row from topLine.
void DrawPage(Viewer& viewer);
// The same for a page that stood at topLine `from`: the rows that stay on
// the page are scrolled into place, and drawn again only where they no
// longer show what DrawLine drew there (their stamps say so).
void MovePage(Viewer& viewer, LineNumber from);
// The topLine of the last page, where End goes: the last line on the last
// text row, or 1 when the whole manuscript fits on one page.
int LastPageTop(const Viewer& viewer);
// The furthest sideways scroll: kMaxColumnOffset for a classic manuscript;
// for a Unicode one, the offset at which the longest line of the page ends
// at column 80 (0 when every line fits).
int ColumnLimit(const Viewer& viewer);
// Moves the text rows one row down (down true) or up; the freed row is blank.
void ScrollTextArea(Viewer& viewer, bool down);

}  // namespace quire
