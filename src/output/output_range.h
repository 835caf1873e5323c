// The range of manuscript lines that the output commands send: the whole
// manuscript, the section of the top line or the lines on the screen, and
// each line's items as both commands send them. Lines are counted from 1.
#pragma once

#include <vector>

#include "manuscript/line_items.h"
#include "viewer/viewer.h"

namespace quire {

// Asks whole, section or screen on the bottom row and sets rangeFirst and
// rangeLast; Esc sets escaped and leaves the range as it was.
void ChooseOutputRange(Viewer& viewer);

// Line n as it is sent: the margin as blanks, then the line's items. A
// classic line is the bytes ExpandLine gives with its style codes, one item
// each (a style code a Style, '~' Hidden, any other a Char with its code),
// margin and line cut to 255 characters as the classic files always were;
// a Unicode line is its items from the line reading, whole.
void OutputLineItems(const Viewer& viewer, LineNumber n, std::vector<LineItem>& items);

}  // namespace quire
