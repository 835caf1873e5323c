// The match's columns are those at which the page shows each character of
// the line's text: the placing routine that the page draws with gives them,
// and a hidden '~', an item dropped at the right edge, a wide character cut
// by an edge and what is scrolled out of view get none.
#include "search/highlight.h"

#include <algorithm>
#include <vector>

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

// Where a position of the line's text stands on the endless row (its column
// unscrolled, rules aside) and the columns that must be in view for it to
// show: a wide character's two, a mark's character's; width 0 for '~'.
struct Span {
  int column = 0;
  int width = 0;
};

void FindSpans(const Viewer& viewer, LineNumber n, std::vector<Span>& spans) {
  spans.clear();
  LinePlacer placer = StartPlacing(*viewer.manuscript, n, 1);
  Span last;  // the last character, which a mark joins
  for (PlacedItem placed; PlaceNext(placer, placed);) {
    const LineItem& item = placed.item;
    if (item.kind == ItemKind::Tab) {
      for (int k = 0; k < 8; ++k) spans.push_back({placed.column + 1 + k, 1});
      last = {};
    } else if (item.kind == ItemKind::Hidden) {
      spans.push_back({});
    } else if (item.width == 0) {
      spans.push_back(last);
    } else {
      last = {placed.column + 1, placed.width};
      spans.push_back(last);
    }
  }
}

}  // namespace

TextSpan ItemsToText(const Manuscript& manuscript, LineNumber n, uint32_t first, uint32_t last) {
  TextSpan span;
  LineReader reader = StartReading(manuscript, n);
  LineItem item;
  for (uint32_t index = 0; index <= last && ReadItem(reader, item); ++index) {
    const int length = item.kind == ItemKind::Style ? 0 : item.kind == ItemKind::Tab ? 8 : 1;
    if (index < first) {
      span.position += length;
    } else {
      span.length += length;
    }
  }
  return span;
}

void FindShownColumns(const Viewer& viewer, LineNumber n, int columnOffset, ShownColumns& out) {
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

uint16_t OffsetShowingMatch(const Viewer& viewer, LineNumber n, int position, int length, ShownColumns* out) {
  ShownColumns own;
  ShownColumns& shown = out != nullptr ? *out : own;
  const uint16_t current = viewer.state.columnOffset;
  FindShownColumns(viewer, n, current, shown);
  if (CountShown(shown, position, length) == length) return current;
  FindShownColumns(viewer, n, 0, shown);
  int best = current, bestCount = CountShown(shown, position, length);
  if (bestCount > 0) best = 0;
  // Scrolled, nothing is dropped: each position's column is its column at
  // offset 1, one more, less the offset.
  std::vector<Span> spans;
  FindSpans(viewer, n, spans);
  const int limit = viewer.manuscript->kind == ManuscriptKind::Unicode
                        ? std::clamp(LineEnd(*viewer.manuscript, n) - kColumns, 0, int{UINT16_MAX})
                        : kMaxColumnOffset;
  for (int offset = 1; offset <= limit; ++offset) {
    int count = 0;
    for (int i = 0; i < length && position - 1 + i < static_cast<int>(spans.size()); ++i) {
      const Span& s = spans[static_cast<size_t>(position - 1 + i)];
      count += s.width > 0 && s.column - offset >= 1 && s.column - offset + s.width - 1 <= kColumns;
    }
    if (count > bestCount) {
      best = offset;
      bestCount = count;
    }
  }
  if (out != nullptr && best != 0) FindShownColumns(viewer, n, best, *out);
  return static_cast<uint16_t>(best);
}

void HighlightMatch(Viewer& viewer, LineNumber n, uint8_t row, int position, int length) {
  ShownColumns shown;
  FindShownColumns(viewer, n, viewer.state.columnOffset, shown);
  HighlightShown(viewer, row, position, length, shown);
}

void HighlightShown(Viewer& viewer, uint8_t row, int position, int length, const ShownColumns& shown) {
  if (row < 2 || row > viewer.state.screenRows - 1) return;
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
