// A framed box of centred lines shown over the screen until a key is
// pressed, then taken away again: the cells it covered, the cursor and its
// shape come back as they were. Columns 1..80 and rows 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace quire {

// The area that a box saves, clears and gives back. Its single-line frame
// stands one column inside the area's left and right edges and on its top
// and bottom rows; line i (from 1) is centred between the columns just
// inside the frame, on row top + 1 + i, so one blank row stays above the
// first line.
struct TextBox {
  int left = 1, top = 1, right = kColumns, bottom = 1;
  uint8_t fg = 7, bg = 0;
  std::vector<std::string_view> lines;      // PC codes
  std::vector<std::string> utf8Lines;       // UTF-8, after lines, each centred by its columns
};

// A box over the page where the info box and the list of keys stand:
// columns 8..72, white on blue on a colour display and light grey on black
// on a monochrome one. Its rows and lines are the caller's.
TextBox BoxOverPage(const Screen& screen);
// Clears the box's area, draws its frame and writes its lines. Nothing is
// saved: this is the box's drawing alone, also for drawing it again.
void DrawTextBox(Screen& screen, const TextBox& box);
// Where a box stands on the screen as it is now, asked again after a
// resize; without a procedure the box keeps its place.
struct TextBoxPlace {
  TextBox (*place)(const void* context) = nullptr;
  const void* context = nullptr;
};

// Saves what the box will cover and the cursor, draws the box, waits for one
// key (any key, an extended one too; it is used up) and gives the cells and
// the cursor back. consoleColour is the box's colour while it waits and is
// given back afterwards. A resize meanwhile draws the box again where place
// puts it, over the page drawn afresh, which closing then gives back.
void ShowTextBox(Screen& screen, const TextBox& box, TextBoxPlace place = {});

}  // namespace quire
