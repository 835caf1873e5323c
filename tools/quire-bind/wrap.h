// Breaking styled text into lines that fit a width: at blanks, never inside
// a word unless the word alone is wider than the line. Styles belong to the
// characters, so a style that crosses a break goes on in the next line.
#pragma once

#include <vector>

#include "front.h"

namespace quire {

// The lines of text at most width columns wide (one column a character).
// A '\n' in text ends a line there; the blanks at a break are dropped.
// Empty text gives no lines.
std::vector<StyledText> WrapStyled(const StyledText& text, int width);

}  // namespace quire
