// The key loop: one key at a time, looked up in the command table and run
// when the manuscript allows it, then the status figures brought up to
// date. Codes are folded to capitals first, extended ones too, so the Alt-Fn
// and Ctrl-F10 codes (103..113) and Ctrl-PgDn (118) arrive as the codes of
// the keys they stand for. Between keys it takes more of a text that is
// still arriving. Also the viewer's own commands that are no
// movement: the colour step, the list of keys and the ways out.
#include "viewer/keyloop.h"

#include <string_view>
#include <utility>

#include "screen/keyboard.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/jumps.h"
#include "viewer/keys_box.h"
#include "viewer/loading.h"
#include "viewer/page.h"
#include "viewer/place_memory.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

void NextScheme(Viewer& v) {
  NextColourScheme(v);
  v.places.schemeStepped = true;
  ShowBars(v);
  DrawPage(v);
}

// "  Quit? (Y/N) Y  " in light grey on black; true when the reader confirms.
bool AskQuit(Viewer& v) {
  Screen& screen = *v.screen;
  MoveCursor(screen, 1, v.state.screenRows);
  screen.consoleColour = MakeAttr(7, 0);
  constexpr std::string_view kQuestion = "  Quit? (Y/N) Y  ";
  WritePrompt(v, kQuestion);
  MoveCursor(screen, CursorColumn(screen) - 3, CursorRow(screen));
  ShowCursor(screen);
  HeldPrompt held{&v, kQuestion, screen.consoleColour, CursorColumn(screen)};
  HoldPrompt(held);
  bool quit = false;
  for (;;) {
    const uint8_t key = FoldKey(ReadKey(screen));
    if (screen.extendedKey) continue;
    quit = key == kEnter || key == 'Y';
    if (quit || key == kEsc || key == 'N') break;
  }
  ReleasePrompt(held);
  if (quit) return true;
  HideCursor(screen);
  UseTextColour(v);
  ShowBars(v);
  return false;
}

}  // namespace

std::vector<Command> SessionCommands() {
  return {
      {.name = "next colour scheme",
       .keys = {{{true, scan::kAltC}}},
       .boxKeys = "Alt-C",
       .boxEffect = "next colour scheme",
       .allowed = [](const Viewer& v) { return IsColourDisplay(*v.screen); },
       .act = NextScheme},
      {.name = "list of keys",
       .keys = {{{true, scan::kF1}, {false, '?'}}},
       .boxKeys = "F1, ?",
       .boxEffect = "this list of keys",
       .act = ShowKeysBox},
      {.name = "leave",
       .keys = {{{false, 'Q'}}},
       .boxKeys = "Q",
       .boxEffect = "leave",
       .leaves = [](Viewer&) { return true; },
       .hint = {HintSlot::end, 1, " <Q>uit "}},
      {.name = "leave after a question",
       .keys = {{{false, kEsc}}},
       .boxKeys = "Esc",
       .boxEffect = "leave, after a question",
       .leaves = AskQuit},
  };
}

void RunCommand(Viewer& viewer, const Command& command) {
  const PagePlace before = PlaceOf(viewer);
  viewer.places.firstOpen = command.opensFirst;
  command.act(viewer);
  viewer.places.firstOpen = false;
  if (command.jumps) NoteJump(viewer, before);
}

namespace {

// Once the text is whole, what opens first opens, if no key was read
// before (the person has not begun to read) and the text allows it.
void OpenWhenWhole(Viewer& viewer) {
  if (MoreComing(viewer) || viewer.opensWhenWhole == nullptr) return;
  const Command& command = *std::exchange(viewer.opensWhenWhole, nullptr);
  if (Allowed(viewer, command)) RunCommand(viewer, command);
}

}  // namespace

void KeyLoop(Viewer& viewer) {
  Screen& screen = *viewer.screen;
  for (;;) {
    // More of a text still arriving is taken whenever no key waits.
    if (MoreComing(viewer) && !AwaitKeyOrInput(screen, viewer.growing->fd)) {
      TakeMoreText(viewer);
      OpenWhenWhole(viewer);
      continue;
    }
    viewer.opensWhenWhole = nullptr;  // the person has begun to read
    const uint8_t key = FoldKey(ReadKey(screen));
    const bool extended = screen.extendedKey;
    ClearPlaceNotice(viewer);
    const Command* command = FindCommand(viewer, CommandKey{extended, key});
    if (command != nullptr && Allowed(viewer, *command)) {
      if (command->leaves != nullptr && command->leaves(viewer)) return;
      if (command->act) RunCommand(viewer, *command);
    }
    ShowPosition(viewer);
  }
}

}  // namespace quire
