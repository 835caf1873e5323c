// Where a stored line's items stand on the row. The line is laid out on an
// endless row: the margin's blank columns, then every item after the one
// before it (a TAB eight columns, a word its entry's length, a character
// one, a style code or '~' none), and the columns after the line's end
// blank in the style in force there. Scrolled sideways by columnOffset, the
// screen shows the endless row's columns columnOffset + 1 to
// columnOffset + 80; an item cut by either edge shows the part in view.
// Unscrolled, the right edge keeps its older rules: a TAB met at column 73
// or later and a word that would pass column 80 are dropped, and what
// follows takes their place (quire-bind never stores either). Columns are
// screen columns, 1-based; they may lie left of 1 or right of 80.
#pragma once

#include <cstdint>
#include <string_view>

#include "manuscript/manuscript.h"

namespace quire {

// One item of a line, style codes aside, as it is placed on the row.
struct PlacedItem {
  uint8_t byte = 0;            // the stored byte
  std::string_view chars;      // what it shows: the character, the word or eight blanks; '~' none
  int column = 0;              // the screen column of its first character
  bool dropped = false;        // left out at the right edge; takes no columns
  bool styled = false;         // inside a style: drawn in styleColour
};

// Walks a line's items in order; after the last one, column is the screen
// column just after the line and styled the style in force at its end.
struct LinePlacer {
  const Manuscript* manuscript = nullptr;
  StoredLine line;
  bool unscrolled = true;
  size_t next = 0;             // the next stored byte
  int column = 1;
  bool styled = false;
};

// Starts placing line n (a line above lineCount has no items) with the page
// scrolled columnOffset columns sideways.
LinePlacer StartPlacing(const Manuscript& manuscript, uint16_t n, int columnOffset);
// Places the next item; false after the last.
bool PlaceNext(LinePlacer& placer, PlacedItem& item);

// Characters an item adds to the line's plain text: '~' stays there
// although it shows nothing.
inline int PlainWidth(const PlacedItem& item) {
  return item.byte == kHiddenChar ? 1 : static_cast<int>(item.chars.size());
}

// The part of an item that columns 1..80 show: its characters from index
// first on, count of them, at column first + item.column.
struct VisiblePart {
  int first = 0;
  int count = 0;
};
VisiblePart VisibleChars(const PlacedItem& item);

}  // namespace quire
