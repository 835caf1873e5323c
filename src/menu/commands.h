// The section menu's and the info box's entries in the command table: M
// opens the menu (also at start-up, with two or more sections), I the info box.
#pragma once

#include <vector>

#include "viewer/command_table.h"

namespace quire {

std::vector<Command> MenuCommands();

}  // namespace quire
