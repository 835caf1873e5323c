// SearchManuscript: the questions, the scan's outcome, the found line's
// placement and the failure messages.
#include "search/search.h"

#include <algorithm>

#include "manuscript/plain_text.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "search/highlight.h"
#include "search/scan.h"
#include "viewer/bars.h"
#include "viewer/loading.h"
#include "viewer/sections.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr int kFoundRow = 12;
constexpr int kLinesAboveFound = 10;
constexpr int kFailurePauseMs = 1500;

// Asks for the text and the scope and sets the search range; false when
// either question was left with Esc (the range is set all the same after
// the scope question).
bool AskSearch(Viewer& viewer) {
  ViewState& state = viewer.state;
  // A Unicode manuscript's search text is UTF-8, of any character ('~' too).
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  const std::string text =
      AskText(viewer, "Text to find: ", state.searchText, unicode ? FieldChars::kUnicode : FieldChars::kText);
  if (state.escaped) return false;
  state.searchText = text;
  state.upperSearchText = FoldForSearch(text);
  std::string question = " <G>lobal or <L>ocal search? ";
  question += state.globalSearch ? "G " : "L ";
  const uint8_t answer = AskSingleKey(viewer, question, "\r\x1b" "GL");
  if (answer == kEsc) {
    state.escaped = true;
  } else {
    state.globalSearch = answer == 'G';
  }
  const LineNumber lineCount = TotalLines(*viewer.manuscript);
  state.searchFirst = state.globalSearch ? 1 : SectionFirstLine(viewer);
  state.searchLast = state.globalSearch ? lineCount : SectionLastLine(viewer);
  return !state.escaped;
}

// Brings the found line onto row 12 (or its own row near the start), the
// match into view sideways, and highlights it.
void ShowMatch(Viewer& viewer, const ScanResult& found) {
  ViewState& state = viewer.state;
  const LineNumber x = found.line;
  const LineNumber before = state.topLine;
  state.resumeLine = x + 1;
  state.topLine = x >= LineNumber{kFoundRow - 1} ? x - kLinesAboveFound : 1;
  const int length = found.length > 0 ? found.length : static_cast<int>(state.searchText.size());
  ShownColumns shown;
  state.columnOffset = OffsetShowingMatch(viewer, x, found.position, length, &shown);
  MovePage(viewer, before);
  const auto row = static_cast<uint8_t>(x - state.topLine + 2);
  HighlightShown(viewer, row, found.position, length, shown);
}

struct Failure {
  Viewer* viewer;
  bool repeat, global;
};

// The failure message on the new bottom row, while its pause lasts.
void RedrawFailure(void* context, Screen&) {
  const Failure& f = *static_cast<const Failure*>(context);
  ClearPromptLine(*f.viewer);
  ReportSearchFailure(*f.viewer, f.repeat, f.global);
}

}  // namespace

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
  // A range that ended at the last line so far goes on to the text's end.
  const LineNumber linesBefore = TotalLines(*viewer.manuscript);
  AwaitWholeText(viewer);
  if (state.searchLast == linesBefore) state.searchLast = TotalLines(*viewer.manuscript);
  constexpr std::string_view kSearching = " Searching (    ) ";
  WriteAt(*viewer.screen, 1, state.screenRows, state.promptColour, kSearching);
  // A repeat goes on after the last match; before any match, and when the
  // last match lies before this range, it starts at the top of the range.
  const LineNumber from = repeat ? std::max(state.resumeLine, state.searchFirst) : state.searchFirst;
  HeldPrompt searching{&viewer, kSearching, state.promptColour};
  HoldPrompt(searching);
  const ScanResult result = ScanForText(viewer, from, repeat);
  ReleasePrompt(searching);
  if (result.end == ScanEnd::Escaped) {
    ShowBars(viewer);
    DrawPage(viewer);
    return;
  }
  if (result.end == ScanEnd::Missed) {
    ClearPromptLine(viewer);
    ReportSearchFailure(viewer, repeat, state.globalSearch);
    Failure failure{&viewer, repeat, state.globalSearch};
    PushRedraw(*viewer.screen, Redraw{RedrawFailure, &failure});
    Pause(*viewer.screen, kFailurePauseMs);
    PopRedraw(*viewer.screen);
  } else {
    ShowMatch(viewer, result);
  }
  ShowBars(viewer);
}

}  // namespace quire
