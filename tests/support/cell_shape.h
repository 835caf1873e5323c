// A screen cell written as a test reads it: a wide character's padding as
// '|', a blank as '.', else the character and its combining marks.
#pragma once

#include <string>

#include "screen/charset.h"
#include "screen/screen.h"

namespace quire {

inline void AppendCellShape(std::string& text, const Cell& cell) {
  if (cell.width == 0) {
    text += '|';
  } else if (cell.ch == U' ' && cell.marks[0] == 0) {
    text += '.';
  } else {
    AppendUtf8(text, cell.ch);
    for (char32_t m : cell.marks) {
      if (m != 0) AppendUtf8(text, m);
    }
  }
}

}  // namespace quire
