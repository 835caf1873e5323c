// The key loop: reads keys and turns them into movements of the page and
// the commands, until the reader leaves.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Runs from the end of StartViewer until the reader leaves: with Q, or with
// Esc and a confirmed Quit question. The caller then runs StopViewer.
void KeyLoop(Viewer& viewer);

// One line down, when the last line is not yet on the page.
void LineDown(Viewer& viewer);
// The first and last line of the section that holds topLine.
uint16_t SectionFirstLine(const Viewer& viewer);
uint16_t SectionLastLine(const Viewer& viewer);

}  // namespace quire
