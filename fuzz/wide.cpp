// Fuzz target: placing and drawing Unicode lines (wide characters, marks,
// controls, bytes that are no UTF-8) and their highlight, on small Unicode
// manuscripts made from the input. Input: a byte for the margin (0..80), two
// bytes of a sideways offset, a byte whose low bit sets styles in the
// lines; the rest is the text, lines ended by LF. Each line is drawn at
// offsets 0, 1, the input's and the line's last, and checked against an
// endless row worked out here from the line's items: the grid holds no
// half wide character and no control character, each cell shows its
// endless cell or, where an edge cuts a wide character, a blank, and the
// highlight's columns show their characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "screen/charset.h"
#include "search/highlight.h"
#include "terminal/headless.h"
#include "terminal/present.h"
#include "viewer/page.h"
#include "viewer/placement.h"

namespace {

using namespace quire;

constexpr int kMostLines = 6;
constexpr size_t kMostLineBytes = 3000;
constexpr uint8_t kText = 0x17, kStyle = 0x1E;

[[noreturn]] void Broken(const char* rule, LineNumber n, int offset, int column) {
  std::fprintf(stderr, "broken: %s (line %u, offset %d, column %d)\n", rule, n, offset, column);
  std::abort();
}

// One column of the endless row: a character's first column (with its
// marks), a wide character's second, or a blank.
struct Endless {
  char32_t ch = U' ';
  int width = 1;  // 1, 2 (a wide character's first column), 0 (its second)
  char32_t marks[kCellMarks] = {};
  int markCount = 0;
  bool styled = false;
};

std::vector<Endless> EndlessRow(const Manuscript& m, LineNumber n, bool& styledAtEnd) {
  std::vector<Endless> row(m.header.leftMargin);
  LineReader reader = StartReading(m, n);
  bool styled = false;
  int last = -1;  // the endless column of the last character, which a mark joins
  for (LineItem item; ReadItem(reader, item);) {
    if (item.kind == ItemKind::Style) {
      styled = IsStyleOn(item.style);
    } else if (item.width == 0) {
      if (last >= 0 && row[static_cast<size_t>(last)].markCount < kCellMarks) {
        Endless& base = row[static_cast<size_t>(last)];
        base.marks[base.markCount++] = item.ch;
      }
    } else {
      last = static_cast<int>(row.size());
      row.push_back({item.ch, item.width, {}, 0, styled});
      if (item.width == 2) row.push_back({0, 0, {}, 0, styled});
    }
  }
  styledAtEnd = styled;
  return row;
}

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

void CheckGrid(const Screen& screen, LineNumber n, int offset) {
  Presenter presenter;
  for (int c = 1; c <= kColumns; ++c) {
    const Cell& cell = *CellAt(screen, c, 2);
    if (cell.width == 0 && (c == 1 || CellAt(screen, c - 1, 2)->width != 2)) Broken("a padding cell without its character", n, offset, c);
    if (cell.width == 2 && (c == kColumns || CellAt(screen, c + 1, 2)->width != 0)) Broken("a wide character without its padding", n, offset, c);
    if (cell.width != 0 && IsControl(cell.ch)) Broken("a control character in the grid", n, offset, c);
    for (const char byte : CellBytes(presenter, cell)) {
      if (static_cast<uint8_t>(byte) < 0x20 || byte == 0x7F) Broken("a control byte for the terminal", n, offset, c);
    }
  }
}

void CheckRow(Viewer& viewer, LineNumber n, int offset) {
  const Manuscript& m = *viewer.manuscript;
  const Screen& screen = *viewer.screen;
  bool styledAtEnd = false;
  const std::vector<Endless> row = EndlessRow(m, n, styledAtEnd);
  const auto at = [&](int column) {
    const size_t i = static_cast<size_t>(offset + column - 1);
    return i < row.size() ? row[i] : Endless{U' ', 1, {}, 0, styledAtEnd};
  };
  for (int c = 1; c <= kColumns; ++c) {
    const Cell& cell = *CellAt(screen, c, 2);
    Endless want = at(c);
    // A wide character cut by an edge shows as a blank in its half in view.
    const bool cutLeft = c == 1 && want.width == 0;
    const bool cutRight = c == kColumns && want.width == 2;
    if (cutLeft || cutRight) want = Endless{U' ', 1, {}, 0, want.styled};
    if (cell.attr != (want.styled ? kStyle : kText)) Broken("a cell's colour", n, offset, c);
    if (cell.width != want.width) Broken("a cell's width", n, offset, c);
    if (want.width == 0) continue;
    if (cell.ch != want.ch) Broken("a cell's character", n, offset, c);
    for (int k = 0; k < kCellMarks; ++k) {
      if (cell.marks[k] != want.marks[k]) Broken("a cell's marks", n, offset, c);
    }
  }
  // Each position of the line's text (one an item here: no TABs) with a
  // column shows its character there, a mark the character it joins.
  ShownColumns columns;
  FindShownColumns(viewer, static_cast<uint16_t>(n), offset, columns);
  LineReader reader = StartReading(m, n);
  size_t e = 0;
  for (LineItem item; ReadItem(reader, item);) {
    if (item.kind == ItemKind::Style) continue;
    if (e >= columns.size()) Broken("the highlight's columns cover the line", n, offset, 0);
    const int column = columns[e++];
    if (column > kColumns) Broken("a highlight column lies outside", n, offset, column);
    if (column == 0) continue;
    const Cell& cell = *CellAt(screen, column, 2);
    const bool shows = item.width == 0 ? cell.width != 0 : cell.ch == item.ch && cell.width == item.width;
    if (!shows) Broken("the highlight covers its character", n, offset, column);
  }
  if (e != columns.size()) Broken("the highlight's columns cover the line", n, offset, 0);
}

bool MakeManuscript(std::span<const uint8_t> in, Manuscript& m, int& offset) {
  if (in.size() < 4) return false;
  UnicodeFront front;
  front.leftMargin = static_cast<uint8_t>(in[0] % (kMaxMargin + 1));
  offset = in[1] | in[2] << 8;
  const bool styles = in[3] & 1;
  std::string text, line;
  int lines = 0;
  for (size_t i = 4; i < in.size() && lines < kMostLines; ++i) {
    const char c = static_cast<char>(in[i]);
    if (c == '\n' || line.size() == kMostLineBytes) {
      text += line + "\n";
      line.clear();
      ++lines;
      if (c == '\n') continue;
    }
    // Without styles, the style switches' bytes are shown as ^X.
    line += !styles && (c == 3 || c == 4 || c == 5 || c == 6 || c == 16 || c == 17) ? '\x01' : c;
  }
  if (lines < kMostLines) text += line + "\n";
  std::string error;
  if (!LoadManuscriptImage(WriteUnicodeImage(front, text), m, error)) __builtin_trap();  // written sound
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Manuscript manuscript;
  int offset = 0;
  if (!MakeManuscript(std::span(data, size), manuscript, offset)) return 0;
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  Viewer viewer;
  viewer.screen = &screen;
  viewer.manuscript = &manuscript;
  viewer.state.textColour = kText;
  viewer.state.styleColour = kStyle;
  for (LineNumber n = 1; n <= TotalLines(manuscript); ++n) {
    const int end = std::max(LineEnd(manuscript, n) - kColumns, 0);
    for (const int at : {0, 1, std::min(offset, end + 3), end}) {
      viewer.state.columnOffset = static_cast<uint16_t>(at);
      // Over a row that something else was drawn on: a line's cells replace it whole.
      WriteUtf8At(screen, 1, 2, 0x70, "中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文");
      DrawLine(viewer, n, 2);
      CheckGrid(screen, n, at);
      CheckRow(viewer, n, at);
    }
  }
  return 0;
}
