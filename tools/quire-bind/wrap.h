// Wrapping: a text line of the markup that is wider than the page, such as
// a paragraph that an editor saved as one line, broken at spaces into lines
// that fit. Marks stay whole, and a style that is on across a break is
// switched off at the end of the line and on again at the start of the next.
//
// Widths are columns as bound: a tab to the next multiple of eight, a mark
// none ({\} one), and a character by the rule of the kind written: for the
// classic kind the width of its stand-in, for the Unicode kind the columns
// the reader gives it (a wide character two, a combining mark none). The
// two agree on every character of the PC set. By display widths a
// character never parts from the marks that join it, and a line may also
// break beside a wide character (CJK has no spaces between words), except
// before closing and after opening punctuation. Source columns count
// characters from 1, a tab as one, as the binder's messages do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// How a character's columns are counted.
enum class WidthRule : uint8_t {
  kStandIns,  // the classic kind: a character the PC set lacks as its stand-in
  kDisplay,   // the Unicode kind: the columns the reader shows it in
};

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
std::vector<WrappedLine> WrapLine(std::string_view line, int width, int firstColumn = 1,
                                  WidthRule rule = WidthRule::kStandIns);

// The columns the line takes as bound.
int BoundLineWidth(std::string_view line, WidthRule rule = WidthRule::kStandIns);

// The columns a character takes as bound.
int BoundCharWidth(char32_t ch, WidthRule rule);

}  // namespace quire
