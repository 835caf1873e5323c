// The end-to-end tests' bound readers and the numbered reader's session.
#include "support/numbered_reader.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quire {

namespace {

// Makes readers for the tests by running quire-bind through the shell, and drives the numbered one
// in a terminal session. The scratch folder and the numbered reader are function-local statics:
// the first call makes them, later calls share them, and the folder goes when the test program
// exits. A failure travels as an empty string, from the folder through the binding to the
// session's constructor, which prints a message.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    char name[] = "/tmp/quire-e2e-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& ScratchPath() {
  static const ScratchDirectory scratch;
  return scratch.path;
}

std::string BindScratchReader(const std::string& name, const std::string& source,
                              std::string_view options) {
  if (ScratchPath().empty()) return {};
  const std::string base = ScratchPath() + "/" + name;
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // quire-bind opens it.
  std::ofstream(base + ".txt") << source;
  // The shell splits this line: options may hold several switches, but name must have no spaces or
  // shell characters.
  const std::string command = BuiltProgram("quire-bind") + " " + base + ".txt -o " + base + " " +
                              std::string(options) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? base : std::string();
}

const std::string& NumberedReader() {
  static const std::string reader = [] {
    std::string source = "@title Numbered lines\n@scheme 0\n";
    for (int i = 1; i <= 100; ++i) source += "line " + std::to_string(i) + "\n";
    return BindScratchReader("numbered", source);
  }();
  return reader;
}

std::string StatusFigures(int line, int percent) {
  char text[32];
  std::snprintf(text, sizeof text, " L:%5d%4d%%", line, percent);
  return text;
}

NumberedSession::NumberedSession(int rows) {
  const bool bound = !NumberedReader().empty();
  if (!bound || !StartAndSettle(s, {NumberedReader()}, rows, 80)) {
    std::fprintf(stderr, "the numbered reader did not start\n");
  }
}

bool NumberedSession::Type(std::string_view bytes, std::string_view text) { return TypeAndSettle(s, bytes, text); }

bool NumberedSession::Resize(int rows, int columns, std::string_view text) {
  ResizeSession(s, rows, columns);
  const bool shown = WaitForText(s, text);
  WaitForQuiet(s);
  return shown;
}

bool NumberedSession::Quits() { return quire::Quits(s); }

}  // namespace quire
