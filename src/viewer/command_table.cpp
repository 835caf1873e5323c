// Joining the command tables and looking a command up in the joined one.
#include "viewer/command_table.h"

#include "viewer/viewer.h"

namespace quire {

std::vector<Command> JoinCommands(std::initializer_list<std::vector<Command>> tables) {
  std::vector<Command> joined;
  // The elements of an initializer_list are const, so each record is copied, not moved.
  for (const std::vector<Command>& table : tables) joined.insert(joined.end(), table.begin(), table.end());
  return joined;
}

bool Allowed(const Viewer& viewer, const Command& command) {
  return command.allowed == nullptr || command.allowed(viewer);
}

// Does not ask Allowed: the first entry with the key wins even when refused, hiding a later one,
// and KeyLoop checks it afterwards.
const Command* FindCommand(const Viewer& viewer, CommandKey key) {
  for (const Command& command : viewer.commands) {
    for (const CommandKey& k : command.keys) {
      // Unused slots are zero-filled, so stopping here keeps a key of code 0 from matching the
      // padding.
      if (k.code == 0) break;
      if (k == key) return &command;
    }
  }
  return nullptr;
}

// The pointer goes into viewer.commands and dangles once that vector reallocates.
Command* FindCommand(Viewer& viewer, std::string_view name) {
  for (Command& command : viewer.commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void PrepareCommands(Viewer& viewer) {
  for (const Command& command : viewer.commands) {
    if (command.prepare) command.prepare(viewer);
  }
}

void PrepareSectionCommands(Viewer& viewer) {
  for (const Command& command : viewer.commands) {
    // These preparations run again after PrepareCommands, so each must bear repeating.
    if (command.readsSections && command.prepare) command.prepare(viewer);
  }
}

void TakeBackCommands(const Viewer& viewer) {
  for (const Command& command : viewer.commands) {
    if (command.takeBack) command.takeBack();
  }
}

}  // namespace quire
