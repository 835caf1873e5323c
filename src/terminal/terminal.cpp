// The terminal backend. Output goes through ncursesw: each cell that changed
// since the last present becomes a wide character (the code page 437 glyph)
// in a colour pair of the terminal's own colour order, then one refresh
// sends the difference. Input is read from the terminal as bytes and decoded
// by keys.cpp. Signal handlers only write the signal's number into a pipe;
// the key wait drains it: Ctrl-C, SIGTERM and SIGHUP give the terminal back
// and end the program, Ctrl-Z suspends, a resize repaints. A fatal signal
// writes a prebuilt reset, restores the terminal modes and re-raises.
#include "terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "manuscript/message.h"
#include "screen/charset.h"
#include "terminal/keys.h"

namespace quire {

namespace {

constexpr int kEscWaitMs = 25;      // tells a lone Esc from the start of a sequence
constexpr int kPollPresentMs = 30;  // how often polling shows progress

struct Terminal {
  bool started = false;
  SCREEN* curses = nullptr;
  termios savedModes{};            // the terminal's modes before the start
  bool modesSaved = false;
  bool alternateScreen = false;    // the terminal keeps the shell's screen for us
  int signalPipe[2] = {-1, -1};
  std::vector<Cell> shown;         // what the terminal shows now
  bool shownBright = false;        // the meaning of attribute bit 7 in shown
  bool repaint = true;             // the terminal's contents are unknown
  int shownCursor = -1;            // curs_set state last sent
  int colours = 0;                 // 0 monochrome, 8 or 16
  std::vector<KeySequence> keys;   // sequences the terminal sends
  std::string pending;             // input bytes not yet decoded
  timespec pendingSince{};         // when pending last grew
  timespec lastPresent{};
  std::string resetText;           // written by the fatal-signal path
  std::string pasteOn, pasteOff;   // marking of pasted text, when terminfo names it
  struct sigaction savedActions[NSIG];
};

Terminal terminal;

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

long MillisecondsSince(const timespec& then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

void Now(timespec& t) { clock_gettime(CLOCK_MONOTONIC, &t); }

// --- Signals

void OnSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  if (terminal.signalPipe[1] >= 0) (void)!write(terminal.signalPipe[1], &byte, 1);
  errno = saved;
}

// Async-signal-safe: a prebuilt reset, the saved modes, then the default action.
void OnFatalSignal(int number) {
  if (terminal.started) {
    (void)!write(STDOUT_FILENO, terminal.resetText.data(), terminal.resetText.size());
    if (terminal.modesSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.savedModes);
  }
  signal(number, SIG_DFL);
  raise(number);
}

// Sets the handler of a signal; saved, when given, receives the one before.
void Catch(int number, void (*handler)(int), int flags, struct sigaction* saved = nullptr) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(number, &action, saved);
}

// File writes in progress go on after a handled signal; the key wait wakes
// on the pipe all the same.
constexpr int kHandledFlags = SA_RESTART;

void InstallSignals() {
  for (int number : kHandledSignals) {
    Catch(number, OnSignal, kHandledFlags, &terminal.savedActions[number]);
  }
  for (int number : kFatalSignals) {
    Catch(number, OnFatalSignal, SA_RESETHAND, &terminal.savedActions[number]);
  }
}

void RestoreSignals() {
  for (int number : kHandledSignals) sigaction(number, &terminal.savedActions[number], nullptr);
  for (int number : kFatalSignals) sigaction(number, &terminal.savedActions[number], nullptr);
}

// The terminfo string cap, or empty.
std::string Cap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The bytes that send a terminfo string, its padding worked out by curses:
// "$<2>" is a delay, not text. For the fatal-signal path, which cannot call
// curses.
std::string* capturedBytes = nullptr;

int CaptureByte(int ch) {
  capturedBytes->push_back(static_cast<char>(ch));
  return ch;
}

std::string CapBytes(const char* name) {
  const std::string value = Cap(name);
  std::string bytes;
  if (value.empty()) return bytes;
  capturedBytes = &bytes;
  tputs(value.c_str(), 1, CaptureByte);
  capturedBytes = nullptr;
  return bytes;
}

// --- Colours

// PC colour order (blue first) to the terminal's (red first).
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminal attributes and colour pair that show a PC attribute byte.
void Appearance(uint8_t attr, bool brightBackgrounds, attr_t& attrs, short& pair) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & (brightBackgrounds ? 0x0F : 0x07);
  attrs = A_NORMAL;
  pair = 0;
  if (terminal.colours == 0) {
    // Monochrome: a lit background is reverse video, a bright foreground bold.
    if ((bg & 7) != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    if (fg == 1 && bg == 0) attrs |= A_UNDERLINE;
    return;
  }
  if (terminal.colours < 16) {
    // Eight colours: a bright foreground is bold, a bright background its
    // dark colour. Where that puts text on its own colour (black on dark
    // grey, the bars of schemes 1, 3 and 6), the background turns light
    // grey under black text and black under any other.
    const bool hidden = (bg & 8) != 0 && fg != bg && (fg & 7) == (bg & 7);
    if (fg & 8) attrs |= A_BOLD;
    fg &= 7;
    bg = hidden ? (fg == 0 ? 7 : 0) : bg & 7;
  }
  const auto colour = [](int pc) {
    return static_cast<short>(kTerminalColour[pc & 7] + ((pc & 8) ? 8 : 0));
  };
  pair = static_cast<short>(alloc_pair(colour(fg), colour(bg)));
  if (pair < 0) pair = 0;
}

// --- Presenting

void PresentNow(const Screen& screen) {
  if (!terminal.started) return;
  // Every cell is drawn again after a repaint, and when bit 7 has changed
  // its meaning, as then an unchanged cell may look different.
  const bool all = terminal.repaint || screen.brightBackgrounds != terminal.shownBright;
  if (terminal.repaint) clearok(curscr, TRUE);
  terminal.repaint = false;
  terminal.shownBright = screen.brightBackgrounds;
  terminal.shown.resize(screen.cells.size());
  const int height = std::min<int>(screen.rows, LINES);
  const int width = std::min(kColumns, COLS);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const size_t i = static_cast<size_t>(row) * kColumns + column;
      const Cell cell = screen.cells[i];
      if (!all && terminal.shown[i] == cell) continue;
      terminal.shown[i] = cell;
      attr_t attrs;
      short pair;
      Appearance(cell.attr, screen.brightBackgrounds, attrs, pair);
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
      cchar_t wide;
      setcchar(&wide, glyph, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row, column, &wide);
    }
  }
  const int visible = CursorVisible(screen) ? 1 : 0;
  if (visible != terminal.shownCursor) {
    curs_set(visible);
    terminal.shownCursor = visible;
  }
  wmove(stdscr, screen.cursorRow - 1, screen.cursorColumn - 1);
  wrefresh(stdscr);
  Now(terminal.lastPresent);
}

void Present(void*, const Screen& screen) { PresentNow(screen); }

// The terminal marks pasted text, so that the input field can stop a paste
// at its end; only when the terminal's description says how.
void MarkPastes(bool on) {
  const std::string& text = on ? terminal.pasteOn : terminal.pasteOff;
  if (terminal.pasteOn.empty() || terminal.pasteOff.empty()) return;
  putp(text.c_str());
  fflush(stdout);
}

// --- Suspend, resize and leaving on a signal

void Suspend() {
  MarkPastes(false);
  endwin();
  Catch(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  // Here the shell's fg has continued the program.
  Catch(SIGTSTP, OnSignal, kHandledFlags);
  reset_prog_mode();
  MarkPastes(true);
  terminal.repaint = true;
}

void Resize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  terminal.repaint = true;
}

// Handles the signals that have come in; leaves the program on a break,
// SIGTERM or SIGHUP.
void DrainSignals(const Screen& screen) {
  unsigned char numbers[16];
  const ssize_t n = read(terminal.signalPipe[0], numbers, sizeof numbers);
  for (ssize_t i = 0; i < n; ++i) {
    const int number = numbers[i];
    if (number == SIGINT || number == SIGTERM || number == SIGHUP) {
      // End by the signal itself, so that a shell sees it as such.
      StopTerminal();
      signal(number, SIG_DFL);
      raise(number);
      std::exit(128 + number);
    }
    if (number == SIGTSTP) Suspend();
    if (number == SIGWINCH || number == SIGCONT) Resize();
  }
  if (terminal.repaint) PresentNow(screen);
}

// --- Keys

// Waits up to timeoutMs (-1: for ever) for input or a signal; reads what
// came into pending. False when nothing came in time.
bool WaitForInput(const Screen& screen, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.signalPipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) DrainSignals(screen);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: leave as on a hang-up.
      StopTerminal();
      std::exit(128 + SIGHUP);
    }
    if (n > 0) {
      terminal.pending.append(bytes, static_cast<size_t>(n));
      Now(terminal.pendingSince);
    }
  }
  return true;
}

// The next key in pending that a caller uses, decoded but left there; the
// unknown sequences before it are dropped. False when no whole key is there.
bool PeekKey(DecodedKey& decoded) {
  while (!terminal.pending.empty()) {
    const bool final = MillisecondsSince(terminal.pendingSince) >= kEscWaitMs;
    decoded = DecodeKey(terminal.pending, terminal.keys, final);
    if (decoded.consumed == 0) return false;
    if (!(decoded.key.extended && decoded.key.code == 0)) return true;
    terminal.pending.erase(0, decoded.consumed);
  }
  return false;
}

// Takes the next key that a caller uses out of pending.
bool TakeKey(Key& key) {
  DecodedKey decoded;
  if (!PeekKey(decoded)) return false;
  terminal.pending.erase(0, decoded.consumed);
  key = decoded.key;
  return true;
}

Key ReadTerminalKey(void*, const Screen& screen) {
  Key key;
  while (!TakeKey(key)) {
    const int timeout = terminal.pending.empty() ? -1 : kEscWaitMs;
    WaitForInput(screen, timeout);
  }
  return key;
}

// Keys that were decoded but not yet read wait at the front of pending; a
// true answer never leaves the caller's ReadKey waiting.
bool TerminalKeyWaiting(void*, const Screen& screen) {
  if (MillisecondsSince(terminal.lastPresent) >= kPollPresentMs) PresentNow(screen);
  WaitForInput(screen, 0);
  DecodedKey decoded;
  return PeekKey(decoded);
}

void Bell(void*) { beep(); }

void PauseTerminal(void*, const Screen& screen, int milliseconds) {
  PresentNow(screen);
  timespec start;
  Now(start);
  // Keys typed meanwhile stay in pending for later; signals still act.
  for (long left = milliseconds; left > 0; left = milliseconds - MillisecondsSince(start)) {
    WaitForInput(screen, static_cast<int>(left));
  }
}

// The key table: what terminfo names for this terminal, then the xterm forms.
void LearnKeys() { terminal.keys = BuildKeyTable(Cap); }

// The glyphs go out as UTF-8: the user's locale when it is a UTF-8 one,
// else the C library's UTF-8 locale.
void UseUtf8() {
  setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

bool StartTerminal(Screen& screen, std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    error = "cannot learn the size of the terminal";
    return false;
  }
  if (size.ws_col < kColumns || size.ws_row < 24) {
    error = Cat("the terminal is ", size.ws_col, " columns by ", size.ws_row,
                " rows; the reader needs at least 80 by 24");
    return false;
  }
  UseUtf8();
  if (tcgetattr(STDIN_FILENO, &terminal.savedModes) == 0) terminal.modesSaved = true;
  terminal.curses = newterm(nullptr, stdout, stdin);
  if (terminal.curses == nullptr) {
    error = "cannot use this terminal (is TERM set?)";
    return false;
  }
  if (Cap("cup").empty()) {
    endwin();
    delscreen(terminal.curses);
    terminal.curses = nullptr;
    error = "this terminal cannot place the cursor (is TERM right?)";
    return false;
  }
  terminal.alternateScreen = !Cap("smcup").empty();
  if (pipe2(terminal.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    endwin();
    error = "cannot set up signal handling";
    return false;
  }
  terminal.started = true;
  std::atexit(StopTerminal);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // keys are read here, not by curses: never cut an update short
  const bool noColour = std::getenv("NO_COLOR") != nullptr && *std::getenv("NO_COLOR") != 0;
  terminal.colours = 0;
  if (!noColour && has_colors() && start_color() == OK) terminal.colours = COLORS >= 16 ? 16 : 8;
  terminal.pasteOn = Cap("BE");
  terminal.pasteOff = Cap("BD");
  terminal.resetText = CapBytes("sgr0") + CapBytes("cnorm") + CapBytes("rmkx") +
                       CapBytes("BD") + CapBytes("rmcup");
  LearnKeys();
  MarkPastes(true);
  InstallSignals();
  StartScreen(screen, size.ws_row, terminal.colours > 0, terminal.colours >= 16);
  screen.device = Device{nullptr, Present, TerminalKeyWaiting, ReadTerminalKey, Bell,
                         PauseTerminal};
  terminal.repaint = true;
  terminal.shownCursor = -1;
  Now(terminal.lastPresent);
  return true;
}

void StopTerminal() {
  if (!terminal.started) return;
  terminal.started = false;
  RestoreSignals();
  curs_set(1);
  MarkPastes(false);
  // Without an alternate screen the page would stay behind: clear it.
  if (!terminal.alternateScreen) {
    erase();
    refresh();
  }
  endwin();
  delscreen(terminal.curses);
  terminal.curses = nullptr;
  if (terminal.modesSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.savedModes);
  close(terminal.signalPipe[0]);
  close(terminal.signalPipe[1]);
  terminal.signalPipe[0] = terminal.signalPipe[1] = -1;
}

}  // namespace quire
