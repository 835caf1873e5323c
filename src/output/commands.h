// The output commands' entries in the command table: T sends to a file, P
// to a printer, each where the manuscript's outputOptions allow it.
#pragma once

#include <vector>

#include "output/save_file.h"
#include "viewer/command_table.h"

namespace quire {

// The entries; the save command keeps its state in save.
std::vector<Command> OutputCommands(SaveFileState& save);

}  // namespace quire
