// quire: opens the reader on its manuscript (the one appended to this
// program, else the built-in guide) in the terminal it runs in.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "guide.h"
#include "manuscript/appended.h"
#include "manuscript/manuscript.h"
#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "viewer/colours.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"

using namespace quire;

// The appended manuscript when this program carries one, else the guide.
static bool LoadReaderManuscript(Manuscript& manuscript, std::string& error) {
  if (const auto image = ReadOwnAppendedImage()) {
    return LoadManuscriptImage(*image, manuscript, error);
  }
  return LoadManuscriptImage(BuiltInManuscript(), manuscript, error);
}

// The commands above the viewer that this build has.
static ViewerCommands AllCommands() {
  ViewerCommands commands;
  commands.padSectionNames = PadSectionNames;
  commands.showInfoBox = ShowInfoBox;
  commands.searchManuscript = SearchManuscript;
  return commands;
}

int main(int argc, char** argv) {
  static Manuscript manuscript;
  std::string error;
  if (!LoadReaderManuscript(manuscript, error)) {
    std::fprintf(stderr, "quire: the manuscript is damaged: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string_view> parameters(argv + 1, argv + argc);
  const ColourParameter colour = ReadColourParameter(parameters);
  if (colour.refused) {
    std::fputs("\nValid colours 0..18\n", stderr);
    return 2;
  }
  static Screen screen;
  if (!StartTerminal(screen, error)) {
    std::fprintf(stderr, "quire: %s\n", error.c_str());
    return 1;
  }
  static Viewer viewer;
  viewer.screen = &screen;
  viewer.manuscript = &manuscript;
  viewer.commands = AllCommands();
  StartViewer(viewer, colour);
  KeyLoop(viewer);
  StopViewer(viewer);
  PresentScreen(screen);
  StopTerminal();
  return 0;
}
