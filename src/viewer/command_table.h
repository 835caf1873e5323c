// The table of commands: one plain record per command of the key loop, which
// the key loop (what a key runs), the keys box (its rows), the bars (their
// hints) and start-up all walk. Each library exports the entries of the
// commands it owns; the program joins them in the order the keys box lists
// them. A new command is one entry in the library that owns it, and a
// command's state between runs lives in a record of that library, not in
// the viewer's or the screen's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quire {

struct Viewer;

// A key as the key loop compares it: the code after FoldKey, and whether it
// is an extended (scan) code.
struct CommandKey {
  bool extended = false;
  uint8_t code = 0;  // 0 ends a command's keys
  bool operator==(const CommandKey&) const = default;
};

inline constexpr int kMostCommandKeys = 10;

// Where a command's hint stands on the bars; the hints of a slot go in rank order.
enum class HintSlot : uint8_t {
  none,
  top,     // the end of the top line, joined by ", " and set to the right of columns 65 to 79
  keys,    // the key hints of the status line, columns 15 to 53, one after the other
  output,  // the output hint, columns 54 to 72, one after the other
  end,     // the status line's columns 73 to 80
};

struct BarHint {
  HintSlot slot = HintSlot::none;
  int rank = 0;
  std::string_view text{};
  // Whether the hint shows, where that is not whether the command is
  // allowed: the Menu hint shows for a single section too.
  bool (*shown)(const Viewer&) = nullptr;
};

struct Command {
  std::string_view name{};                          // what the tests call it
  std::array<CommandKey, kMostCommandKeys> keys{};  // the keys that run it
  // Its row in the keys box, the keys and what they do; both empty for a
  // command listed on the row of the one before it ("Down, Space, J / Up, K").
  std::string_view boxKeys{}, boxEffect{};
  // Whether this manuscript (and display) allows it; nullptr: always. A
  // command that is not allowed does nothing, has no row in the keys box and
  // no hint on the bars.
  bool (*allowed)(const Viewer&) = nullptr;
  std::function<void(Viewer&)> act{};  // what it does
  // For the ways out, in place of act: true when the reader leaves.
  bool (*leaves)(Viewer&) = nullptr;
  BarHint hint{};
  std::function<void(Viewer&)> prepare{};  // run once at start-up, before the first screen
  // Prepared again when the sections arrive, with the end of a text still
  // arriving.
  bool readsSections = false;
  // Shown at start-up in place of the first page, when allowed; for a text
  // still arriving, once it is whole, unless a key was read before.
  bool opensFirst = false;
  // A jump elsewhere (Home, End, a go-to-line, a search, a section from the
  // menu): when it moves the page, the way back keeps where the page stood.
  bool jumps = false;
  // Takes back what the command has half done when the program ends in the
  // middle of it (a signal that ends it, a terminal that has gone).
  std::function<void()> takeBack{};
};

// One table of the tables, in their order.
std::vector<Command> JoinCommands(std::initializer_list<std::vector<Command>> tables);
// Whether the manuscript allows the command.
bool Allowed(const Viewer& viewer, const Command& command);
// The first command that key runs, or nullptr.
const Command* FindCommand(const Viewer& viewer, CommandKey key);
// The command of that name, or nullptr.
Command* FindCommand(Viewer& viewer, std::string_view name);
// Runs every command's preparation, in the table's order.
void PrepareCommands(Viewer& viewer);
// Runs the preparation of the commands that read the sections, which have
// changed.
void PrepareSectionCommands(Viewer& viewer);
// Runs every command's take-back; safe from the program's last moments.
void TakeBackCommands(const Viewer& viewer);

}  // namespace quire
