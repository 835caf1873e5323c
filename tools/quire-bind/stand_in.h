// The binder's side of the stand-ins (the table is the character set's,
// screen/stand_in.h, shared with the printer): the character that stands
// for '~', which the manuscript format hides, and the columns a character
// takes once bound.
#pragma once

#include "screen/stand_in.h"

namespace quire {

// The character that stands for '~' unless the caller chooses another:
// U+2248 '≈', the set's wave that reads most like a tilde.
inline constexpr char32_t kTildeStandIn = 0x2248;

// The columns ch takes once bound: its stand-in's length, else one.
int BoundWidth(char32_t ch);

}  // namespace quire
