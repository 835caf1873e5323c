// Save to file: T asks the range and a file name (the last one offered),
// asks before overwriting, and writes the lines as the reader sees them,
// margin included, with "<" and ">" for the style codes and '~' left out.
// Esc between lines cancels and deletes the file. Lines are counted from 1.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// The T command.
void SendToFile(Viewer& viewer);

}  // namespace quire
