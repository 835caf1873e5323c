// The key loop: one key at a time, looked up in a table of keys and what
// they do, then the status figures brought up to date. Codes are folded to
// capitals first, extended ones too, so the Alt-Fn and Ctrl-F10 codes
// (103..113) and Ctrl-PgDn (118) arrive as the codes of the keys they stand
// for. A page step is screenRows - 3 lines: the last line of the old page is
// the first of the new one. Keys no command takes carry the habits of the
// pagers: / and N find and repeat, J and K a line, B a page up, a digit goes
// to a line, F1 and ? list the keys.
#include "viewer/keyloop.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "screen/keyboard.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/keys_box.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr uint8_t kMaxStepOffset = kMaxColumnOffset - 8;  // right arrow and TAB move only up to here

int PageStep(const Viewer& v) { return v.state.screenRows - 3; }
int LineCount(const Viewer& v) { return v.manuscript->header.lineCount; }

void LineUp(Viewer& v) {
  if (v.state.topLine <= 1) return;
  ScrollTextArea(v, true);
  --v.state.topLine;
  DrawLine(v, v.state.topLine, 2);
}

void PageDown(Viewer& v) {
  if (v.state.topLine + PageStep(v) >= LineCount(v)) return;
  v.state.topLine = static_cast<uint16_t>(v.state.topLine + PageStep(v));
  DrawPage(v);
}

void PageUp(Viewer& v) {
  if (v.state.topLine <= 1) return;
  if (v.state.topLine < v.state.screenRows - 2) {
    v.state.topLine = 1;
  } else {
    v.state.topLine = static_cast<uint16_t>(v.state.topLine - PageStep(v));
  }
  DrawPage(v);
}

void FirstPage(Viewer& v) {
  v.state.topLine = 1;
  DrawPage(v);
}

void LastPage(Viewer& v) {
  if (v.state.screenRows - 2 >= LineCount(v)) return;
  v.state.topLine = static_cast<uint16_t>(LastPageTop(v));
  DrawPage(v);
}

// The number in text, digits with blanks around them; false for anything
// else. A number too large for a line number reads as the largest.
bool ReadLineNumber(std::string_view text, uint16_t& number) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  uint32_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(ch - '0'), UINT16_MAX);
  }
  number = static_cast<uint16_t>(value);
  return true;
}

// "Go to line: " with the digit that opened it already typed; Enter puts
// that line at the top of the page, within the bounds End keeps (so a line
// of the last page shows the last page).
void GoToLine(Viewer& v) {
  UnreadKey(*v.screen);
  const std::string text = AskText(v, "Go to line: ", "");
  uint16_t line = 0;
  if (v.state.escaped || !ReadLineNumber(text, line)) return;
  v.state.topLine = static_cast<uint16_t>(std::clamp<int>(line, 1, LastPageTop(v)));
  DrawPage(v);
}

void ColumnLeft(Viewer& v) {
  if (v.state.columnOffset == 0) return;
  --v.state.columnOffset;
  DrawPage(v);
}

void ColumnRight(Viewer& v) {
  if (v.state.columnOffset > kMaxStepOffset) return;
  ++v.state.columnOffset;
  DrawPage(v);
}

void TabRight(Viewer& v) {
  if (v.state.columnOffset > kMaxStepOffset) return;
  v.state.columnOffset = static_cast<uint8_t>(v.state.columnOffset + 8);
  DrawPage(v);
}

void TabLeft(Viewer& v) {
  v.state.columnOffset = v.state.columnOffset >= 8 ? v.state.columnOffset - 8 : 0;
  DrawPage(v);
}

void NextScheme(Viewer& v) {
  if (!IsColourDisplay(*v.screen)) return;
  NextColourScheme(v);
  ShowBars(v);
  DrawPage(v);
}

// --- The commands of the other subsystems, when the manuscript allows them.

void Find(Viewer& v) {
  if (v.commands.searchManuscript) v.commands.searchManuscript(v, false);
}

void Repeat(Viewer& v) {
  if (!v.state.searchText.empty() && v.commands.searchManuscript) {
    v.commands.searchManuscript(v, true);
  }
}

void Info(Viewer& v) {
  if (v.commands.showInfoBox) v.commands.showInfoBox(v);
}

void Menu(Viewer& v) {
  if (v.manuscript->header.sectionCount > 1 && v.commands.sectionMenu) v.commands.sectionMenu(v);
}

void ToFile(Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  if ((options == 2 || options == 3) && v.commands.sendToFile) v.commands.sendToFile(v);
}

void Print(Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  if ((options == 1 || options == 3) && v.commands.sendToPrinter) v.commands.sendToPrinter(v);
}

// "  Quit? (Y/N) Y  " in light grey on black; true when the reader confirms.
bool AskQuit(Viewer& v) {
  Screen& screen = *v.screen;
  MoveCursor(screen, 1, v.state.screenRows);
  screen.consoleColour = MakeAttr(7, 0);
  constexpr std::string_view kQuestion = "  Quit? (Y/N) Y  ";
  WritePrompt(v, kQuestion);
  MoveCursor(screen, CursorColumn(screen) - 3, CursorRow(screen));
  ShowCursor(screen);
  HeldPrompt held{&v, kQuestion, screen.consoleColour, CursorColumn(screen)};
  HoldPrompt(held);
  bool quit = false;
  for (;;) {
    const uint8_t key = FoldKey(ReadKey(screen));
    if (screen.extendedKey) continue;
    quit = key == kEnter || key == 'Y';
    if (quit || key == kEsc || key == 'N') break;
  }
  ReleasePrompt(held);
  if (quit) return true;
  HideCursor(screen);
  UseTextColour(v);
  ShowBars(v);
  return false;
}

struct KeyAction {
  bool extended;
  uint8_t code;  // after folding
  void (*act)(Viewer&);
};

constexpr KeyAction kKeyActions[] = {
    {true, scan::kUp, LineUp},
    {true, scan::kDown, LineDown},
    {true, scan::kPgDn, PageDown},
    {true, scan::kPgUp, PageUp},
    {true, scan::kHome, FirstPage},
    {true, scan::kCtrlPgUp, FirstPage},
    {true, scan::kEnd, LastPage},
    {true, FoldKey(scan::kCtrlPgDn), LastPage},
    {true, scan::kLeft, ColumnLeft},
    {true, scan::kRight, ColumnRight},
    {true, scan::kShiftTab, TabLeft},
    {true, scan::kAltC, NextScheme},
    {true, scan::kF1, ShowKeysBox},
    {false, ' ', LineDown},
    {false, kTab, TabRight},
    {false, 'F', Find},
    {false, 'R', Repeat},
    {false, 'I', Info},
    {false, 'M', Menu},
    {false, 'T', ToFile},
    {false, 'P', Print},
    // The pagers' habits, on keys the commands above leave free.
    {false, '/', Find},
    {false, 'N', Repeat},
    {false, 'J', LineDown},
    {false, 'K', LineUp},
    {false, 'B', PageUp},
    {false, '?', ShowKeysBox},
    {false, '0', GoToLine}, {false, '1', GoToLine}, {false, '2', GoToLine}, {false, '3', GoToLine},
    {false, '4', GoToLine}, {false, '5', GoToLine}, {false, '6', GoToLine}, {false, '7', GoToLine},
    {false, '8', GoToLine}, {false, '9', GoToLine},
};

}  // namespace

void LineDown(Viewer& v) {
  const int rows = v.state.screenRows;
  if (v.state.topLine + rows - 3 >= LineCount(v)) return;
  ScrollTextArea(v, false);
  ++v.state.topLine;
  DrawLine(v, static_cast<uint16_t>(v.state.topLine + rows - 3), static_cast<uint8_t>(rows - 1));
}

uint16_t SectionFirstLine(const Viewer& v) {
  const ManuscriptHeader& h = v.manuscript->header;
  const int count = h.sectionStartCount;
  const uint16_t t = v.state.topLine;
  if (count == 0) return 1;
  if (t < h.sectionStarts[0]) return h.sectionStarts[0];
  for (int k = 0; k + 1 < count; ++k) {
    if (h.sectionStarts[k] <= t && t < h.sectionStarts[k + 1]) return h.sectionStarts[k];
  }
  return h.sectionStarts[count - 1];
}

uint16_t SectionLastLine(const Viewer& v) {
  const ManuscriptHeader& h = v.manuscript->header;
  const int count = h.sectionStartCount;
  const uint16_t t = v.state.topLine;
  if (count == 0) return h.lineCount;
  // Before the first start the bounds are section 1's, which leave topLine out.
  int next = 1;  // the section start that ends the section
  if (t >= h.sectionStarts[0]) {
    while (next < count && h.sectionStarts[next] <= t) ++next;
  }
  return next < count ? static_cast<uint16_t>(h.sectionStarts[next] - 1) : h.lineCount;
}

void KeyLoop(Viewer& viewer) {
  Screen& screen = *viewer.screen;
  for (;;) {
    const uint8_t key = FoldKey(ReadKey(screen));
    const bool extended = screen.extendedKey;
    if (!extended && key == kEsc) {
      if (AskQuit(viewer)) return;
    }
    for (const KeyAction& a : kKeyActions) {
      if (a.extended == extended && a.code == key) a.act(viewer);
    }
    ShowPosition(viewer);
    if (!extended && key == 'Q') return;
  }
}

}  // namespace quire
