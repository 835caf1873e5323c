// The viewer's own movements of the page, as entries of the command table.
#pragma once

#include <vector>

#include "viewer/command_table.h"
#include "viewer/viewer.h"

namespace quire {

// One line down, when the last line is not yet on the page.
void LineDown(Viewer& viewer);
// The movements' entries, in the order the keys box lists them.
std::vector<Command> MovementCommands();

}  // namespace quire
