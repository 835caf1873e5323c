// SearchManuscript and its scan. The scan expands each line into one buffer
// on the stack, folds it in place and looks for the folded search text, so
// nothing is allocated per line; the keyboard and the progress figure are
// looked at only every 80 lines.
#include "search/search.h"

#include <algorithm>
#include <cmath>

#include "manuscript/line_decoder.h"
#include "manuscript/plain_text.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "search/highlight.h"
#include "viewer/bars.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr int kCheckEvery = 80;
constexpr int kProgressColumn = 13;
constexpr int kFoundRow = 12;
constexpr int kLinesAboveFound = 10;
constexpr int kFailurePauseMs = 1500;

// Asks for the text and the scope and sets the search range; false when
// either question was left with Esc (the range is set all the same after
// the scope question).
bool AskSearch(Viewer& viewer) {
  ViewState& state = viewer.state;
  const std::string text = AskText(viewer, "Text to find: ", state.searchText);
  if (state.escaped) return false;
  state.searchText = text;
  state.upperSearchText = UpperCase(text);
  std::string question = " <G>lobal or <L>ocal search? ";
  question += state.globalSearch ? "G " : "L ";
  const uint8_t answer = AskSingleKey(viewer, question, "\r\x1b" "GL");
  if (answer == kEsc) {
    state.escaped = true;
  } else {
    state.globalSearch = answer == 'G';
  }
  const uint16_t lineCount = viewer.manuscript->header.lineCount;
  state.searchFirst = state.globalSearch ? 1 : SectionFirstLine(viewer);
  state.searchLast = state.globalSearch ? lineCount : SectionLastLine(viewer);
  return !state.escaped;
}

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

// Brings the found line onto row 12 (or its own row near the start), the
// match into view sideways, and highlights it.
void ShowMatch(Viewer& viewer, const ScanResult& found) {
  ViewState& state = viewer.state;
  const uint16_t x = found.line;
  state.resumeLine = static_cast<uint16_t>(x + 1);
  state.topLine = x >= kFoundRow - 1 ? static_cast<uint16_t>(x - kLinesAboveFound) : 1;
  const int length = static_cast<int>(state.searchText.size());
  state.columnOffset = OffsetShowingMatch(viewer, x, found.position, length);
  DrawPage(viewer);
  const auto row = static_cast<uint8_t>(x - state.topLine + 2);
  HighlightMatch(viewer, x, row, found.position, length);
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
    UpperCase(std::span<uint8_t>(plain.chars, plain.length));
    const uint8_t position = FindSubstring(state.upperSearchText, plain.text());
    if (position > 0) return {ScanEnd::Found, static_cast<uint16_t>(line), position};
  }
  return {ScanEnd::Missed};
}

void ReportSearchFailure(Viewer& viewer, bool repeat, bool global) {
  static constexpr std::string_view kMessages[2][2] = {
      {"- Local search unsuccessful -", "- Global search unsuccessful -"},
      {"- Repeat (local) search unsuccessful -", "- Repeat (global) search unsuccessful -"},
  };
  WriteCentred(*viewer.screen, 1, kColumns, viewer.state.screenRows, 14, 0,
               kMessages[repeat][global]);
}

void SearchManuscript(Viewer& viewer, bool repeat) {
  ViewState& state = viewer.state;
  state.escaped = false;
  if (!repeat && !AskSearch(viewer)) {
    ShowBars(viewer);
    return;
  }
  WriteAt(*viewer.screen, 1, state.screenRows, state.promptColour, " Searching (    ) ");
  // A repeat goes on after the last match; before any match, and when the
  // last match lies before this range, it starts at the top of the range.
  const uint16_t from = repeat ? std::max(state.resumeLine, state.searchFirst) : state.searchFirst;
  const ScanResult result = ScanForText(viewer, from, repeat);
  if (result.end == ScanEnd::Escaped) {
    ShowBars(viewer);
    DrawPage(viewer);
    return;
  }
  if (result.end == ScanEnd::Missed) {
    ClearPromptLine(viewer);
    ReportSearchFailure(viewer, repeat, state.globalSearch);
    Pause(*viewer.screen, kFailurePauseMs);
  } else {
    ShowMatch(viewer, result);
  }
  ShowBars(viewer);
}

}  // namespace quire
