// Taking the terminal over and giving it back, as a matched pair: each
// change StartTerminal makes (the terminal's description loaded, the signal
// pipe, the reader's modes and screen, the signal handlers) is recorded with
// its undo as it is made, and StopTerminal, like every failure part-way
// through the start, undoes the record in reverse. Stopping twice is
// harmless; the exit and signal paths stop too.
#include "terminal/terminal.h"
// Before term.h, whose macros (bell, lines, columns) would rename fields.
#include "terminal/terminal_state.h"

#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "message/message.h"

namespace quire {

namespace tty {

Terminal terminal;

namespace {

// The undo of each change made so far, in the order made.
struct Changes {
  void (*undo[8])() = {};
  int count = 0;
};

Changes changes;

void Record(void (*undo)()) { changes.undo[changes.count++] = undo; }

// Undoes every recorded change, the last first, each once.
void UndoChanges() {
  while (changes.count > 0) changes.undo[--changes.count]();
}

// A start that failed part-way leaves nothing changed.
bool Undone() {
  UndoChanges();
  return false;
}

// The terminal marks pasted text, so that the input field can stop a paste
// at its end; only when the terminal's description says how.
void MarkPastes(bool on) {
  if (terminal.pasteOn.empty() || terminal.pasteOff.empty()) return;
  Send(on ? terminal.pasteOn : terminal.pasteOff);
}

// Keys one at a time without echo, Enter as a carriage return, Ctrl-C and
// Ctrl-Z still signals; the output's line feeds left as they are.
void SetReaderModes() {
  if (!terminal.modesSaved) return;
  termios modes = terminal.savedModes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_lflag |= ISIG;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
}

// The undo of entering at the end: without an alternate screen the page
// would stay behind, so it is cleared in the terminal's own colours first.
void LeaveAtTheEnd() {
  if (!terminal.alternateScreen) Send(CapBytes("sgr0") + CapBytes("op") + CapBytes("clear"));
  LeaveReader();
}

// Standard input and output a terminal of at least 80 x 24; its size.
bool CheckTerminal(winsize& size, std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    error = "cannot learn the size of the terminal";
    return false;
  }
  if (size.ws_col < kColumns || size.ws_row < kMinRows) {
    error = Cat("the terminal is ", size.ws_col, " columns by ", size.ws_row,
                " rows; the reader needs at least 80 by 24");
    return false;
  }
  return true;
}

}  // namespace

// The reader's modes, the alternate screen, a whole-screen scroll region and
// the keypad's application keys; the presenter repaints after.
void EnterReader() {
  SetReaderModes();
  std::string bytes = CapBytes("smcup");
  if (!Cap("csr").empty()) bytes += CapWith(Cap("csr"), 0, terminal.height - 1);
  Send(bytes + CapBytes("sgr0") + CapBytes("smkx"));
  MarkPastes(true);
  terminal.repaint = true;
}

// The other way: the pen and the cursor as they were, the keypad and the
// shell's screen back, and the saved modes.
void LeaveReader() {
  MarkPastes(false);
  Send(CapBytes("sgr0") + CapBytes("cnorm") + CapBytes("rmkx") + CapBytes("rmcup"));
  // On the way out after a signal the output may be held: not drained.
  if (terminal.modesSaved) tcsetattr(STDIN_FILENO, terminal.leaving ? TCSANOW : TCSAFLUSH, &terminal.savedModes);
}

}  // namespace tty

using namespace tty;

bool StartTerminal(Screen& screen, std::string& error) {
  winsize size{};
  if (!CheckTerminal(size, error)) return false;
  UseLocale();
  if (!LoadCapabilities(error)) return false;
  Record(FreeCapabilities);
  if (!CanPlaceCursor(error) || !OpenSignalPipe(error)) return Undone();
  Record(CloseSignalPipe);
  LearnCapabilities();
  terminal.modesSaved = tcgetattr(STDIN_FILENO, &terminal.savedModes) == 0;
  terminal.height = size.ws_row;
  terminal.width = size.ws_col;
  terminal.started = true;
  std::atexit(StopTerminal);
  EnterReader();
  Record(LeaveAtTheEnd);
  InstallSignals();
  Record(RestoreSignals);
  terminal.gridRows = std::min<int>(size.ws_row, kMaxRows);
  terminal.resizePending = false;
  terminal.tooSmall = false;
  StartScreen(screen, terminal.gridRows, terminal.colours > 0, terminal.colours >= 16);
  screen.device = Device{nullptr, Present, TerminalKeyWaiting, ReadTerminalKey, Bell,
                         AwaitTerminalInput, PauseTerminal, TakeResize};
  terminal.repaint = true;
  return true;
}

void StopTerminal() {
  if (!terminal.started) return;
  terminal.started = false;
  UndoChanges();
}

}  // namespace quire
