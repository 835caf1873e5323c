// The search: F asks for a text and a scope (the whole manuscript or the
// section of the top line), scans the range line by line without regard to
// the case of a..z, puts the found line on screen row 12 and highlights the
// found text; R repeats the last search from the line after its last match.
// Manuscript lines are counted from 1; screen rows and columns 1-based.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// F (repeat false) or R (repeat true). Changes the screen, topLine, escaped,
// the search state, and columnOffset when the match would be out of view.
void SearchManuscript(Viewer& viewer, bool repeat);

// The "unsuccessful" message for a new or repeat, global or local search,
// centred on the bottom row in yellow on black.
void ReportSearchFailure(Viewer& viewer, bool repeat, bool global);

}  // namespace quire
