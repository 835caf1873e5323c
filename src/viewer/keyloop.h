// The key loop: reads keys and turns them into movements of the page and
// the commands, until the reader leaves.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Runs from the end of StartViewer until the reader leaves.
void KeyLoop(Viewer& viewer);

// --- Declared for the key loop's helpers (built with the key loop).

// One line down, when the last line is not yet on the page.
void LineDown(Viewer& viewer);
// The first and last line of the section that holds topLine.
uint16_t SectionFirstLine(const Viewer& viewer);
uint16_t SectionLastLine(const Viewer& viewer);

}  // namespace quire
