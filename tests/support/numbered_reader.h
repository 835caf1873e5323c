// Readers bound for the end-to-end tests, in a scratch directory removed
// when the test program ends, and a session of the reader of numbered lines
// that types keys and resizes its window.
#pragma once

#include <string>
#include <string_view>

#include "support/terminal_session.h"

namespace quire {

// Binds source (UTF-8, saved as name.txt) into a reader called name in the
// scratch directory, with quire-bind's options (by default uncompressed, so
// that every stored line is its characters); gives its path, or empty when
// binding failed.
std::string BindScratchReader(const std::string& name, const std::string& source,
                              std::string_view options = "--no-compress");
// The scratch directory's path (empty when it could not be made).
const std::string& ScratchPath();
// A reader of 100 lines "line 1" ... "line 100" titled "Numbered lines", in
// scheme 0 (bars black on light grey), made once for the test program.
const std::string& NumberedReader();
// The status line's first 13 columns for that line and percentage.
std::string StatusFigures(int line, int percent);

// The numbered reader in a terminal of rows x 80, its first screen shown.
struct NumberedSession {
  TerminalSession s;
  explicit NumberedSession(int rows = 25);
  // Types bytes, then waits for text and for the screen to settle.
  bool Type(std::string_view bytes, std::string_view text);
  // Resizes the window, then waits for text and for the screen to settle.
  bool Resize(int rows, int columns, std::string_view text);
  std::string Row(int row) { return ScreenRow(s, row); }
  // The figures at the start of the bottom row.
  std::string Status() { return Row(s.rows).substr(0, 13); }
  // The first 8 columns of the first text row.
  std::string Top() { return Row(2).substr(0, 8); }
  // Types q; true when the reader ended with exit code 0.
  bool Quits();
};

}  // namespace quire
