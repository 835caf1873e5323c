// The key loop: reads keys and runs the commands of the table that they
// stand for, until the reader leaves; and the viewer's own commands that
// are no movement.
#pragma once

#include <vector>

#include "viewer/command_table.h"
#include "viewer/viewer.h"

namespace quire {

// Runs from the end of StartViewer until the reader leaves: with Q, or with
// Esc and a confirmed Quit question. The caller then runs StopViewer.
void KeyLoop(Viewer& viewer);

// The colour step, the list of keys and the ways out, in the order the
// keys box lists them (after the other commands).
std::vector<Command> SessionCommands();

}  // namespace quire
