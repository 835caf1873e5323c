// The keys box: a row for each command of the table that has one, in the
// table's order. It lists only the keys that do something here: a command
// the manuscript does not allow, or that this program lacks, is left out.
// Every key row is padded to one width, so that the box's centring keeps
// the keys in one column and their effects in another.
#include "viewer/keys_box.h"

#include <algorithm>

#include "viewer/colours.h"
#include "viewer/command_table.h"

namespace quire {

namespace {

constexpr int kKeyColumnWidth = 24;

constexpr char kClosingLine[] = "Any key closes this list.";

}  // namespace

std::vector<std::string> KeysBoxLines(const Viewer& viewer) {
  std::vector<std::string> lines;
  size_t width = 0;
  for (const Command& command : viewer.commands) {
    if (command.boxKeys.empty() || !Allowed(viewer, command)) continue;
    std::string line(command.boxKeys);
    line.resize(kKeyColumnWidth, ' ');
    line += command.boxEffect;
    width = std::max(width, line.size());
    lines.push_back(std::move(line));
  }
  for (std::string& line : lines) line.resize(width, ' ');
  lines.emplace_back();
  lines.emplace_back(kClosingLine);
  return lines;
}

// Where the info box stands sideways, in its colours; as high as the lines
// need, with a blank row above and below them, in the middle of the text rows.
TextBox KeysBox(const Viewer& viewer, const std::vector<std::string>& lines) {
  const int rows = viewer.state.screenRows;
  const int height = static_cast<int>(lines.size()) + 4;
  TextBox box = BoxOverPage(*viewer.screen);
  box.top = std::max(2, 2 + (rows - 2 - height) / 2);
  box.bottom = std::min(rows - 1, box.top + height - 1);
  box.lines.assign(lines.begin(), lines.end());
  return box;
}

void ShowKeysBox(Viewer& viewer) {
  struct Shown {
    const Viewer& viewer;
    const std::vector<std::string> lines;
  };
  const Shown shown{viewer, KeysBoxLines(viewer)};
  const auto place = [](const void* s) {
    const Shown& keys = *static_cast<const Shown*>(s);
    return KeysBox(keys.viewer, keys.lines);
  };
  ShowTextBox(*viewer.screen, KeysBox(viewer, shown.lines), TextBoxPlace{place, &shown});
  UseTextColour(viewer);
}

}  // namespace quire
