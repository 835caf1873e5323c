// Placing a line's items on the endless row. One routine serves the page and
// the search highlight, so the highlight always covers the cells that show
// the found text.
#include "viewer/placement.h"

#include <algorithm>

#include "screen/screen.h"

namespace quire {

namespace {

// 73, not 74: unscrolled, a TAB met at column 73 is dropped although eight
// columns would still fit.
constexpr int kFirstDroppedTab = 73;

// Unscrolled, a TAB from column 73 on and a word that would pass column 80
// are left out; a word is judged on its first character and goes whole.
bool DroppedAtRightEdge(LinePlacer& p, const LineItem& item) {
  if (item.kind == ItemKind::Tab) return p.column >= kFirstDroppedTab;
  if (item.wordLength == 0) return false;
  if (item.wordIndex == 0) p.droppingWord = p.column + item.wordLength > kColumns + 1;
  return p.droppingWord;
}

int ItemWidth(const LineItem& item) { return item.kind == ItemKind::Hidden ? 0 : item.width; }

}  // namespace

LinePlacer StartPlacing(const Manuscript& manuscript, LineNumber n, int columnOffset) {
  LinePlacer placer;
  placer.reader = StartReading(manuscript, n);
  placer.unscrolled = columnOffset == 0;
  placer.column = manuscript.header.leftMargin + 1 - columnOffset;
  return placer;
}

bool PlaceNext(LinePlacer& p, PlacedItem& placed) {
  LineItem item;
  while (ReadItem(p.reader, item)) {
    if (item.kind == ItemKind::Style) {
      p.styled = IsStyleOn(item.style);
      continue;
    }
    placed = PlacedItem{};
    placed.item = item;
    placed.styled = p.styled;
    placed.column = p.column;
    placed.dropped = p.unscrolled && DroppedAtRightEdge(p, item);
    placed.width = placed.dropped ? 0 : ItemWidth(item);
    if (item.kind == ItemKind::Char && item.width == 0) {
      placed.markColumn = p.lastShown;
    } else if (item.kind == ItemKind::Char && !placed.dropped) {
      const VisiblePart part = VisibleColumns(placed);
      p.lastShown = part.count > 0 ? placed.column : 0;
    } else if (!placed.dropped && placed.width > 0) {
      p.lastShown = 0;
    }
    p.column += placed.width;
    return true;
  }
  return false;
}

int LineEnd(const Manuscript& manuscript, LineNumber n) {
  if (n < 1 || n > TotalLines(manuscript)) return 0;
  // Scrolled by one column, nothing is dropped; the line ends a column further.
  LinePlacer placer = StartPlacing(manuscript, n, 1);
  for (PlacedItem placed; PlaceNext(placer, placed);) {
  }
  return placer.column;
}

}  // namespace quire
