// The info box: the manuscript's information lines in a framed box in the
// middle of the screen until a key is pressed.
#pragma once

#include "screen/text_box.h"
#include "viewer/viewer.h"

namespace quire {

// The info box for the screen as it is now: columns 8..72 and rows 6..20 of a
// 25-row screen (moved to the middle of another height), white on blue on a
// colour display and light grey on black on a monochrome one, holding the
// information lines.
TextBox InfoBox(const Viewer& viewer);
// Shows the info box until any key; the key does nothing else. The covered
// cells, the cursor and its shape come back; consoleColour ends at textColour.
void ShowInfoBox(Viewer& viewer);

}  // namespace quire
