// Where a found text stands on the page, and its highlight. The columns are
// those at which the page really shows each character of a line's plain
// text, so a hidden '~', a TAB or word the page drops at the right edge, and
// characters scrolled out of view sideways get no column and no highlight.
// Screen columns 1..80; positions in the plain text 1-based.
#pragma once

#include <vector>
#include <cstdint>

#include "manuscript/line_decoder.h"
#include "viewer/viewer.h"

namespace quire {

// For each character of line n's plain text (style codes dropped), the
// column at which the page shows it with the given sideways offset, or 0.
// A wide character's position gives its first column, a mark's the column
// of the character it joins.
using ShownColumns = std::vector<uint8_t>;
void FindShownColumns(const Viewer& viewer, LineNumber n, int columnOffset, ShownColumns& out);

// The sideways offset that shows a match of length characters at position of
// line n: the current one when it shows the whole match, otherwise the
// smallest offset that shows the most of it (the current one when none
// shows any of it). shown, where given, receives the line's columns at
// that offset.
uint16_t OffsetShowingMatch(const Viewer& viewer, LineNumber n, int position, int length,
                            ShownColumns* shown = nullptr);

// The positions in line n's text (1-based, a TAB eight, style switches
// none) of the items first..last, counted among all the line's items as the
// folded line (fold.h) counts them: where a match of FindFolded stands for
// OffsetShowingMatch and HighlightMatch. Length 0 when they show nothing.
struct TextSpan {
  int position = 1;
  int length = 0;
};
TextSpan ItemsToText(const Manuscript& manuscript, LineNumber n, uint32_t first, uint32_t last);

// Gives the cells of row that show the match foundColour (both cells of a
// wide character); the page has been drawn with line n on that row.
void HighlightMatch(Viewer& viewer, LineNumber n, uint8_t row, int position, int length);
// The same with the line's columns at the current offset found already.
void HighlightShown(Viewer& viewer, uint8_t row, int position, int length, const ShownColumns& shown);

}  // namespace quire
