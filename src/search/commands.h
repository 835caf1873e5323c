// The search's entries in the command table: F (and /) finds, R (and N)
// repeats the last search.
#pragma once

#include <vector>

#include "viewer/command_table.h"

namespace quire {

std::vector<Command> SearchCommands();

}  // namespace quire
