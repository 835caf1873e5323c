// Start-up and shutdown of the viewer: the display prepared, the view
// state set, the commands prepared and the first screen shown (the command
// that opens first, else the bars and the page, where an earlier run left
// them), and the screen given back at the end, the place kept. Also the
// mark that makes this program a reader.
#include "viewer/start.h"

#include <utility>

#include "manuscript/reader_mark.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/place_memory.h"

namespace quire {

// Tells quire-bind that a program is a reader; kept (also by the linker's
// section collection) though nothing reads it, in the section quire-bind
// looks in first.
[[gnu::used, gnu::retain, gnu::section(".quire_mark")]]
constexpr std::array<uint8_t, kInvertedReaderMark.size()> kReaderMark = RestoreMark(kInvertedReaderMark);
static_assert(std::string_view(kReaderMarkSection) == ".quire_mark");

namespace {

// After a resize: the page and both bars at the screen's new height. A taller
// window fills the foot of the page from above, as far as the manuscript
// reaches, so that it shows no more blank rows than it must; topLine stays
// otherwise.
void RedrawViewer(void* context, Screen& screen) {
  Viewer& viewer = *static_cast<Viewer*>(context);
  ViewState& state = viewer.state;
  const bool taller = screen.rows > state.screenRows;
  state.screenRows = screen.rows;
  if (taller && static_cast<int64_t>(state.topLine) > LastPageTop(viewer)) {
    state.topLine = static_cast<LineNumber>(LastPageTop(viewer));
  }
  ShowBars(viewer);
  DrawPage(viewer);
}

}  // namespace

void StartViewer(Viewer& viewer, const ColourParameter& parameter) {
  Screen& screen = *viewer.screen;
  ViewState& state = viewer.state;
  state.savedAttribute = screen.consoleColour;
  state.screenRows = screen.rows;
  if (!IsColourDisplay(screen)) {
    state.displayKind = DisplayKind::Monochrome;
  } else {
    state.displayKind = IsEgaOrBetter(screen) ? DisplayKind::ColourEga : DisplayKind::Colour;
  }
  BlinkOff(screen, state.displayKind);
  StartColours(viewer, parameter);
  state.searchText.clear();
  state.upperSearchText.clear();
  state.globalSearch = true;
  state.resumeLine = 0;
  state.columnOffset = 0;
  UseTextColour(viewer);
  FillArea(screen, 1, 1, kColumns, screen.rows, 7, 0, ' ');
  HideCursor(screen);
  state.topLine = 1;
  state.currentSection = 1;
  state.marginText.assign(viewer.manuscript->header.leftMargin, ' ');
  PrepareCommands(viewer);
  bool onFirst = true;  // a kept place left on the page opens on the page
  const bool givenBack = GiveBackPlace(viewer, parameter, onFirst);
  UseTextColour(viewer);
  PushRedraw(screen, Redraw{RedrawViewer, &viewer});
  const Command* first = nullptr;
  for (const Command& command : viewer.commands) {
    if (command.opensFirst && Allowed(viewer, command) && onFirst) first = &command;
  }
  // A text still arriving opens on its page; what opens first waits for
  // the end, which may bring what it shows.
  if (first != nullptr && MoreComing(viewer)) viewer.opensWhenWhole = std::exchange(first, nullptr);
  if (first != nullptr) {
    RunCommand(viewer, *first);
  } else {
    DrawPage(viewer);
  }
  // A page that opens where it was left (also after Esc from the menu)
  // says so until the next key.
  const bool keptPageShows = first == nullptr || viewer.state.escaped;
  viewer.places.notice = givenBack && keptPageShows && viewer.state.topLine > 1;
  ShowBars(viewer);
}

void StopViewer(Viewer& viewer) {
  Screen& screen = *viewer.screen;
  KeepViewerPlace(viewer);
  PopRedraw(screen);
  BlinkOn(screen, viewer.state.displayKind);
  ShowCursor(screen);
  screen.consoleColour = viewer.state.savedAttribute;
  ClearScreen(screen);
}

}  // namespace quire
