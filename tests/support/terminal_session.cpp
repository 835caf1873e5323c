// The pseudo-terminal session: forkpty for the program, libvterm for the
// screen it draws.
#include "support/terminal_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/charset.h"

namespace quire {

// Starts a program behind a pseudo-terminal, feeds the bytes it writes to libvterm and answers
// questions about the resulting grid. Output is read only in Pump, which the waiting functions
// call, so the grid stands still between waits and a test has to wait after typing. StartSession
// comes first, as it makes the emulator; libvterm then holds the session's address, so the session
// must not move. Reap records the program's end once, and the destructor kills whatever is still
// running.
struct TerminalEmulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  ~TerminalEmulator() {
    if (vt) vterm_free(vt);
  }
};

namespace {

// The monotonic clock keeps the timeouts right when the system's time of day is changed.
long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Called by libvterm while Pump feeds it bytes; the result 1 tells it that the property was
// handled.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto& session = *static_cast<TerminalSession*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) session.alternateScreen = value->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE) session.cursorVisible = value->boolean;
  return 1;
}

// Answers the program's queries (cursor position and the like).
void OnOutput(const char* bytes, size_t length, void* user) {
  auto& session = *static_cast<TerminalSession*>(user);
  (void)!write(session.master, bytes, length);
}

// The entries go by position, and the fourth is the one for terminal properties.
const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, OnTermProp,
                                         nullptr, nullptr, nullptr, nullptr};

void Reap(TerminalSession& s) {
  // A collected child must not be waited for again, as its process number may by then belong to
  // another process.
  if (s.exited || s.child < 0) return;
  int status = 0;
  if (waitpid(s.child, &status, WNOHANG) == s.child) {
    s.exited = true;
    // A program ended by SIGKILL, signal 9, gives 137.
    s.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

// Feeds what the program wrote within timeoutMs into the emulator; true when
// anything came.
bool Pump(TerminalSession& s, int timeoutMs) {
  pollfd fd{s.master, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) {
    Reap(s);
    return false;
  }
  char buffer[4096];
  const ssize_t n = read(s.master, buffer, sizeof buffer);
  // On Linux the read fails once the program's side of the terminal is closed, so this is also the
  // normal sign of its end.
  if (n <= 0) {
    Reap(s);
    return false;
  }
  vterm_input_write(s.emulator->vt, buffer, static_cast<size_t>(n));
  s.output.append(buffer, static_cast<size_t>(n));
  return true;
}

// Rows are joined by newlines, so a text that runs over from one row to the next is not found.
std::string ScreenText(TerminalSession& s) {
  std::string text;
  for (int row = 1; row <= s.rows; ++row) text += ScreenRow(s, row) + "\n";
  return text;
}

// The PC colour of a terminal colour: the terminal's order is red first.
int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  // Colours outside the 16 basic ones have no PC number and give -2, apart from the -1 of a
  // default.
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -2;
  // Red and blue swap their bits while bit 3, the bright one, stays: terminal colour 9 gives
  // kPc[1] + 8 = 12, the PC's light red.
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int index = colour.indexed.idx;
  return kPc[index & 7] + (index & 8);
}

}  // namespace

TerminalSession::~TerminalSession() {
  // After a failed fork child is -1, and kill with -1 would signal every process it may reach.
  if (child > 0 && !exited) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (master >= 0) close(master);
}

bool StartSession(TerminalSession& s, const std::vector<std::string>& argv, int rows, int columns,
                  const std::vector<std::string>& extraEnv) {
  s.rows = rows;
  s.columns = columns;
  s.emulator = std::make_shared<TerminalEmulator>();
  s.emulator->vt = vterm_new(rows, columns);
  vterm_set_utf8(s.emulator->vt, 1);
  s.emulator->screen = vterm_obtain_screen(s.emulator->vt);
  // Without this libvterm keeps no second buffer for the alternate screen.
  vterm_screen_enable_altscreen(s.emulator->screen, 1);
  vterm_screen_set_callbacks(s.emulator->screen, &kCallbacks, &s);
  vterm_output_set_callback(s.emulator->vt, OnOutput, &s);
  vterm_screen_reset(s.emulator->screen, 1);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The size goes in with the fork, so the program finds it right at its first look.
  s.child = forkpty(&s.master, nullptr, nullptr, &size);
  if (s.child < 0) return false;
  if (s.child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // These two would take precedence over LANG, and an inherited NO_COLOR could take the colours
    // off the screen.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("NO_COLOR");
    if (s.stateHome.empty()) {
      setenv("QUIRE_NO_HISTORY", "1", 1);
      setenv("XDG_STATE_HOME", QUIRE_BUILD_DIR "/test-state", 1);
    } else {
      unsetenv("QUIRE_NO_HISTORY");
      setenv("XDG_STATE_HOME", s.stateHome.c_str(), 1);
      setenv("HOME", s.stateHome.c_str(), 1);
    }
    if (s.blockHangUp) {
      sigset_t hangUp;
      sigemptyset(&hangUp);
      sigaddset(&hangUp, SIGHUP);
      // The signal mask outlives execv, so the program starts with SIGHUP already blocked.
      sigprocmask(SIG_BLOCK, &hangUp, nullptr);
    }
    // These come after the settings above, so a test can override them.
    for (const std::string& setting : extraEnv) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv failed. _exit skips the static destructors, which in this copy of
    // the test program could remove folders the parent still uses.
    _exit(127);
  }
  return true;
}

void ResizeSession(TerminalSession& s, int rows, int columns) {
  // Takes in what was drawn for the old size before the grid changes; the emulator is then resized
  // ahead of the terminal, so that the redraw meets the new grid.
  WaitForQuiet(s, 50);
  s.rows = rows;
  s.columns = columns;
  vterm_set_size(s.emulator->vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(s.master, TIOCSWINSZ, &size);
}

void CloseSession(TerminalSession& s) {
  if (s.master >= 0) close(s.master);
  // Keeps the destructor from closing it twice. poll passes over a negative descriptor, so
  // WaitForExit still works afterwards.
  s.master = -1;
}

void SendKeys(TerminalSession& s, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop sends the rest; on an error the
    // remainder is dropped.
    const ssize_t n = write(s.master, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool WaitForText(TerminalSession& s, std::string_view text, int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  // The screen is looked at before anything is read, so a text that already shows ends the wait at
  // once. After typing, wait for one that only the new screen has.
  while (ScreenText(s).find(text) == std::string::npos) {
    const long left = end - NowMs();
    if (left <= 0) return false;
    Pump(s, static_cast<int>(left));
  }
  return true;
}

void WaitForQuiet(TerminalSession& s, int quietMs, int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  // Each arrival of output starts the quiet time anew; the outer limit ends the wait for a program
  // that never stops drawing.
  while (NowMs() < end && Pump(s, quietMs)) {
  }
}

bool StartAndSettle(TerminalSession& s, const std::vector<std::string>& argv, int rows, int columns,
                    std::string_view text, const std::vector<std::string>& extraEnv) {
  if (!StartSession(s, argv, rows, columns, extraEnv) || !WaitForText(s, text)) return false;
  WaitForQuiet(s);
  return true;
}

bool TypeAndWait(TerminalSession& s, std::string_view bytes, std::string_view text, int timeoutMs) {
  SendKeys(s, bytes);
  return WaitForText(s, text, timeoutMs);
}

bool TypeAndSettle(TerminalSession& s, std::string_view bytes, std::string_view text) {
  const bool shown = TypeAndWait(s, bytes, text);
  WaitForQuiet(s);
  return shown;
}

std::string ScreenRow(TerminalSession& s, int row) {
  std::string text;
  for (int column = 1; column <= s.columns; ++column) text += CellAt(s, column, row).glyph;
  return text;
}

TerminalCell CellAt(TerminalSession& s, int column, int row) {
  VTermScreenCell cell{};
  TerminalCell result;
  // A place outside the grid reads as a blank in default colours.
  if (!vterm_screen_get_cell(s.emulator->screen, VTermPos{row - 1, column - 1}, &cell)) {
    result.glyph = " ";
    return result;
  }
  if (cell.chars[0] == 0) {
    result.glyph = " ";
  } else {
    // A cell holds a base character and any combining marks after it, ended by a zero.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(result.glyph, cell.chars[i]);
    }
  }
  result.fg = PcColour(cell.fg, true);
  result.bg = PcColour(cell.bg, false);
  result.bold = cell.attrs.bold;
  result.reverse = cell.attrs.reverse;
  return result;
}

bool WaitForExit(TerminalSession& s, int& exitStatus, int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  // Output is read during the wait, as a program blocked on a full terminal could never end. The
  // short slices of 20 ms let Reap look often, and the sleep keeps a Pump that fails at once from
  // spinning.
  for (Reap(s); !s.exited; Reap(s)) {
    const long left = end - NowMs();
    if (left <= 0) return false;
    if (!Pump(s, static_cast<int>(std::min<long>(left, 20)))) usleep(1000);
  }
  // Takes in the program's last output, such as its leaving the alternate screen.
  while (Pump(s, 0)) {
  }
  exitStatus = s.exitStatus;
  return true;
}

bool Quits(TerminalSession& s) {
  SendKeys(s, "q");
  int status = -1;
  if (!WaitForExit(s, status)) {
    std::fprintf(stderr, "the program did not end after q\n");
    return false;
  }
  if (status != 0) std::fprintf(stderr, "the program ended after q with exit code %d\n", status);
  return status == 0;
}

bool AlternateScreen(TerminalSession& s) { return s.alternateScreen; }

bool CursorVisible(TerminalSession& s) { return s.cursorVisible; }

void CursorPlace(TerminalSession& s, int& column, int& row) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(s.emulator->vt), &pos);
  column = pos.col + 1;
  row = pos.row + 1;
}

std::string BuiltProgram(std::string_view name) {
  return std::string(QUIRE_BUILD_DIR) + "/" + std::string(name);
}

}  // namespace quire
