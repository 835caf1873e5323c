// The two bars that frame the page: the top line (title, section name, Info
// and Menu hints) and the status line (line number, percentage, key hints).
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Redraws the top line and the status line, then ShowPosition.
void ShowBars(Viewer& viewer);
// Writes the line number and percentage into the status line and the section
// name into the top line.
void ShowPosition(Viewer& viewer);

}  // namespace quire
