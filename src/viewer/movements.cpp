// The viewer's own movements: by line, page and column, to the first and
// last page and to a numbered line, each with its entry in the command
// table. A page step is screenRows - 3 lines: the last line of the old page
// is the first of the new one. Letter keys no other command takes move too,
// for a hand that stays on the letters: J and K a line, B a page up, a digit
// goes to a line. Home, End and a go-to-line are jumps, which Backspace
// and ' take back.
#include "viewer/movements.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "manuscript/unicode.h"
#include "screen/keyboard.h"
#include "viewer/jumps.h"
#include "viewer/loading.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr uint8_t kMaxStepOffset = kMaxColumnOffset - 8;  // right arrow and TAB move only up to here

int PageStep(const Viewer& v) { return v.state.screenRows - 3; }
int64_t LineCount(const Viewer& v) { return TotalLines(*v.manuscript); }
int64_t Top(const Viewer& v) { return v.state.topLine; }
bool IsUnicode(const Viewer& v) { return v.manuscript->kind == ManuscriptKind::Unicode; }

void LineUp(Viewer& v) {
  if (v.state.topLine <= 1) return;
  ScrollTextArea(v, true);
  --v.state.topLine;
  DrawLine(v, v.state.topLine, 2);
}

void PageDown(Viewer& v) {
  if (Top(v) + PageStep(v) >= LineCount(v)) return;
  v.state.topLine = static_cast<LineNumber>(v.state.topLine + PageStep(v));
  DrawPage(v);
}

void PageUp(Viewer& v) {
  if (v.state.topLine <= 1) return;
  if (Top(v) < v.state.screenRows - 2) {
    v.state.topLine = 1;
  } else {
    v.state.topLine = static_cast<LineNumber>(v.state.topLine - PageStep(v));
  }
  DrawPage(v);
}

void FirstPage(Viewer& v) {
  v.state.topLine = 1;
  DrawPage(v);
}

void LastPage(Viewer& v) {
  AwaitWholeText(v);
  if (v.state.screenRows - 2 >= LineCount(v)) return;
  v.state.topLine = static_cast<LineNumber>(LastPageTop(v));
  DrawPage(v);
}

// The number in text, digits with blanks around them; false for anything
// else. A number too large for a line number of the kind reads as the
// largest (65,535 classic, the Unicode kind's most lines).
bool ReadLineNumber(std::string_view text, LineNumber largest, LineNumber& number) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  uint32_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(ch - '0'), largest);
  }
  number = value;
  return true;
}

// "Go to line: " with the digit that opened it already typed; Enter puts
// that line at the top of the page, within the bounds End keeps (so a line
// of the last page shows the last page).
void GoToLine(Viewer& v) {
  UnreadKey(*v.screen);
  const std::string text = AskText(v, "Go to line: ", "");
  LineNumber line = 0;
  if (v.state.escaped || !ReadLineNumber(text, IsUnicode(v) ? kMaxUnicodeLines : UINT16_MAX, line)) return;
  AwaitLines(v, line + PageStep(v));  // a line still to come, with a page after it
  v.state.topLine = static_cast<LineNumber>(std::clamp<int64_t>(line, 1, LastPageTop(v)));
  DrawPage(v);
}

void ColumnLeft(Viewer& v) {
  if (v.state.columnOffset == 0) return;
  --v.state.columnOffset;
  DrawPage(v);
}

// Classic: right moves up to 185 and then one step on; Unicode: up to the
// end of the page's longest line, a TAB step no further.
bool CanMoveRight(const Viewer& v, int& limit) {
  limit = IsUnicode(v) ? ColumnLimit(v) : kMaxColumnOffset;
  return IsUnicode(v) ? v.state.columnOffset < limit : v.state.columnOffset <= kMaxStepOffset;
}

void ColumnRight(Viewer& v) {
  int limit = 0;
  if (!CanMoveRight(v, limit)) return;
  ++v.state.columnOffset;
  DrawPage(v);
}

void TabRight(Viewer& v) {
  int limit = 0;
  if (!CanMoveRight(v, limit)) return;
  v.state.columnOffset = static_cast<uint16_t>(std::min(v.state.columnOffset + 8, limit));
  DrawPage(v);
}

void TabLeft(Viewer& v) {
  v.state.columnOffset = static_cast<uint16_t>(v.state.columnOffset >= 8 ? v.state.columnOffset - 8 : 0);
  DrawPage(v);
}

}  // namespace

void LineDown(Viewer& v) {
  const int rows = v.state.screenRows;
  if (Top(v) + rows - 3 >= LineCount(v)) return;
  ScrollTextArea(v, false);
  ++v.state.topLine;
  DrawLine(v, static_cast<LineNumber>(v.state.topLine + rows - 3), static_cast<uint8_t>(rows - 1));
}

std::vector<Command> MovementCommands() {
  return {
      {.name = "line down",
       .keys = {{{true, scan::kDown}, {false, ' '}, {false, 'J'}}},
       .boxKeys = "Down, Space, J / Up, K",
       .boxEffect = "one line down / up",
       .act = LineDown,
       .hint = {HintSlot::keys, 1, "\x18/\x19, "}},
      {.name = "line up", .keys = {{{true, scan::kUp}, {false, 'K'}}}, .act = LineUp},
      {.name = "page down",
       .keys = {{{true, scan::kPgDn}}},
       .boxKeys = "PgDn / PgUp, B",
       .boxEffect = "one page down / up",
       .act = PageDown,
       .hint = {HintSlot::keys, 2, "PgUp/Dn,"}},
      {.name = "page up", .keys = {{{true, scan::kPgUp}, {false, 'B'}}}, .act = PageUp},
      {.name = "first page",
       .keys = {{{true, scan::kHome}, {true, scan::kCtrlPgUp}}},
       .boxKeys = "Home / End",
       .boxEffect = "first / last page",
       .act = FirstPage,
       .hint = {HintSlot::keys, 3, "Hm,End, "},
       .jumps = true},
      {.name = "last page",
       .keys = {{{true, scan::kEnd}, {true, FoldKey(scan::kCtrlPgDn)}}},
       .act = LastPage,
       .jumps = true},
      {.name = "column right",
       .keys = {{{true, scan::kRight}}},
       .boxKeys = "Right / Left",
       .boxEffect = "one column sideways",
       .act = ColumnRight},
      {.name = "column left", .keys = {{{true, scan::kLeft}}}, .act = ColumnLeft},
      {.name = "tab right",
       .keys = {{{false, kTab}}},
       .boxKeys = "Tab / Shift-Tab",
       .boxEffect = "eight columns sideways",
       .act = TabRight},
      {.name = "tab left", .keys = {{{true, scan::kShiftTab}}}, .act = TabLeft},
      {.name = "go to line",
       .keys = {{{false, '0'}, {false, '1'}, {false, '2'}, {false, '3'}, {false, '4'}, {false, '5'},
                 {false, '6'}, {false, '7'}, {false, '8'}, {false, '9'}}},
       .boxKeys = "0 to 9",
       .boxEffect = "go to a line",
       .act = GoToLine,
       .jumps = true},
      {.name = "go back",
       .keys = {{{false, kBackspace}, {false, '\''}}},
       .boxKeys = "Backspace, '",
       .boxEffect = "back to before the last jump",
       .act = GoBack},
  };
}

}  // namespace quire
