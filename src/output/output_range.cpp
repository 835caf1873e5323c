// ChooseOutputRange and the text of one output line.
#include "output/output_range.h"

#include <algorithm>
#include <cstring>

#include "screen/keyboard.h"
#include "viewer/sections.h"
#include "viewer/prompt.h"

namespace quire {

void ChooseOutputRange(Viewer& viewer) {
  ViewState& state = viewer.state;
  const ManuscriptHeader& header = viewer.manuscript->header;
  uint8_t answer = AskSingleKey(
      viewer, " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ",
      "\r\x1b" "WSC");
  if (answer == kEsc) {
    state.escaped = true;
    return;
  }
  state.escaped = false;
  if (header.sectionStartCount == 0 && answer == 'S') answer = 'W';
  if (answer == 'W') {
    state.rangeFirst = 1;
    state.rangeLast = header.lineCount;
  } else if (answer == 'S') {
    state.rangeFirst = SectionFirstLine(viewer);
    state.rangeLast = SectionLastLine(viewer);
  } else {
    const int screenLast = state.topLine + state.screenRows - 3;
    state.rangeFirst = state.topLine;
    state.rangeLast = static_cast<uint16_t>(std::min<int>(screenLast, header.lineCount));
  }
}

void OutputLineText(const Viewer& viewer, uint16_t n, PlainLine& text) {
  PlainLine line;
  ExpandLine(*viewer.manuscript, n, true, line);
  const std::string& margin = viewer.state.marginText;
  const size_t marginLength = std::min<size_t>(margin.size(), kPlainLineCapacity);
  const size_t lineLength = std::min<size_t>(line.length, kPlainLineCapacity - marginLength);
  std::memcpy(text.chars, margin.data(), marginLength);
  std::memcpy(text.chars + marginLength, line.chars, lineLength);
  text.length = static_cast<uint8_t>(marginLength + lineLength);
}

}  // namespace quire
