// Start-up, page drawing and shutdown. Lines are drawn item by item from the
// stored bytes (no line buffer): a TAB is eight blank columns, a word code
// its word-table entry, style codes switch between textColour and
// styleColour, '~' is not drawn, and whatever would pass column 80 is dropped.
#include "viewer/page.h"

#include "viewer/bars.h"
#include "viewer/colours.h"

namespace quire {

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
  state.outputFileName.clear();
  state.columnOffset = 0;
  UseTextColour(viewer);
  FillArea(screen, 1, 1, kColumns, screen.rows, 7, 0, ' ');
  HideCursor(screen);
  state.topLine = 1;
  state.currentSection = 1;
  state.marginText.assign(viewer.manuscript->header.leftMargin, ' ');
  if (viewer.commands.padSectionNames) viewer.commands.padSectionNames(viewer);
  if (viewer.manuscript->header.sectionCount > 1 && viewer.commands.sectionMenu) {
    viewer.commands.sectionMenu(viewer);
  } else {
    ShowBars(viewer);
    DrawPage(viewer);
  }
}

void StopViewer(Viewer& viewer) {
  Screen& screen = *viewer.screen;
  BlinkOn(screen, viewer.state.displayKind);
  ShowCursor(screen);
  screen.consoleColour = viewer.state.savedAttribute;
  ClearScreen(screen);
}

void DrawPage(Viewer& viewer) {
  const int rows = viewer.state.screenRows;
  for (int r = 2; r <= rows - 1; ++r) {
    DrawLine(viewer, static_cast<uint16_t>(viewer.state.topLine + r - 2), static_cast<uint8_t>(r));
  }
}

void DrawLine(Viewer& viewer, uint16_t n, uint8_t row) {
  Screen& screen = *viewer.screen;
  const Manuscript& m = *viewer.manuscript;
  const ViewState& state = viewer.state;
  const int margin = m.header.leftMargin;
  if (n > m.header.lineCount) {
    WriteAt(screen, 1, row, state.textColour, Blanks(kColumns));
    return;
  }
  const StoredLine line = OpenLine(m, n);
  size_t i = 0;
  int c = margin + 1;
  if (state.columnOffset > 0) {
    int w = margin;
    while (i < line.length && w <= state.columnOffset) {
      w += ItemWidth(m, line, line.bytes[i]);
      ++i;
    }
    if (i == line.length) {
      WriteAt(screen, 1, row, state.textColour, Blanks(kColumns));
      return;
    }
    c = w - state.columnOffset + 1;
    WriteAt(screen, 1, row, state.textColour, Blanks(c - 1));
  }
  WriteAt(screen, 1, row, state.textColour, state.marginText);
  uint8_t a = state.textColour;
  for (; i < line.length; ++i) {
    const uint8_t b = line.bytes[i];
    if (IsStyleCode(b)) {
      a = IsStyleOn(b) ? state.styleColour : state.textColour;
    } else if (b == kTabCode) {
      // 73, not 74: a TAB at column 73 is dropped although eight columns fit.
      if (c < 73) {
        WriteAt(screen, c, row, a, Blanks(8));
        c += 8;
      }
    } else if (IsWordCode(m, line, b)) {
      const std::string_view word = WordFor(m, b);
      if (c + static_cast<int>(word.size()) <= kColumns + 1) {
        WriteAt(screen, c, row, a, word);
        c += static_cast<int>(word.size());
      }
    } else if (b != kHiddenChar && c <= kColumns) {
      WriteAt(screen, c, row, a, std::string_view(reinterpret_cast<const char*>(&b), 1));
      ++c;
    }
  }
  WriteAt(screen, c, row, a, Blanks(kColumns + 1 - c));
}

void ScrollTextArea(Viewer& viewer, bool down) {
  ScrollBand(*viewer.screen, 2, viewer.state.screenRows - 1, !down);
}

}  // namespace quire
