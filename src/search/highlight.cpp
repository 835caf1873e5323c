// The match's columns are those at which the page shows each character of
// the plain text: the placing routine that the page draws with gives them,
// and a hidden '~', an item dropped at the right edge and what is scrolled
// out of view get none.
#include "search/highlight.h"

#include "screen/window.h"
#include "viewer/placement.h"

namespace quire {

namespace {

int CountShown(const ShownColumns& shown, uint8_t position, int length) {
  int count = 0;
  for (int i = 0; i < length && position - 1 + i < kPlainLineCapacity; ++i) {
    if (shown[static_cast<size_t>(position - 1 + i)] != 0) ++count;
  }
  return count;
}

}  // namespace

void FindShownColumns(const Viewer& viewer, uint16_t n, uint8_t columnOffset, ShownColumns& out) {
  out.fill(0);
  LinePlacer placer = StartPlacing(*viewer.manuscript, n, columnOffset);
  size_t e = 0;  // the plain text's next character
  for (PlacedItem item; e < out.size() && PlaceNext(placer, item);) {
    const VisiblePart part = VisibleChars(item);
    for (int k = 0; k < PlainWidth(item) && e < out.size(); ++k, ++e) {
      const bool shown = k >= part.first && k < part.first + part.count;
      out[e] = static_cast<uint8_t>(shown ? item.column + k : 0);
    }
  }
}

uint8_t OffsetShowingMatch(const Viewer& viewer, uint16_t n, uint8_t position, int length) {
  ShownColumns shown;
  const uint8_t current = viewer.state.columnOffset;
  FindShownColumns(viewer, n, current, shown);
  if (CountShown(shown, position, length) == length) return current;
  int best = current, bestCount = 0;
  for (int offset = 0; offset <= kMaxColumnOffset; ++offset) {
    FindShownColumns(viewer, n, static_cast<uint8_t>(offset), shown);
    const int count = CountShown(shown, position, length);
    if (count > bestCount) {
      best = offset;
      bestCount = count;
    }
  }
  return static_cast<uint8_t>(best);
}

void HighlightMatch(Viewer& viewer, uint16_t n, uint8_t row, uint8_t position, int length) {
  if (row < 2 || row > viewer.state.screenRows - 1) return;
  ShownColumns shown;
  FindShownColumns(viewer, n, viewer.state.columnOffset, shown);
  Screen& screen = *viewer.screen;
  for (int i = 0; i < length && position - 1 + i < kPlainLineCapacity; ++i) {
    const int column = shown[static_cast<size_t>(position - 1 + i)];
    if (column == 0) continue;
    ColourRun(screen, column, row, viewer.state.foundColour, 1);
  }
}

}  // namespace quire
