// The framed box of lines: a window over the screen that the next key takes
// away.
#include "screen/text_box.h"

#include "screen/keyboard.h"
#include "screen/window.h"

namespace quire {

namespace {

// Draws a box of centred lines and keeps it right across a resize while ShowTextBox waits for a
// key. ShowTextBox registers RedrawTextBox with a pointer to its own ShownBox, through which a
// resize can move the box and draw it again. Both paths write the text with WriteBoxLines, which
// drops lines that reach the bottom frame: top 5 and bottom 9 leave rows 7 and 8.
void WriteBoxLines(Screen& screen, const TextBox& box) {
  int row = box.top + 2;
  for (std::string_view line : box.lines) {
    if (row >= box.bottom) break;  // a line that would stand on the frame or below it
    WriteCentred(screen, box.left + 2, box.right - 2, row++, box.fg, box.bg, line);
  }
  for (const std::string& line : box.utf8Lines) {
    if (row >= box.bottom) break;
    WriteCentredUtf8(screen, box.left + 2, box.right - 2, row++, box.fg, box.bg, line);
  }
}

struct ShownBox {
  TextBox box;
  TextBoxPlace place;
};

void RedrawTextBox(void* context, Screen& screen) {
  ShownBox& shown = *static_cast<ShownBox*>(context);
  if (shown.place.place) shown.box = shown.place.place(shown.place.context);
  const TextBox& box = shown.box;
  // Must come before the drawing, so that the page redrawn beneath is saved and not the box
  // itself.
  ResaveWindow(screen, box.left, box.top, box.right, box.bottom);
  DrawTextBox(screen, box);
}

}  // namespace

TextBox BoxOverPage(const Screen& screen) {
  TextBox box;
  box.left = 8;
  box.right = 72;
  const bool colour = IsColourDisplay(screen);
  box.fg = colour ? 15 : 7;
  box.bg = colour ? 1 : 0;
  return box;
}

void DrawTextBox(Screen& screen, const TextBox& box) {
  DrawFrame(screen, box.left, box.top, box.right, box.bottom, box.fg, box.bg, kSingleBox);
  WriteBoxLines(screen, box);
}

void ShowTextBox(Screen& screen, const TextBox& box, TextBoxPlace place) {
  const uint8_t consoleColour = screen.consoleColour;
  OpenWindow(screen, box.left, box.top, box.right, box.bottom, box.fg, box.bg, kSingleBox);
  screen.consoleColour = MakeAttr(box.fg, box.bg);
  WriteBoxLines(screen, box);
  ShownBox shown{box, place};
  PushRedraw(screen, Redraw{RedrawTextBox, &shown});
  ReadKey(screen);
  // The entry points at the local shown, so it must go before this function returns.
  PopRedraw(screen);
  CloseWindow(screen);
  screen.consoleColour = consoleColour;
}

}  // namespace quire
