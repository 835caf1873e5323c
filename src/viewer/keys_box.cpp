// The keys box. It lists only the keys that do something here: a command
// the manuscript does not allow, or that this build lacks, is left out.
// Every key row is padded to one width, so that the box's centring keeps
// the keys in one column and their effects in another.
#include "viewer/keys_box.h"

#include <algorithm>

#include "viewer/colours.h"

namespace quire {

namespace {

constexpr int kKeyColumnWidth = 24;

bool Always(const Viewer&) { return true; }
bool CanSearch(const Viewer& v) { return v.commands.searchManuscript != nullptr; }
bool CanOpenMenu(const Viewer& v) {
  return v.commands.sectionMenu != nullptr && v.manuscript->header.sectionCount > 1;
}
bool CanShowInfo(const Viewer& v) { return v.commands.showInfoBox != nullptr; }
bool CanSendToFile(const Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  return v.commands.sendToFile != nullptr && (options == 2 || options == 3);
}
bool CanPrint(const Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  return v.commands.sendToPrinter != nullptr && (options == 1 || options == 3);
}
bool CanChangeColours(const Viewer& v) { return IsColourDisplay(*v.screen); }

struct KeyRow {
  const char* keys;
  const char* effect;
  bool (*applies)(const Viewer&);
};

constexpr KeyRow kKeyRows[] = {
    {"Down, Space, J / Up, K", "one line down / up", Always},
    {"PgDn / PgUp, B", "one page down / up", Always},
    {"Home / End", "first / last page", Always},
    {"Right / Left", "one column sideways", Always},
    {"Tab / Shift-Tab", "eight columns sideways", Always},
    {"0 to 9", "go to a line", Always},
    {"F, /", "find a text", CanSearch},
    {"R, N", "repeat the search", CanSearch},
    {"M", "section menu", CanOpenMenu},
    {"I", "info box", CanShowInfo},
    {"T", "send text to a file", CanSendToFile},
    {"P", "send text to a printer", CanPrint},
    {"Alt-C", "next colour scheme", CanChangeColours},
    {"F1, ?", "this list of keys", Always},
    {"Q", "leave", Always},
    {"Esc", "leave, after a question", Always},
};

constexpr char kClosingLine[] = "Any key closes this list.";

}  // namespace

std::vector<std::string> KeysBoxLines(const Viewer& viewer) {
  std::vector<std::string> lines;
  size_t width = 0;
  for (const KeyRow& row : kKeyRows) {
    if (!row.applies(viewer)) continue;
    std::string line = row.keys;
    line.resize(kKeyColumnWidth, ' ');
    line += row.effect;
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
