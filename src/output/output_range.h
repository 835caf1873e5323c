// The range of manuscript lines that the output commands send: the whole
// manuscript, the section of the top line or the lines on the screen, and
// each line's text as both commands send it. Lines are counted from 1.
#pragma once

#include <cstdint>

#include "manuscript/line_decoder.h"
#include "viewer/viewer.h"

namespace quire {

// Asks whole, section or screen on the bottom row and sets rangeFirst and
// rangeLast; Esc sets escaped and leaves the range as it was.
void ChooseOutputRange(Viewer& viewer);

// Line n as it is sent: the margin, then the line with its style codes,
// cut to 255 characters.
void OutputLineText(const Viewer& viewer, uint16_t n, PlainLine& text);

}  // namespace quire
