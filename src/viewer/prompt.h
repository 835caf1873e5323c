// The prompt line: the bottom row, shared by the status line and every
// question, text prompt and message, and the small routines that write it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/input_field.h"
#include "viewer/viewer.h"

namespace quire {

// Writes text on row in attr, centred between columns left and right; an odd
// spare column falls to the right; a text as wide as the span or wider
// starts at left. The cursor does not move.
void CentreText(Viewer& viewer, int left, int right, int row, uint8_t attr,
                std::string_view text);
// The decimal digits of value padded on the left with spaces to width; never cut.
std::string NumberText(uint32_t value, int width);

// A text that stands on the bottom row while a question or message waits.
// Held open with HoldPrompt, it is written again on the new bottom row after
// a resize, in attr from column 1, with the cursor put on cursorColumn
// (0: the cursor is left where it is).
struct HeldPrompt {
  Viewer* viewer = nullptr;
  std::string_view text;
  uint8_t attr = 0x07;
  int cursorColumn = 0;
  bool utf8 = false;  // text is UTF-8, not code page 437 codes
};
// Keeps the prompt drawn across resizes until ReleasePrompt; draws nothing now.
void HoldPrompt(HeldPrompt& prompt);
void ReleasePrompt(HeldPrompt& prompt);

// Writes text at the cursor in consoleColour and moves the cursor after it.
void WritePrompt(Viewer& viewer, std::string_view text);
// 80 spaces in textColour over the bottom row.
void ClearPromptLine(Viewer& viewer);
// "  message.  Press Esc.  " on the bottom row until Esc; then the bars.
// A message in UTF-8 (utf8 true: one that names what was typed into a
// Unicode manuscript's prompt) is cut at column 80 by display width.
void ShowMessage(Viewer& viewer, std::string_view message, bool utf8 = false);
// Writes text on the bottom row from column 1 in attr: code page 437 codes,
// or UTF-8 (utf8 true) up to column 80.
void WritePromptLine(Viewer& viewer, uint8_t attr, std::string_view text, bool utf8);
// The single-key question: question ends with its default letter and a
// space, and the cursor waits on that letter; accepted lists the capitals
// (and 13 for Enter, 27 for Esc) that answer. Gives the answer as a capital
// letter (Enter gives the default letter) or 27 for Esc; extended keys never
// answer. Leaves the cursor hidden, consoleColour at textColour, the bars
// redrawn.
uint8_t AskSingleKey(Viewer& viewer, std::string_view question, std::string_view accepted);
// " prompt ? (Y/N) Y "; true for Y or Enter.
bool AskYesNo(Viewer& viewer, std::string_view prompt);
// The 37-wide text prompt on the bottom row; sets escaped when left with Esc
// (the initial text comes back then).
// A Unicode field's text (chars kUnicode) is UTF-8.
std::string AskText(Viewer& viewer, std::string_view prompt, std::string_view initial,
                    FieldChars chars = FieldChars::kText);

}  // namespace quire
