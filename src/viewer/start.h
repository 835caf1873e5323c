// Start-up and shutdown of the viewer: the first screen, and giving the
// screen back.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Prepares the display and the view state, gives back the place an earlier
// run kept, and shows the first screen. The colour parameter has been read
// (and not refused) before.
void StartViewer(Viewer& viewer, const ColourParameter& parameter);
// Keeps the place for the next run, gives back the blink meaning, the
// cursor and the console colour, and clears the screen.
void StopViewer(Viewer& viewer);

}  // namespace quire
