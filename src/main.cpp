// quire: opens the reader on its manuscript (the one appended to this
// program, else the built-in guide) in the terminal it runs in, or writes
// its text when its output is no terminal. The plain reader given texts
// (files, or standard input) opens them through quire-bind.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "guide.h"
#include "history/places.h"
#include "manuscript/appended.h"
#include "manuscript/growing.h"
#include "manuscript/manuscript.h"
#include "menu/commands.h"
#include "output/commands.h"
#include "output/text_stream.h"
#include "search/commands.h"
#include "terminal/terminal.h"
#include "viewer/colours.h"
#include "viewer/command_line.h"
#include "viewer/keyloop.h"
#include "viewer/movements.h"
#include "viewer/page.h"
#include "viewer/place_memory.h"
#include "viewer/start.h"

using namespace quire;

// The appended manuscript when this program had one appended, else the
// guide. A damaged appended manuscript is never replaced by the guide: the
// person must learn that their document is not there.
static bool LoadReaderManuscript(const OwnManuscript& own, Manuscript& manuscript, std::string& error) {
  if (own.state == OwnManuscriptState::None) {
    if (LoadManuscriptImage(BuiltInManuscript(), manuscript, error)) return true;
    error = "the built-in guide is damaged: " + error;
    return false;
  }
  if (own.state == OwnManuscriptState::Appended && LoadHeldImage(own.image, manuscript, error)) {
    return true;
  }
  if (own.state == OwnManuscriptState::Damaged) error = own.problem;
  error = "this reader's manuscript is damaged: " + error;
  return false;
}

// The image of the manuscript shown: what its kept place is found by.
static HeldBytes ShownImage(const OwnManuscript& own) {
  return own.state == OwnManuscriptState::Appended ? own.image : HoldStatic(BuiltInManuscript());
}

// The program's one table of commands, in the order the keys box lists them.
static std::vector<Command> ReaderCommands(SaveFileState& save) {
  return JoinCommands({MovementCommands(), SearchCommands(), MenuCommands(), OutputCommands(save),
                       SessionCommands()});
}

int main(int argc, char** argv) {
  const std::vector<std::string_view> parameters(argv + 1, argv + argc);
  const OwnManuscript own = ReadOwnManuscript();
  const bool bound = own.state != OwnManuscriptState::None;
  if (const auto status = AnswerInformation(parameters, bound, argc > 0 ? argv[0] : "quire")) return *status;
  // A bound reader takes a colour number only; the plain one also texts.
  if (!bound) {
    if (const auto status = OpenTexts(parameters)) return *status;
  }
  // On the heap: a static one's default values would be 37 KB of initialised
  // data in every reader's file.
  static const std::unique_ptr<Manuscript> owned = std::make_unique<Manuscript>();
  Manuscript& manuscript = *owned;
  std::string error;
  if (!LoadReaderManuscript(own, manuscript, error)) {
    SayProblem(error);
    return 1;
  }
  const ColourParameter colour = ReadColourParameter(parameters);
  if (colour.refused) {
    std::fputs("\nValid colours 0..18\n", stderr);
    return 2;
  }
  // The rest of a text that quire-bind is still reading, if it is one.
  static GrowingText growing = TakeGrowingText(manuscript);
  if (!::isatty(STDOUT_FILENO)) {
    TakeWholeText(growing, manuscript);
    return WriteWholeText(manuscript, STDOUT_FILENO) ? 0 : 1;
  }
  TakeKeysFromTerminal();
  static Screen screen;
  if (!StartTerminal(screen, error)) {
    SayProblem(error);
    return 1;
  }
  static Viewer viewer;
  static SaveFileState save;
  viewer.screen = &screen;
  viewer.manuscript = &manuscript;
  viewer.growing = &growing;
  viewer.commands = ReaderCommands(save);
  const ViewedSource source = TakeViewedSource();
  const HeldBytes placeImage = PlaceImage(manuscript, ShownImage(own), source.viewed);
  const auto parts = [&](const auto& visit) { SweepHeld(placeImage, 0, placeImage.bytes.size(), visit); };
  viewer.places.book = OpenPlaceBook(parts, source, manuscript.header.historyOff);
  // Cut short by a signal or a lost terminal, the reader keeps its place too.
  WhenCutShort(
      [](void* v) {
        TakeBackCommands(*static_cast<const Viewer*>(v));
        KeepViewerPlace(*static_cast<Viewer*>(v));
      },
      &viewer);
  StartViewer(viewer, colour);
  KeyLoop(viewer);
  StopViewer(viewer);
  PresentScreen(screen);
  StopTerminal();
  return 0;
}
