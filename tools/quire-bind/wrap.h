// Wrapping: a text line of the markup that is wider than the page, such as
// a paragraph that an editor saved as one line, broken at spaces into lines
// that fit. Marks stay whole, and a style that is on across a break is
// switched off at the end of the line and on again at the start of the next.
//
// Widths are columns as bound: a tab to the next multiple of eight, a mark
// none ({\} one), a character the width of its stand-in. Source columns
// count characters from 1, a tab as one, as the binder's messages do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// One line that wrapping gives.
struct WrappedLine {
  std::string text;     // markup
  int column = 1;       // source column of the first byte after the reopening marks
  size_t reopened = 0;  // bytes of marks at the start that switch on the styles carried over
};

// Breaks line (a text line of the markup, any "@@" already undone, that
// begins at source column firstColumn) into lines of at most width columns.
// Breaks fall at spaces, which are dropped there; a word wider than width is
// broken where it reaches it. A line that fits comes back as it is.
std::vector<WrappedLine> WrapLine(std::string_view line, int width, int firstColumn = 1);

// The columns the line takes as bound.
int BoundLineWidth(std::string_view line);

}  // namespace quire
