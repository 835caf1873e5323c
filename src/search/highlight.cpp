// The match's columns are those at which the page shows each character of
// the line's text: the placing routine that the page draws with gives them,
// and a hidden '~', an item dropped at the right edge, a wide character cut
// by an edge and what is scrolled out of view get none.
#include "search/highlight.h"

#include "screen/window.h"
#include "viewer/placement.h"

namespace quire {

namespace {

int CountShown(const ShownColumns& shown, int position, int length) {
  int count = 0;
  for (int i = 0; i < length && position - 1 + i < static_cast<int>(shown.size()); ++i) {
    if (shown[static_cast<size_t>(position - 1 + i)] != 0) ++count;
  }
  return count;
}

}  // namespace

void FindShownColumns(const Viewer& viewer, uint16_t n, int columnOffset, ShownColumns& out) {
  out.clear();
  LinePlacer placer = StartPlacing(*viewer.manuscript, n, columnOffset);
  for (PlacedItem placed; PlaceNext(placer, placed);) {
    const VisiblePart part = VisibleColumns(placed);
    const bool mark = placed.item.kind == ItemKind::Char && placed.item.width == 0;
    for (int k = 0; k < TextLength(placed); ++k) {
      // A mark is highlighted with the character it joins; a TAB column by column.
      const bool shown = mark ? placed.markColumn != 0
                              : placed.item.kind == ItemKind::Tab ? k >= part.first && k < part.first + part.count
                                                                  : part.count > 0;
      const int column = mark ? placed.markColumn : placed.column + (placed.item.kind == ItemKind::Tab ? k : 0);
      out.push_back(static_cast<uint8_t>(shown ? column : 0));
    }
  }
}

uint8_t OffsetShowingMatch(const Viewer& viewer, uint16_t n, int position, int length) {
  ShownColumns shown;
  const uint8_t current = viewer.state.columnOffset;
  FindShownColumns(viewer, n, current, shown);
  if (CountShown(shown, position, length) == length) return current;
  int best = current, bestCount = 0;
  for (int offset = 0; offset <= kMaxColumnOffset; ++offset) {
    FindShownColumns(viewer, n, offset, shown);
    const int count = CountShown(shown, position, length);
    if (count > bestCount) {
      best = offset;
      bestCount = count;
    }
  }
  return static_cast<uint8_t>(best);
}

void HighlightMatch(Viewer& viewer, uint16_t n, uint8_t row, int position, int length) {
  if (row < 2 || row > viewer.state.screenRows - 1) return;
  ShownColumns shown;
  FindShownColumns(viewer, n, viewer.state.columnOffset, shown);
  Screen& screen = *viewer.screen;
  for (int i = 0; i < length && position - 1 + i < static_cast<int>(shown.size()); ++i) {
    const int column = shown[static_cast<size_t>(position - 1 + i)];
    if (column == 0) continue;
    // Both cells of a wide character.
    const Cell* cell = CellAt(screen, column, row);
    ColourRun(screen, column, row, viewer.state.foundColour, cell != nullptr && cell->width == 2 ? 2 : 1);
  }
}

}  // namespace quire
