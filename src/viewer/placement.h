// Where a line's items stand on the row, for both kinds of manuscript (the
// items of the one line reading, line_items.h). The line is laid out on an
// endless row: the margin's blank columns, then every item after the one
// before it (a TAB eight columns, a character its width: 1, 2 for a wide
// one, 0 for a combining mark, which joins the character before it; a style
// switch or '~' none), and the columns after the line's end blank in the
// style in force there. Scrolled sideways by columnOffset, the screen shows
// the endless row's columns columnOffset + 1 to columnOffset + 80; a TAB cut
// by either edge shows the part in view, a wide character cut by either
// edge shows as a blank in its half that is in view. Unscrolled, the right
// edge keeps its older rules for the classic kind: a TAB met at column 73 or
// later and a word that would pass column 80 are dropped, and what follows
// takes their place (quire-bind never stores either; the Unicode kind has
// neither TABs nor words). Columns are screen columns, 1-based; they may lie
// left of 1 or right of 80.
#pragma once

#include <algorithm>
#include <cstdint>

#include "manuscript/line_items.h"
#include "manuscript/manuscript.h"
#include "screen/screen.h"

namespace quire {

// One item of a line, style switches aside, as it is placed on the row.
struct PlacedItem {
  LineItem item;               // a character, a TAB or the hidden '~'
  int column = 0;              // the screen column of its first column
  int width = 0;               // the columns it takes: 0 for '~', a mark and a dropped item
  bool dropped = false;        // left out at the right edge; takes no columns
  bool styled = false;         // inside a style: drawn in styleColour
  int markColumn = 0;          // a mark: the column of the character it joins, 0 when that is not in view
};

// Walks a line's items in order; after the last one, column is the screen
// column just after the line and styled the style in force at its end.
struct LinePlacer {
  LineReader reader;
  bool unscrolled = true;
  int column = 1;
  bool styled = false;
  bool droppingWord = false;   // the word whose characters come now was dropped
  int lastShown = 0;           // the column of the last character wholly in view, 0 when the last was not
};

// Starts placing line n (a line outside the manuscript has no items) with
// the page scrolled columnOffset columns sideways.
LinePlacer StartPlacing(const Manuscript& manuscript, LineNumber n, int columnOffset);
// Places the next item; false after the last.
bool PlaceNext(LinePlacer& placer, PlacedItem& item);

// Characters an item adds to the line's text (LineText, style switches
// aside): eight for a TAB, one for a character and for '~', which shows
// nothing.
inline int TextLength(const PlacedItem& placed) { return placed.item.kind == ItemKind::Tab ? 8 : 1; }

// The part of an item that columns 1..80 show: its columns from first on
// (0-based), count of them, from column placed.column + first. A wide
// character shows whole or not at all.
struct VisiblePart {
  int first = 0;
  int count = 0;
};
// (Inline: asked of every character drawn.)
inline VisiblePart VisibleColumns(const PlacedItem& placed) {
  const int width = placed.width;
  const int first = std::clamp(1 - placed.column, 0, width);
  const int end = std::clamp(kColumns + 1 - placed.column, 0, width);
  if (placed.item.kind == ItemKind::Char && (first > 0 || end < width)) return {};
  return {first, std::max(end - first, 0)};
}

// The endless row's column of line n's last column, unscrolled: its margin
// and its items' widths (the right-edge rules left out); 0 for a line
// outside the manuscript.
int LineEnd(const Manuscript& manuscript, LineNumber n);

}  // namespace quire
