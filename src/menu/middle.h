// Where the section menu's entries and the info box stand on screens of
// other than 25 rows: their places are those of a 25-row screen, moved so
// that they stay in the middle. The frame, the header lines and the prompt
// row keep to the screen's edges instead.
#pragma once

namespace quire {

// Rows to add to a 25-row place on a screen of rows rows: (rows - 25) div 2
// rounded down, so 0 on 25 and 26 rows, 12 on 50 and -1 on 24.
constexpr int MiddleShift(int rows) {
  return rows >= 25 ? (rows - 25) / 2 : -((26 - rows) / 2);
}

}  // namespace quire
