// Prompt line routines: the questions, text prompts and messages that take
// over the bottom row (row screenRows, columns 1..80) and give it back to
// the status line with ShowBars when they are answered.
#include "viewer/prompt.h"

#include <algorithm>

#include "screen/input_field.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "viewer/bars.h"
#include "viewer/colours.h"

namespace quire {

namespace {

constexpr int kTextFieldWidth = 37;

// Takes the row from the view state at each call, not from the time the prompt was held, so after
// a resize the text lands on the new bottom row.
void RedrawPrompt(void* context, Screen& screen) {
  const HeldPrompt& prompt = *static_cast<const HeldPrompt*>(context);
  const int row = prompt.viewer->state.screenRows;
  WritePromptLine(*prompt.viewer, prompt.attr, prompt.text, prompt.utf8);
  if (prompt.cursorColumn > 0) MoveCursor(screen, prompt.cursorColumn, row);
}

}  // namespace

// The redraw entry keeps a pointer to prompt, whose text is itself only a view, so both must stay
// alive and in place until ReleasePrompt. That call pops the top entry whichever prompt it is
// given, so holds must be released in reverse order.
void HoldPrompt(HeldPrompt& prompt) {
  PushRedraw(*prompt.viewer->screen, Redraw{RedrawPrompt, &prompt});
}

void ReleasePrompt(HeldPrompt& prompt) { PopRedraw(*prompt.viewer->screen); }

void CentreText(Viewer& viewer, int left, int right, int row, uint8_t attr,
                std::string_view text) {
  WriteAt(*viewer.screen, CentredColumn(left, right, text.size()), row, attr, text);
}

std::string NumberText(uint32_t value, int width) {
  std::string digits = std::to_string(value);
  // The test also guards the subtraction, which is unsigned: 1234 in width 3 would ask for a huge
  // count of spaces. 42 in width 5 gets three.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

void WritePrompt(Viewer& viewer, std::string_view text) {
  Screen& screen = *viewer.screen;
  const int column = CursorColumn(screen);
  const int row = CursorRow(screen);
  WriteAt(screen, column, row, screen.consoleColour, text);
  MoveCursor(screen, column + static_cast<int>(text.size()), row);
}

void ClearPromptLine(Viewer& viewer) {
  WriteAt(*viewer.screen, 1, viewer.state.screenRows, viewer.state.textColour, Blanks(kColumns));
}

void WritePromptLine(Viewer& viewer, uint8_t attr, std::string_view text, bool utf8) {
  if (utf8) {
    WriteUtf8At(*viewer.screen, 1, viewer.state.screenRows, attr, text, kColumns);
  } else {
    WriteAt(*viewer.screen, 1, viewer.state.screenRows, attr, text);
  }
}

void ShowMessage(Viewer& viewer, std::string_view message, bool utf8) {
  Screen& screen = *viewer.screen;
  std::string line = "  ";
  // UTF-8 is cut where it is written, at column 80, never inside a character.
  line += utf8 ? message : message.substr(0, kColumns);
  line += ".  Press Esc.  ";
  // The lead-in takes 2 columns and the ending 15, so a message of up to 63 characters shows
  // whole; a longer one loses the end of the line, the Esc hint first.
  if (!utf8) line.resize(std::min<size_t>(line.size(), kColumns));
  WritePromptLine(viewer, viewer.state.promptColour, line, utf8);
  HeldPrompt held{&viewer, line, viewer.state.promptColour, 0, utf8};
  HoldPrompt(held);
  while (!(ReadKey(screen) == kEsc && !screen.extendedKey)) {
  }
  ReleasePrompt(held);
  ShowBars(viewer);
}

uint8_t AskSingleKey(Viewer& viewer, std::string_view question, std::string_view accepted) {
  Screen& screen = *viewer.screen;
  screen.consoleColour = viewer.state.promptColour;
  MoveCursor(screen, 1, viewer.state.screenRows);
  WritePrompt(viewer, question);
  // WritePrompt leaves the cursor just past the closing space, so two back is the default letter:
  // " Quit ? (Y/N) Y " is 16 long, the cursor goes from 17 to 15. The hold below records this
  // column, so it must come after the move.
  MoveCursor(screen, CursorColumn(screen) - 2, CursorRow(screen));
  ShowCursor(screen);
  HeldPrompt held{&viewer, question, screen.consoleColour, CursorColumn(screen)};
  HoldPrompt(held);
  // The default letter is the one the cursor waits on.
  const uint8_t defaultLetter = question.size() >= 2 ? question[question.size() - 2] : kEnter;
  uint8_t answer = 0;
  for (;;) {
    answer = FoldKey(ReadKey(screen));
    if (screen.extendedKey || accepted.find(static_cast<char>(answer)) == std::string_view::npos) {
      continue;
    }
    // Enter is swapped only after passing the accepted test, so it answers only where accepted
    // lists "\r".
    if (answer == kEnter) answer = FoldKey(defaultLetter);
    break;
  }
  // Released before the bars return, so that a later resize cannot draw the question over them.
  ReleasePrompt(held);
  HideCursor(screen);
  UseTextColour(viewer);
  ShowBars(viewer);
  return answer;
}

bool AskYesNo(Viewer& viewer, std::string_view prompt) {
  std::string question = " ";
  question += prompt;
  question += " ? (Y/N) Y ";
  // Esc is not in the list, so it is ignored here and the question stays until Y, N or Enter.
  return AskSingleKey(viewer, question, "\rYN") != 'N';
}

std::string AskText(Viewer& viewer, std::string_view prompt, std::string_view initial,
                    FieldChars chars) {
  Screen& screen = *viewer.screen;
  screen.consoleColour = viewer.state.promptColour;
  std::string fullPrompt = " ";
  fullPrompt += prompt;
  std::string text(initial);
  uint8_t key = 0;
  EditLine(screen, 1, viewer.state.screenRows, kTextFieldWidth, fullPrompt, text, key, chars);
  // extendedKey describes the last key read, so it is tested before anything else can read one.
  viewer.state.escaped = key == kEsc && !screen.extendedKey;
  HideCursor(screen);
  UseTextColour(viewer);
  ShowBars(viewer);
  return text;
}

}  // namespace quire
