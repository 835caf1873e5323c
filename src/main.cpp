// quire: opens the reader on its manuscript (the one appended to this
// program, else the built-in guide) in the terminal it runs in. The plain
// reader given the name of a file opens that file through quire-bind.
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guide.h"
#include "manuscript/appended.h"
#include "manuscript/manuscript.h"
#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "output/printing.h"
#include "output/save_file.h"
#include "output/text_file.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "viewer/colours.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"

using namespace quire;

constexpr char kUsage[] =
    "usage: quire [SCHEME | FILE]\n"
    "Shows the manuscript this reader carries (its built-in guide, or the text\n"
    "that quire-bind bound to it) full-screen in the terminal.\n"
    "\n"
    "  SCHEME       a colour scheme from 0 to 18 (default: the manuscript's own)\n"
    "  FILE         a text, Markdown or manual page to open (not in a bound reader)\n"
    "  -h, --help   show this help and leave\n"
    "  --version    show the version and leave\n"
    "\n"
    "In the reader F1 or ? lists the keys, and Q leaves.\n"
    "More in quire(1) and quire-bind(1).\n";

// --help, -h or --version as the one parameter, answered on standard output
// before the manuscript or the terminal is touched: the exit status.
static std::optional<int> AnswerInformation(std::span<const std::string_view> parameters) {
  if (parameters.size() != 1) return std::nullopt;
  const std::string_view parameter = parameters[0];
  if (parameter == "--help" || parameter == "-h") {
    std::fputs(kUsage, stdout);
  } else if (parameter == "--version") {
    std::puts("quire " QUIRE_VERSION);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The appended manuscript when this program had one appended, else the
// guide. A damaged appended manuscript is never replaced by the guide: the
// person must learn that their document is not there.
static bool LoadReaderManuscript(const OwnManuscript& own, Manuscript& manuscript, std::string& error) {
  if (own.state == OwnManuscriptState::None) {
    if (LoadManuscriptImage(BuiltInManuscript(), manuscript, error)) return true;
    error = "the built-in guide is damaged: " + error;
    return false;
  }
  if (own.state == OwnManuscriptState::Appended && LoadManuscriptImage(own.image, manuscript, error)) {
    return true;
  }
  if (own.state == OwnManuscriptState::Damaged) error = own.problem;
  error = "this reader's manuscript is damaged: " + error;
  return false;
}

// Binds a file in memory with the quire-bind beside this program and shows
// it in this reader; returns only when the binder cannot be run. A text
// saved with a paragraph a line is wrapped to the page, so it opens rather
// than being refused for its long lines.
static int ViewFile(const char* file) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc, the path it was started by, as for its own manuscript;
  // with neither, no path, so that no quire-bind of the working folder runs.
  const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (ec && started != nullptr) self = started;
  if (self.empty()) {
    std::fprintf(stderr, "quire: cannot open %s: this program's own path is unknown\n", file);
    return 1;
  }
  const std::string binder = (self.parent_path() / "quire-bind").string();
  ::execl(binder.c_str(), "quire-bind", "--view", "--wrap", "--reader", self.c_str(), "--", file,
          static_cast<char*>(nullptr));
  std::fprintf(stderr, "quire: cannot open %s: cannot run %s\n", file, binder.c_str());
  return 1;
}

// The commands above the viewer that this build has.
static ViewerCommands AllCommands() {
  ViewerCommands commands;
  commands.padSectionNames = PadSectionNames;
  commands.sectionMenu = SectionMenu;
  commands.showInfoBox = ShowInfoBox;
  commands.searchManuscript = SearchManuscript;
  commands.sendToFile = SendToFile;
  commands.sendToPrinter = SendToPrinter;
  return commands;
}

int main(int argc, char** argv) {
  const std::vector<std::string_view> parameters(argv + 1, argv + argc);
  if (const auto status = AnswerInformation(parameters)) return *status;
  static Manuscript manuscript;
  std::string error;
  const OwnManuscript own = ReadOwnManuscript();
  if (!LoadReaderManuscript(own, manuscript, error)) {
    std::fprintf(stderr, "quire: %s\n", error.c_str());
    return 1;
  }
  const ColourParameter colour = ReadColourParameter(parameters);
  // A bound reader takes a colour number only; the plain one also a file.
  if (colour.refused && own.state == OwnManuscriptState::None && parameters.size() == 1 &&
      FileExists(argv[1])) {
    return ViewFile(argv[1]);
  }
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
