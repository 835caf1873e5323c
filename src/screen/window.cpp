// Boxes, frames, centred texts, saved regions and the window stack. All
// drawing goes through WriteAt, so nothing is stored outside the grid; a
// shadow or a saved rectangle that reaches past the screen's edge saves
// blanks for the missing cells and gives nothing back there.
#include "screen/window.h"

#include <algorithm>

namespace quire {

namespace {

// Each row's index is a BoxStyle value, since BoxStyleChars uses the style as subscript, and
// within a row the order is that of BoxChars' fields: four corners, then horizontal, then
// vertical.
constexpr BoxChars kBoxStyles[] = {
    {32, 32, 32, 32, 32, 32},        // 0 blank
    {218, 191, 192, 217, 196, 179},  // 1 single lines
    {201, 187, 200, 188, 205, 186},  // 2 double lines
    {214, 183, 211, 189, 196, 186},  // 3 single horizontal, double vertical
    {213, 184, 212, 190, 205, 179},  // 4 double horizontal, single vertical
};

// The view points at ch itself, so the byte has to outlive it; DrawBox passes fields of a local
// that lives until it returns.
std::string_view OneChar(const uint8_t& ch) {
  return std::string_view(reinterpret_cast<const char*>(&ch), 1);
}

// Gives each cell of a run the shadow colours; the characters stay.
void ShadowRun(Screen& screen, int column, int row, int count, bool down) {
  for (int i = 0; i < count; ++i) {
    const int c = down ? column : column + i;
    const int r = down ? row + i : row;
    ColourRun(screen, c, r, MakeAttr(shadowFg, shadowBg), 1);
  }
}

// A rectangle's side that cuts a wide character in half moves out by a
// column, so that saving and giving back the rectangle keeps both halves.
void TakeWholeCharacters(const Screen& screen, uint8_t& left, uint8_t top, uint8_t& right, uint8_t bottom) {
  for (int row = top; row <= bottom; ++row) {
    const Cell* first = CellAt(screen, left, row);
    const Cell* last = CellAt(screen, right, row);
    // Width 0 marks padding, whose character stands one column to the left: with left at 10 on a
    // padding cell, the saved rectangle starts at 9.
    if (first != nullptr && first->width == 0 && left > 1) --left;
    // Width 2 marks the first half of a wide character, so its padding at right + 1 is taken in
    // too; the sides never leave 1..kColumns.
    if (last != nullptr && last->width == 2 && right < kColumns) ++right;
  }
}

// A cell at the side of a given-back rectangle whose other half lies
// outside it and is no longer there becomes a blank.
void MendSide(Screen& screen, int column, int row) {
  Cell* cell = CellAt(screen, column, row);
  if (cell == nullptr) return;
  const Cell* before = CellAt(screen, column - 1, row);
  const Cell* after = CellAt(screen, column + 1, row);
  // At the grid's edge the neighbour is null, which counts as a missing half just as a neighbour
  // of the wrong width does.
  const bool lonePadding = cell->width == 0 && (before == nullptr || before->width != 2);
  const bool loneWide = cell->width == 2 && (after == nullptr || after->width != 0);
  if (lonePadding || loneWide) {
    *cell = Cell{U' ', cell->attr};
    // The cell was changed through its pointer, so the row has to be reported as changed here.
    MarkRowChanged(screen, row);
  }
}

}  // namespace

BoxChars BoxStyleChars(BoxStyle style) {
  // The range check keeps negative and large styles from indexing past the table.
  if (style >= kBlankBox && style <= kDoubleSingleBox) return kBoxStyles[style];
  // Only the low byte counts: style 298 draws every part with character 42.
  const auto ch = static_cast<uint8_t>(style & 0xFF);
  return {ch, ch, ch, ch, ch, ch};
}

void ClearArea(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg) {
  // Cut before the width is taken: left 75 and right 90 give six blanks, for columns 75 to 80.
  right = std::min(right, kColumns);
  const std::string blanks = RepeatChar(right - left + 1, ' ');
  for (int row = top; row <= bottom; ++row) WriteAt(screen, left, row, MakeAttr(fg, bg), blanks);
}

void DrawBox(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
             BoxStyle style) {
  const BoxChars box = BoxStyleChars(style);
  const uint8_t attr = MakeAttr(fg, bg);
  // The corners are written separately, so the run is two shorter than the box is wide: left 10
  // and right 20 give nine characters, at 11 to 19.
  const std::string horizontal = RepeatChar(right - left - 1, box.horizontal);
  WriteAt(screen, left, top, attr, OneChar(box.topLeft));
  WriteAt(screen, left + 1, top, attr, horizontal);
  WriteAt(screen, right, top, attr, OneChar(box.topRight));
  // Only the rows strictly between top and bottom get sides; a box two rows high has none.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    WriteAt(screen, left, row, attr, OneChar(box.vertical));
    WriteAt(screen, right, row, attr, OneChar(box.vertical));
  }
  WriteAt(screen, left, bottom, attr, OneChar(box.bottomLeft));
  WriteAt(screen, left + 1, bottom, attr, horizontal);
  WriteAt(screen, right, bottom, attr, OneChar(box.bottomRight));
}

void DrawFrame(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
               BoxStyle style) {
  // Clearing comes first because it covers the cells of the outline too.
  ClearArea(screen, left, top, right, bottom, fg, bg);
  DrawBox(screen, left + 1, top, right - 1, bottom, fg, bg, style);
}

void WriteAtColours(Screen& screen, int column, int row, uint8_t fg, uint8_t bg,
                    std::string_view text) {
  WriteAt(screen, column, row, MakeAttr(fg, bg), text.substr(0, kColumns));
}

int CentredColumn(int left, int right, size_t length) {
  const int width = right - left + 1;
  // Signed, so that the comparison also holds when right lies before left and width is zero or
  // negative.
  const int size = static_cast<int>(length);
  // For columns 1 to 80 and length 11, 69 columns are spare and 69 / 2 gives 34: the text starts
  // at 35, with 34 blanks before it and 35 after.
  return size >= width ? left : left + (width - size) / 2;
}

void WriteCentred(Screen& screen, int left, int right, int row, uint8_t fg, uint8_t bg,
                  std::string_view text) {
  // Cut before centring, so that the column is worked out from the length really written.
  text = text.substr(0, kColumns);
  WriteAtColours(screen, CentredColumn(left, right, text.size()), row, fg, bg, text);
}

void WriteCentredUtf8(Screen& screen, int left, int right, int row, uint8_t fg, uint8_t bg,
                      std::string_view utf8) {
  // The byte count would centre wrongly, as a character can take several bytes but one or two
  // columns.
  const int width = WrittenWidth(utf8);
  WriteUtf8At(screen, CentredColumn(left, right, static_cast<size_t>(width)), row, MakeAttr(fg, bg), utf8, right);
}

size_t RegionSize(int left, int top, int right, int bottom) {
  // Tested before the conversion below, where a negative side would turn into a huge size_t.
  if (top > bottom || left > right) return 0;
  return static_cast<size_t>(right - left + 1) * static_cast<size_t>(bottom - top + 1);
}

void SaveRegion(const Screen& screen, int left, int top, int right, int bottom,
                std::span<Cell> buffer) {
  // A buffer that is too small is left untouched rather than partly filled.
  if (buffer.size() < RegionSize(left, top, right, bottom)) return;
  size_t i = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) buffer[i++] = ReadCell(screen, column, row);
  }
}

void RestoreRegion(Screen& screen, int left, int top, int right, int bottom,
                   std::span<const Cell> buffer) {
  if (buffer.size() < RegionSize(left, top, right, bottom)) return;
  size_t i = 0;
  for (int row = top; row <= bottom; ++row) {
    // i also advances over cells outside the grid, which keeps the buffer in step with the order
    // in which SaveRegion filled it.
    for (int column = left; column <= right; ++column, ++i) {
      if (CellAt(screen, column, row) != nullptr) PutCell(screen, column, row, buffer[i]);
    }
    // The sides are mended once the whole row is back, because MendSide looks at the neighbours on
    // both sides.
    MendSide(screen, left, row);
    MendSide(screen, right, row);
  }
}

Cell ReadCell(const Screen& screen, int column, int row) {
  const Cell* cell = CellAt(screen, column, row);
  return cell ? *cell : Cell{};
}

char32_t ReadCellChar(const Screen& screen, int column, int row) {
  return ReadCell(screen, column, row).ch;
}

CursorState GetCursor(const Screen& screen) {
  return {screen.cursorColumn, screen.cursorRow, static_cast<uint8_t>(screen.cursorFirstLine & 0x0F),
          static_cast<uint8_t>(screen.cursorLastLine & 0x0F)};
}

void SetCursorPos(Screen& screen, int column, int row) { MoveCursor(screen, column, row); }

void SetCursorShape(Screen& screen, uint8_t firstLine, uint8_t lastLine) {
  screen.cursorFirstLine = firstLine & 0x0F;
  screen.cursorLastLine = lastLine & 0x0F;
}

bool OpenWindow(Screen& screen, int left, int top, int right, int bottom, uint8_t fg, uint8_t bg,
                BoxStyle style) {
  // Past the stack's room the window is only counted, so that its
  // CloseWindow pops nothing that belongs to another window.
  if (screen.windowCount >= kMaxWindows) {
    ++screen.windowCount;
    return false;
  }
  const bool shadowStyle = style >= kShadowed && style <= kDoubleSingleBox + kShadowed;
  // The side shadow stands at left - 1, which exists only from column 2 on.
  const bool shadow = shadowStyle && left > 1;
  // Taken off even when there is no room for the shadow; otherwise style 6 would reach
  // BoxStyleChars as a character code instead of single lines.
  if (shadowStyle) style -= kShadowed;
  // Only cells of the grid can change, so the saved rectangle is kept to it.
  WindowRecord& record = screen.windows[screen.windowCount++];
  // Clamped as int before narrowing, so a negative or large coordinate cannot wrap in the uint8_t.
  // With a shadow the rectangle grows by one column and one row: left 10 and bottom 12 save from
  // column 9 down to row 13.
  record.left = static_cast<uint8_t>(std::clamp(shadow ? left - 1 : left, 1, kColumns));
  record.top = static_cast<uint8_t>(std::clamp(top, 1, static_cast<int>(screen.rows)));
  record.right = static_cast<uint8_t>(std::clamp(right, 1, kColumns));
  record.bottom =
      static_cast<uint8_t>(std::clamp(shadow ? bottom + 1 : bottom, 1, static_cast<int>(screen.rows)));
  // This can widen the rectangle, so it has to come before the cells are sized and saved.
  TakeWholeCharacters(screen, record.left, record.top, record.right, record.bottom);
  record.cells.resize(RegionSize(record.left, record.top, record.right, record.bottom));
  // Must run before DrawFrame and ShadowRun, which overwrite what is saved here.
  SaveRegion(screen, record.left, record.top, record.right, record.bottom, record.cells);
  const CursorState cursor = GetCursor(screen);
  record.cursorColumn = cursor.column;
  record.cursorRow = cursor.row;
  record.cursorFirstLine = cursor.firstLine;
  record.cursorLastLine = cursor.lastLine;
  // Draws with the caller's coordinates, not the clamped ones, so a window partly off the screen
  // keeps its shape.
  DrawFrame(screen, left, top, right, bottom, fg, bg, style);
  if (shadow) {
    // For a window 10, 5, 30, 12 this colours column 9 in rows 6 to 13, and the next call row 13
    // in columns 10 to 29; together they form an L shifted left and down.
    ShadowRun(screen, left - 1, top + 1, bottom - top + 1, true);
    ShadowRun(screen, left, bottom + 1, right - left, false);
  }
  return true;
}

void ResaveWindow(Screen& screen, int left, int top, int right, int bottom) {
  // A window that was only counted has no record, and the top record belongs to another window.
  if (screen.windowCount == 0 || screen.windowCount > kMaxWindows) return;
  WindowRecord& record = screen.windows[screen.windowCount - 1];
  const int rows = screen.rows;
  // No shadow is added here: the rectangle passed in has to include the shadow's column and row
  // where the window has one.
  record.left = static_cast<uint8_t>(std::clamp(left, 1, kColumns));
  record.top = static_cast<uint8_t>(std::clamp(top, 1, rows));
  record.right = static_cast<uint8_t>(std::clamp(right, 1, kColumns));
  record.bottom = static_cast<uint8_t>(std::clamp(bottom, 1, rows));
  TakeWholeCharacters(screen, record.left, record.top, record.right, record.bottom);
  record.cells.resize(RegionSize(record.left, record.top, record.right, record.bottom));
  SaveRegion(screen, record.left, record.top, record.right, record.bottom, record.cells);
}

void CloseWindow(Screen& screen) {
  if (screen.windowCount == 0) return;
  // Windows beyond the stack's room close first, by count alone, before any record is popped.
  if (screen.windowCount > kMaxWindows) {
    --screen.windowCount;
    return;
  }
  // Windows close in the reverse order of opening, as each record holds the screen as it stood
  // beneath that window.
  WindowRecord& record = screen.windows[--screen.windowCount];
  RestoreRegion(screen, record.left, record.top, record.right, record.bottom, record.cells);
  SetCursorPos(screen, record.cursorColumn, record.cursorRow);
  SetCursorShape(screen, record.cursorFirstLine, record.cursorLastLine);
  record.cells.clear();
}

}  // namespace quire
