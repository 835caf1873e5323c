// The program's whole table of commands, as main.cpp joins it, for tests
// that run every command; their programs link the menu, search and output
// libraries.
#pragma once

#include <vector>

#include "menu/commands.h"
#include "output/commands.h"
#include "search/commands.h"
#include "viewer/keyloop.h"
#include "viewer/movements.h"

namespace quire {

inline std::vector<Command> AllCommands(SaveFileState& save) {
  return JoinCommands({MovementCommands(), SearchCommands(), MenuCommands(), OutputCommands(save),
                       SessionCommands()});
}

}  // namespace quire
