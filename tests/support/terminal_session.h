// Runs a program in a pseudo-terminal and keeps a terminal emulator's view of
// its screen, so end-to-end tests can type real key sequences and read back
// characters, colours, the cursor and the alternate screen.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// One cell as the emulator shows it. Colours are PC colour numbers (0 black,
// 1 blue, ... 15 white) mapped back from the terminal's palette; -1 is the
// terminal's default colour.
struct TerminalCell {
  std::string glyph;  // UTF-8; a space for an empty cell
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

struct TerminalEmulator;

struct TerminalSession {
  pid_t child = -1;
  int master = -1;
  int rows = 0;
  int columns = 0;
  bool exited = false;
  int exitStatus = -1;
  bool alternateScreen = false;
  bool cursorVisible = true;
  bool blockHangUp = false;  // set before the start: the program never sees SIGHUP
  // Set before the start: the folder that stands for the home and the state
  // home, so the reader keeps places there. Left empty, it keeps none.
  std::string stateHome;
  std::string output;        // every byte the program wrote, in order
  std::shared_ptr<TerminalEmulator> emulator;
  ~TerminalSession();
};

// Starts argv in a pseudo-terminal of rows x columns with TERM=xterm-256color,
// LANG=C.UTF-8 (no LC_ALL or LC_CTYPE) and the given extra NAME=VALUE settings.
// Without a stateHome the reader keeps and reads no places (QUIRE_NO_HISTORY,
// and a state home in the build tree), so no test's first screen depends on
// another's last one, and none touches the real home.
bool StartSession(TerminalSession& session, const std::vector<std::string>& argv, int rows,
                  int columns, const std::vector<std::string>& extraEnv = {});
// Gives the terminal a new size, as a window resized by hand; the program
// learns it by SIGWINCH.
void ResizeSession(TerminalSession& session, int rows, int columns);
// Closes the terminal under the program, as a window closed or a line dropped.
void CloseSession(TerminalSession& session);
// Types bytes into the terminal.
void SendKeys(TerminalSession& session, std::string_view bytes);
// Reads output until utf8Text shows anywhere on the screen; false on timeout.
// The default waits are wide guards against a hang, not measures: a reader
// built with sanitizers starts slowly on a loaded machine.
bool WaitForText(TerminalSession& session, std::string_view utf8Text, int timeoutMs = 15000);
// Reads output until the screen has not changed for quietMs.
void WaitForQuiet(TerminalSession& session, int quietMs = 150, int timeoutMs = 3000);
// The steps of a test as a person takes them: start the program and wait for
// its first screen, or type keys and wait for what they bring; false when the
// program did not start or the text never showed. The Settle forms then wait
// for the screen to settle too.
bool StartAndSettle(TerminalSession& session, const std::vector<std::string>& argv, int rows, int columns,
                    std::string_view utf8Text = "<Q>uit", const std::vector<std::string>& extraEnv = {});
bool TypeAndWait(TerminalSession& session, std::string_view bytes, std::string_view utf8Text,
                 int timeoutMs = 15000);
bool TypeAndSettle(TerminalSession& session, std::string_view bytes, std::string_view utf8Text);
// One row (1-based) as UTF-8.
std::string ScreenRow(TerminalSession& session, int row);
TerminalCell CellAt(TerminalSession& session, int column, int row);
// Waits for the program to end; its exit code, or 128 + the signal.
bool WaitForExit(TerminalSession& session, int& exitStatus, int timeoutMs = 15000);
// Types q and waits for the program to end; true when it ended with exit
// code 0 (what it ended with, otherwise, goes to standard error).
bool Quits(TerminalSession& session);
bool AlternateScreen(TerminalSession& session);
bool CursorVisible(TerminalSession& session);
// Where the cursor stands, 1-based.
void CursorPlace(TerminalSession& session, int& column, int& row);

// The directory of the built programs (quire, quire-bind), set by the build.
std::string BuiltProgram(std::string_view name);

}  // namespace quire
