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
// Runs the command's act, noting that the first screen's command (the
// section menu) is open while it runs, so a reader that ends in it reopens
// in it; a command that jumps and moved the page leaves its way back.
void RunCommand(Viewer& viewer, const Command& command);

// The colour step, the list of keys and the ways out, in the order the
// keys box lists them (after the other commands).
std::vector<Command> SessionCommands();

}  // namespace quire
