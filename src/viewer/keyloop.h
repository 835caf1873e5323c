// The key loop: reads keys and turns them into movements of the page and
// the commands, until the reader leaves.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Runs from the end of StartViewer until the reader leaves.
void KeyLoop(Viewer& viewer);

}  // namespace quire
