// Page drawing. Lines are drawn item by item as the
// line reading gives them (no line buffer), where the placing routine puts
// them: a TAB is eight blank columns, a word code its word-table entry, a
// character its width, style switches change between textColour and
// styleColour, '~' is not drawn, and the row shows the 80 columns of the
// line that the sideways offset brings into view.
#include "viewer/page.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "manuscript/unicode.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/placement.h"

namespace quire {

void DrawPage(Viewer& viewer) {
  const int rows = viewer.state.screenRows;
  for (int r = 2; r <= rows - 1; ++r) {
    DrawLine(viewer, static_cast<LineNumber>(viewer.state.topLine + r - 2), static_cast<uint8_t>(r));
  }
}

namespace {

uint64_t RowStamp(const Screen& screen, int row) { return screen.rowStamps[static_cast<size_t>(row - 1)]; }

// What DrawLine draws of line n on a row now: a line past the text's end
// is a blank row, which stays right while the line is still past it (a
// text only grows).
DrawnRow Drawing(const Viewer& viewer, LineNumber n) {
  const ViewState& state = viewer.state;
  return {0, viewer.manuscript, n <= TotalLines(*viewer.manuscript) ? n : 0, state.columnOffset,
          state.textColour, state.styleColour};
}

// Row shows what DrawLine would draw of line n now.
bool Shows(const Viewer& viewer, int row, LineNumber n) {
  if (static_cast<size_t>(row) >= viewer.drawnRows.size()) return false;
  DrawnRow wanted = Drawing(viewer, n);
  wanted.stamp = RowStamp(*viewer.screen, row);
  return viewer.drawnRows[static_cast<size_t>(row)] == wanted;
}

// What the text rows show moves with them, count rows down or up (the
// freed rows' stamps are new).
void MoveDrawnRows(Viewer& viewer, int count, bool down) {
  const int top = 2, bottom = viewer.state.screenRows - 1;
  std::vector<DrawnRow>& drawn = viewer.drawnRows;
  if (drawn.size() <= static_cast<size_t>(bottom) || count < 1 || count > bottom - top) return;
  const auto first = drawn.begin() + top, last = drawn.begin() + bottom + 1;
  std::rotate(first, down ? last - count : first + count, last);
}

}  // namespace

void MovePage(Viewer& viewer, LineNumber from) {
  const int rows = viewer.state.screenRows, textRows = rows - 2;
  const LineNumber to = viewer.state.topLine;
  const long shift = long{to} - long{from};  // rows the text moves up
  const int moved = static_cast<int>(std::min<long>(shift < 0 ? -shift : shift, textRows));
  // Which rows that stay on the page (at their rows after the move) show
  // their lines still.
  std::array<bool, 256> right{};
  int kept = 0;
  for (int r = 2; r <= rows - 1; ++r) {
    const int before = shift > 0 ? r + moved : r - moved;
    right[static_cast<size_t>(r)] = before >= 2 && before <= rows - 1 &&
                                    Shows(viewer, before, static_cast<LineNumber>(to + r - 2));
    kept += right[static_cast<size_t>(r)];
  }
  if (kept == 0) {
    DrawPage(viewer);
    return;
  }
  // The rows new to the page are drawn whole: they need not be blanked.
  RotateBand(*viewer.screen, 2, rows - 1, moved, shift > 0);
  MoveDrawnRows(viewer, moved, shift < 0);
  for (int r = 2; r <= rows - 1; ++r) {
    if (!right[static_cast<size_t>(r)]) DrawLine(viewer, static_cast<LineNumber>(to + r - 2), static_cast<uint8_t>(r));
  }
}

int LastPageTop(const Viewer& viewer) {
  return std::max(static_cast<int>(TotalLines(*viewer.manuscript)) - (viewer.state.screenRows - 3), 1);
}

namespace {

// PC codes in one attribute for columns that follow each other on a row,
// gathered to be written in one WriteAt: a row is mostly such runs, and a
// WriteAt for each character cost more than the rest of its drawing. The
// cells come out as the writes one by one would leave them; whatever
// writes otherwise (a Unicode character, a mark) writes the run first.
struct CellRun {
  Screen& screen;
  uint8_t row;
  int column = 0, length = 0;  // the run's first column and its codes
  uint8_t attr = 0;
  char codes[kColumns] = {};
};

void WriteRun(CellRun& run) {
  if (run.length > 0) WriteAt(run.screen, run.column, run.row, run.attr, std::string_view(run.codes, static_cast<size_t>(run.length)));
  run.length = 0;
}

// Adds codes for columns column.. (all in 1..80) in attr.
void AddToRun(CellRun& run, int column, uint8_t attr, std::string_view codes) {
  if (run.length > 0 && (column != run.column + run.length || attr != run.attr)) WriteRun(run);
  if (run.length == 0) run.column = column, run.attr = attr;
  std::copy(codes.begin(), codes.end(), run.codes + run.length);
  run.length += static_cast<int>(codes.size());
}

// Draws the part of a placed item that is in view: a TAB's blanks, a
// classic character by its PC code, a Unicode one by its width, a mark on
// the character it joins; a wide character that an edge cuts leaves blanks
// in the columns in view.
void DrawItem(CellRun& run, const LinePlacer& placer, const PlacedItem& placed, uint8_t attr) {
  const LineItem& item = placed.item;
  if (placed.dropped || item.kind == ItemKind::Hidden) return;
  if (item.kind == ItemKind::Char && item.width == 0) {
    WriteRun(run);
    if (placed.markColumn != 0) AddMark(run.screen, placed.markColumn, run.row, item.ch);
    return;
  }
  const VisiblePart part = VisibleColumns(placed);
  if (item.kind == ItemKind::Tab) {
    if (part.count > 0) AddToRun(run, placed.column + part.first, attr, Blanks(part.count));
    return;
  }
  if (part.count == 0) {
    const int first = std::max(placed.column, 1), last = std::min(placed.column + placed.width - 1, kColumns);
    if (first <= last) AddToRun(run, first, attr, Blanks(last - first + 1));
  } else if (placer.reader.unicode) {
    WriteRun(run);
    WriteCharAt(run.screen, placed.column, run.row, attr, item.ch);
  } else {
    AddToRun(run, placed.column, attr, std::string_view(reinterpret_cast<const char*>(&item.code), 1));
  }
}

// The row of a line whose characters each take one column, gathered a
// character at a time: the characters in view, whether each is styled, and
// how many the line has so far.
struct PlainRow {
  long skip = 0;  // the line's characters left of column 1 (negative: the margin's columns)
  long count = 0;
  bool styled = false;  // the style in force
  char codes[kColumns];
  bool inStyle[kColumns];
};

void AddChar(PlainRow& row, char code) {
  const long column = row.count++ - row.skip;  // 0-based
  if (column >= 0 && column < kColumns) {
    row.codes[column] = code;
    row.inStyle[column] = row.styled;
  }
}

// What a byte of a line is to a plain row: a character of one column, a
// style switch, or neither; a classic word code comes before this.
enum class RowByte : uint8_t { character, styleOn, styleOff, other };

constexpr std::array<RowByte, 256> RowBytes(bool unicode) {
  std::array<RowByte, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    const auto code = static_cast<uint8_t>(b);
    if (IsStyleCode(code)) {
      kinds[code] = IsStyleOn(code) ? RowByte::styleOn : RowByte::styleOff;
    } else if (unicode ? code < 0x20 || code > 0x7E : code == kTabCode || code == kHiddenChar) {
      kinds[code] = RowByte::other;
    }
  }
  return kinds;
}

constexpr std::array<RowByte, 256> kClassicRowBytes = RowBytes(false), kUnicodeRowBytes = RowBytes(true);

// Takes byte b, of that kind, into the row; false for a byte that no plain
// row holds.
bool TakeRowByte(PlainRow& row, RowByte kind, uint8_t b) {
  switch (kind) {
    case RowByte::character: AddChar(row, static_cast<char>(b)); break;
    case RowByte::styleOn: row.styled = true; break;
    case RowByte::styleOff: row.styled = false; break;
    case RowByte::other: return false;
  }
  return true;
}

// A classic line's characters, words expanded, when each of its items but
// the style switches takes one column (no TAB or '~'; a word's characters
// always do); false for any other line.
bool ClassicRow(const Manuscript& m, LineNumber n, PlainRow& row) {
  const StoredLine line = OpenLine(m, n);
  const bool words = m.header.compressed != 0 && !line.literal;
  for (size_t i = 0; i < line.length; ++i) {
    const uint8_t b = line.bytes[i];
    if (words && b >= kFirstWordCode && b <= kLastWordCode && !WordFor(m, b).empty()) {
      for (const char c : WordFor(m, b)) AddChar(row, c);
      continue;
    }
    if (!TakeRowByte(row, kClassicRowBytes[b], b)) return false;
  }
  return true;
}

// A Unicode line's characters up to column 81 when they are printable
// ASCII and style switches: a mark after column 80 (also after a switch
// there) would join the character in column 80, and what follows a
// character in column 81 changes nothing in view. False for any other line.
bool UnicodeRow(const Manuscript& m, LineNumber n, PlainRow& row) {
  const UnicodeLine line = OpenUnicodeLine(m, n);
  const long enough = row.skip + kColumns + 1;
  for (size_t i = 0; i < line.length && row.count < enough; ++i) {
    const uint8_t b = line.bytes[i];
    if (!TakeRowByte(row, kUnicodeRowBytes[b], b)) return false;
  }
  return true;
}

// A line whose characters each take one column (printable, no TAB or '~'),
// drawn as the row it makes: the margin in textColour, the characters in
// view in their colours, then blanks in the style in force at the line's
// end, a run of one colour a write. The page's lines are mostly such, and
// placing them item by item cost four times as much. False, drawing
// nothing, for any other line, and for a classic line that passes column
// 80 unscrolled (a word that would pass it is dropped).
bool DrawPlainLine(Viewer& viewer, LineNumber n, uint8_t row) {
  const Manuscript& m = *viewer.manuscript;
  const ViewState& state = viewer.state;
  PlainRow plain;
  plain.skip = long{state.columnOffset} - m.header.leftMargin;
  if (m.kind == ManuscriptKind::Unicode) {
    if (!UnicodeRow(m, n, plain)) return false;
  } else if (!ClassicRow(m, n, plain) ||
             (state.columnOffset == 0 && m.header.leftMargin + plain.count > kColumns)) {
    return false;
  }
  for (int c = 0; c < kColumns; ++c) {
    const long at = plain.skip + c;  // the line's character at column c + 1
    if (at < 0 || at >= plain.count) {
      plain.codes[c] = ' ';
      plain.inStyle[c] = at >= 0 && plain.styled;
    }
  }
  for (int c = 0; c < kColumns;) {
    int end = c + 1;
    while (end < kColumns && plain.inStyle[end] == plain.inStyle[c]) ++end;
    WriteAt(*viewer.screen, c + 1, row, plain.inStyle[c] ? state.styleColour : state.textColour,
            std::string_view(plain.codes + c, static_cast<size_t>(end - c)));
    c = end;
  }
  return true;
}

}  // namespace

void DrawLine(Viewer& viewer, LineNumber n, uint8_t row) {
  if (n > TotalLines(*viewer.manuscript)) {
    WriteAt(*viewer.screen, 1, row, viewer.state.textColour, Blanks(kColumns));
  } else if (!DrawPlainLine(viewer, n, row)) {
    DrawLineByItems(viewer, n, row);
  }
  if (row < 1 || row > viewer.screen->rows) return;
  if (viewer.drawnRows.size() <= size_t{row}) viewer.drawnRows.resize(size_t{row} + 1);
  DrawnRow& drawn = viewer.drawnRows[row];
  drawn = Drawing(viewer, n);
  drawn.stamp = RowStamp(*viewer.screen, row);
}

void DrawLineByItems(Viewer& viewer, LineNumber n, uint8_t row) {
  Screen& screen = *viewer.screen;
  const Manuscript& m = *viewer.manuscript;
  const ViewState& state = viewer.state;
  if (n > TotalLines(m)) {
    WriteAt(screen, 1, row, state.textColour, Blanks(kColumns));
    return;
  }
  CellRun run{screen, row};
  const int marginShown = std::clamp(m.header.leftMargin - state.columnOffset, 0, kColumns);
  if (marginShown > 0) AddToRun(run, 1, state.textColour, Blanks(marginShown));
  LinePlacer placer = StartPlacing(m, n, state.columnOffset);
  for (PlacedItem placed; PlaceNext(placer, placed);) {
    DrawItem(run, placer, placed, placed.styled ? state.styleColour : state.textColour);
  }
  // The rest of the row is blank in the style in force at the line's end,
  // also when the whole line lies left of the view.
  const int rest = std::max(placer.column, 1);
  const uint8_t a = placer.styled ? state.styleColour : state.textColour;
  if (rest <= kColumns) AddToRun(run, rest, a, Blanks(kColumns + 1 - rest));
  WriteRun(run);
}

int ColumnLimit(const Viewer& viewer) {
  const Manuscript& m = *viewer.manuscript;
  if (m.kind != ManuscriptKind::Unicode) return kMaxColumnOffset;
  int limit = 0;
  for (int r = 2; r <= viewer.state.screenRows - 1; ++r) {
    limit = std::max(limit, LineEnd(m, static_cast<LineNumber>(viewer.state.topLine + r - 2)) - kColumns);
  }
  // A line of control characters (^X, two columns a byte) can be wider than
  // the offset counts.
  return std::min<int>(limit, UINT16_MAX);
}


void ScrollTextArea(Viewer& viewer, bool down) {
  ScrollBand(*viewer.screen, 2, viewer.state.screenRows - 1, !down);
  MoveDrawnRows(viewer, 1, down);
}

}  // namespace quire
