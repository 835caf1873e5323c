// Start-up, the page and shutdown: the first screen, manuscript lines drawn
// straight from their stored form onto the text rows 2..screenRows - 1, the
// one-row scroll of the text area, and giving the screen back.
#pragma once

#include <cstdint>

#include "viewer/viewer.h"

namespace quire {

// Prepares the display and the view state and shows the first screen. The
// colour parameter has been read (and not refused) before.
void StartViewer(Viewer& viewer, const ColourParameter& parameter);
// Gives back the blink meaning, the cursor and the console colour, and clears
// the screen.
void StopViewer(Viewer& viewer);
// Draws line n across the whole of screen row `row`, columns 1..80.
void DrawLine(Viewer& viewer, uint16_t n, uint8_t row);
// Draws every text row from topLine.
void DrawPage(Viewer& viewer);
// The topLine of the last page, where End goes: the last line on the last
// text row, or 1 when the whole manuscript fits on one page.
int LastPageTop(const Viewer& viewer);
// Moves the text rows one row down (down true) or up; the freed row is blank.
void ScrollTextArea(Viewer& viewer, bool down);

}  // namespace quire
