// Start-up and shutdown of the viewer: the first screen, and giving the
// screen back.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Prepares the display and the view state and shows the first screen. The
// colour parameter has been read (and not refused) before.
void StartViewer(Viewer& viewer, const ColourParameter& parameter);
// Gives back the blink meaning, the cursor and the console colour, and clears
// the screen.
void StopViewer(Viewer& viewer);

}  // namespace quire
