// The scan of the search range. Each line is expanded into one buffer on
// the stack, folded in place and searched for the folded search text, so
// nothing is allocated per line; the keyboard and the progress figure are
// looked at only before lines that are multiples of 80, and the progress is
// only written into the grid (the device decides when to show it).
#include "search/scan.h"

#include <algorithm>
#include <cmath>

#include "manuscript/line_decoder.h"
#include "manuscript/plain_text.h"
#include "screen/keyboard.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr int kCheckEvery = 80;
constexpr int kProgressColumn = 13;

// The share of the range done before line, in whole percent, at columns
// 13..16 of the bottom row.
void ShowProgress(Viewer& viewer, unsigned line) {
  const ViewState& state = viewer.state;
  const auto done = static_cast<uint16_t>(line - state.searchFirst);
  const auto size = static_cast<uint16_t>(state.searchLast - state.searchFirst + 1);
  const double figure = std::round(static_cast<double>(done) / size * 100.0);
  std::string text = NumberText(static_cast<uint16_t>(figure), 3);
  text += '%';
  WriteAt(*viewer.screen, kProgressColumn, state.screenRows, state.promptColour, text);
}

// True when Esc was pressed; any other key waiting is dropped.
bool EscPressed(Screen& screen) {
  if (!KeyWaiting(screen)) return false;
  const uint8_t key = ReadKey(screen);
  return key == kEsc && !screen.extendedKey;
}

}  // namespace

ScanResult ScanForText(Viewer& viewer, uint16_t from, bool skipFirstCheck) {
  Screen& screen = *viewer.screen;
  const ViewState& state = viewer.state;
  const Manuscript& manuscript = *viewer.manuscript;
  PlainLine plain;
  for (unsigned line = std::max<unsigned>(from, 1); line <= state.searchLast; ++line) {
    const bool check = line % kCheckEvery == 0 && !(skipFirstCheck && line == from);
    if (check) {
      if (EscPressed(screen)) return {ScanEnd::Escaped};
      ShowProgress(viewer, line);
    }
    ExpandLine(manuscript, static_cast<uint16_t>(line), false, plain);
    FoldForSearch(std::span<uint8_t>(plain.chars, plain.length));
    const uint8_t position = FindSubstring(state.upperSearchText, plain.text());
    if (position > 0) return {ScanEnd::Found, static_cast<uint16_t>(line), position};
  }
  return {ScanEnd::Missed};
}

}  // namespace quire
