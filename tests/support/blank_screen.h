// A blank cell grid for the screen layer's tests.
#pragma once

#include "screen/screen.h"

namespace quire {

// A grid of rows x 80 blank cells, as a colour display of EGA or better has.
inline Screen Blank(int rows = 25) {
  Screen s;
  StartScreen(s, rows, true, true);
  return s;
}

}  // namespace quire
