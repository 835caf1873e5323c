// The match's columns follow the page's drawing rules item by item: the
// sideways skip passes whole items over, a TAB draws only before column 73,
// a word only when it fits by column 80, '~' takes no column, and the plain
// text stops at 255 characters.
#include "search/highlight.h"

#include "screen/window.h"

namespace quire {

namespace {

// Fills the columns of the plain text's characters from out[e] on.
struct ColumnWriter {
  ShownColumns& out;
  size_t e = 0;
  // count characters shown from column (0: not shown).
  void Put(int count, int column) {
    for (int k = 0; k < count && e < out.size(); ++k) {
      out[e++] = static_cast<uint8_t>(column == 0 ? 0 : column + k);
    }
  }
};

// Characters an item adds to the plain text: '~' stays there although it
// takes no column.
int PlainWidth(const Manuscript& m, const StoredLine& line, uint8_t b) {
  return b == kHiddenChar ? 1 : ItemWidth(m, line, b);
}

// Where item b goes when the drawing column is c; moves c past it.
int PlaceItem(const Manuscript& m, const StoredLine& line, uint8_t b, int& c) {
  const int width = ItemWidth(m, line, b);
  if (b == kHiddenChar || IsStyleCode(b)) return 0;
  const bool fits = b == kTabCode ? c < 73 : c + width <= kColumns + 1;
  if (!fits) return 0;
  const int at = c;
  c += width;
  return at;
}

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
  const Manuscript& m = *viewer.manuscript;
  if (n < 1 || n > m.header.lineCount) return;
  const StoredLine line = OpenLine(m, n);
  ColumnWriter writer{out};
  size_t i = 0;
  int c = m.header.leftMargin + 1;
  if (columnOffset > 0) {
    int w = m.header.leftMargin;
    for (; i < line.length && w <= columnOffset; ++i) {
      w += ItemWidth(m, line, line.bytes[i]);
      writer.Put(PlainWidth(m, line, line.bytes[i]), 0);
    }
    c = w - columnOffset + 1;
  }
  for (; i < line.length && writer.e < out.size(); ++i) {
    const uint8_t b = line.bytes[i];
    const int width = PlainWidth(m, line, b);
    writer.Put(width, PlaceItem(m, line, b, c));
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
    const uint8_t ch = ReadCellChar(screen, column, row);
    WriteAt(screen, column, row, viewer.state.foundColour,
            std::string_view(reinterpret_cast<const char*>(&ch), 1));
  }
}

}  // namespace quire
