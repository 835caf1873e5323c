// Placing a line's items on the endless row. One routine serves the page and
// the search highlight, so the highlight always covers the cells that show
// the found text.
#include "viewer/placement.h"

#include <algorithm>

#include "screen/screen.h"

namespace quire {

namespace {

constexpr std::string_view kTabBlanks = "        ";
// 73, not 74: unscrolled, a TAB met at column 73 is dropped although eight
// columns would still fit.
constexpr int kFirstDroppedTab = 73;

// Unscrolled, a TAB from column 73 on and a word that would pass column 80
// are left out.
bool DroppedAtRightEdge(uint8_t b, std::string_view chars, int column, bool word) {
  if (b == kTabCode) return column >= kFirstDroppedTab;
  return word && column + static_cast<int>(chars.size()) > kColumns + 1;
}

}  // namespace

LinePlacer StartPlacing(const Manuscript& manuscript, uint16_t n, int columnOffset) {
  LinePlacer placer;
  placer.manuscript = &manuscript;
  placer.line = OpenLine(manuscript, n);
  placer.unscrolled = columnOffset == 0;
  placer.column = manuscript.header.leftMargin + 1 - columnOffset;
  return placer;
}

bool PlaceNext(LinePlacer& p, PlacedItem& item) {
  while (p.next < p.line.length) {
    const uint8_t* at = p.line.bytes + p.next++;
    const uint8_t b = *at;
    if (IsStyleCode(b)) {
      p.styled = IsStyleOn(b);
      continue;
    }
    const bool word = IsWordCode(*p.manuscript, p.line, b);
    item.byte = b;
    item.styled = p.styled;
    item.column = p.column;
    if (b == kTabCode) {
      item.chars = kTabBlanks;
    } else if (word) {
      item.chars = WordFor(*p.manuscript, b);
    } else if (b == kHiddenChar) {
      item.chars = {};
    } else {
      item.chars = std::string_view(reinterpret_cast<const char*>(at), 1);
    }
    item.dropped = p.unscrolled && DroppedAtRightEdge(b, item.chars, p.column, word);
    if (!item.dropped) p.column += static_cast<int>(item.chars.size());
    return true;
  }
  return false;
}

VisiblePart VisibleChars(const PlacedItem& item) {
  if (item.dropped) return {};
  const int size = static_cast<int>(item.chars.size());
  const int first = std::clamp(1 - item.column, 0, size);
  const int end = std::clamp(kColumns + 1 - item.column, 0, size);
  return {first, std::max(end - first, 0)};
}

}  // namespace quire
