// ChooseOutputRange and the items of one output line.
#include "output/output_range.h"

#include <algorithm>

#include "manuscript/line_decoder.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "viewer/loading.h"
#include "viewer/sections.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr size_t kClassicCut = kPlainLineCapacity;

// Keeps the character in both forms: printing sends the stored code when it is not 0, saving
// writes ch as UTF-8.
LineItem CharItem(uint8_t code) {
  LineItem item;
  item.ch = Cp437ToUnicode(code);
  item.width = 1;
  item.code = code;
  return item;
}

// The classic line's bytes after the margin, one item each.
void AddClassicLine(const Viewer& viewer, LineNumber n, std::vector<LineItem>& items) {
  PlainLine line;
  ExpandLine(*viewer.manuscript, static_cast<uint16_t>(n), true, line);
  // A margin of 10 leaves room for 245 of the 255 items. The min keeps the unsigned subtraction
  // from wrapping.
  const size_t room = kClassicCut - std::min(items.size(), kClassicCut);
  for (size_t i = 0; i < std::min<size_t>(line.length, room); ++i) {
    const uint8_t b = line.chars[i];
    LineItem item = CharItem(b);
    if (IsStyleCode(b)) {
      // Starts from an empty item, so the glyph and code that CharItem set do not stay on a style
      // switch.
      item = LineItem{};
      item.kind = ItemKind::Style;
      item.style = b;
    } else if (b == kHiddenChar) {
      item.kind = ItemKind::Hidden;
      item.width = 0;
    }
    items.push_back(item);
  }
}

}  // namespace

void ChooseOutputRange(Viewer& viewer) {
  ViewState& state = viewer.state;
  const Manuscript& m = *viewer.manuscript;
  uint8_t answer = AskSingleKey(
      viewer, " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ",
      "\r\x1b" "WSC");
  if (answer == kEsc) {
    state.escaped = true;
    return;
  }
  // Clears what an earlier question left, as both commands test escaped right after this returns.
  state.escaped = false;
  // The whole manuscript and a section need the full text for their bounds; the screen's lines go
  // without that wait.
  if (answer != 'C') AwaitWholeText(viewer);
  // No section starts: the section is the whole manuscript.
  if (SectionHolding(m, state.topLine) == 0 && answer == 'S') answer = 'W';
  if (answer == 'W') {
    state.rangeFirst = 1;
    state.rangeLast = TotalLines(m);
  } else if (answer == 'S') {
    state.rangeFirst = SectionFirstLine(viewer);
    state.rangeLast = SectionLastLine(viewer);
  } else {
    // With topLine 100 and 25 rows this gives 122, so 23 lines; near the end of the manuscript
    // TotalLines cuts it shorter.
    const LineNumber screenLast = state.topLine + state.screenRows - 3;
    state.rangeFirst = state.topLine;
    state.rangeLast = std::min(screenLast, TotalLines(m));
  }
}

void OutputLineItems(const Viewer& viewer, LineNumber n, std::vector<LineItem>& items) {
  items.clear();
  const std::string& margin = viewer.state.marginText;
  for (size_t i = 0; i < std::min(margin.size(), kClassicCut); ++i) {
    // The margin carries codes in a Unicode manuscript too, so PrintItem sends it by code like
    // classic text.
    items.push_back(CharItem(static_cast<uint8_t>(margin[i])));
  }
  if (viewer.manuscript->kind == ManuscriptKind::Classic) {
    AddClassicLine(viewer, n, items);
    return;
  }
  LineReader reader = StartReading(*viewer.manuscript, n);
  for (LineItem item; ReadItem(reader, item);) items.push_back(item);
}

}  // namespace quire
