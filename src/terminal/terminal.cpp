// The terminal backend, on terminfo alone: it takes the terminal over and
// gives it back (modes, alternate screen, keypad), and present.cpp sends
// the grid, in one write only what changed since the last present, each
// character in the locale's character set (or its stand-in where the set
// lacks it). Input is read from
// the terminal as bytes, each run with the time it came, and decoded by
// keys.cpp. Signal handlers only write the signal's number into a pipe;
// every wait drains it: Ctrl-C, SIGTERM, SIGHUP and every other signal that
// would end the program (the real-time ones too) give the terminal back and
// end it by the signal itself, a broken pipe is a write error, Ctrl-Z suspends, a resize is handed to the screen layer (or,
// below 80 x 24, puts up a notice until the window is big enough again). A
// fatal signal writes a prebuilt reset, restores the terminal modes and
// re-raises. A terminal that has gone (a read gives an error or the end) is
// given back as far as it can be, and the program ends with a message.
#include "terminal/terminal.h"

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
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "message/message.h"
#include "screen/charset.h"
#include "terminal/keys.h"
#include "terminal/present.h"

namespace quire {

namespace {

constexpr int kEscWaitMs = 25;      // tells a lone Esc from the start of a sequence
constexpr int kPollPresentMs = 30;  // how often polling shows progress
constexpr int kMinRows = 24;
constexpr int kMaxRows = 255;       // the grid's most rows; a taller terminal leaves the rest blank

// A run of input bytes read at one time.
struct Arrival {
  size_t size;
  timespec at;
};

struct Terminal {
  bool started = false;
  int height = 0, width = 0;        // the terminal's size
  termios savedModes{};            // the terminal's modes before the start
  bool modesSaved = false;
  bool alternateScreen = false;    // the terminal keeps the shell's screen for us
  int signalPipe[2] = {-1, -1};
  Presenter presenter;             // what the terminal shows, and how to change it
  bool repaint = true;             // the terminal's contents are unknown
  int colours = 0;                 // 0 monochrome, 8 or 16
  std::vector<KeySequence> keys;   // sequences the terminal sends
  std::string pending;             // input bytes not yet decoded (as UTF-8)
  std::deque<Arrival> arrivals;    // when each run of pending came
  mbstate_t inputState{};          // a character of the locale's set cut between reads
  bool utf8 = true;                // the locale's character set is UTF-8
  int gridRows = 0;                // the rows the screen layer was last given
  bool resizePending = false;      // gridRows changed; the screen layer has not followed yet
  bool tooSmall = false;           // below 80 x 24: the notice shows instead of the grid
  timespec lastPresent{};
  std::string resetText;           // written by the fatal-signal path
  std::string pasteOn, pasteOff;   // marking of pasted text, when terminfo names it
  void (*takeBack)(void*) = nullptr;  // what the program takes back when it ends mid-command
  void* takeBackContext = nullptr;
  struct sigaction savedActions[NSIG];
};

Terminal terminal;

// Signals whose default is to end the program take the normal way out (or,
// when the program itself has failed, the fatal one), so the terminal is
// always given back; the real-time signals, SIGRTMIN to SIGRTMAX, are known
// only at run time and join the ending ones there. SIGXFSZ and SIGPIPE are
// ignored: a file written past the size limit, or a pipe whose reader has
// gone, then fails as a write error instead of ending the program.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGUSR1, SIGUSR2,  SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int kOtherHandledSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGABRT,
                                 SIGQUIT, SIGTRAP, SIGSYS,  SIGXCPU};
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

bool IsRealTime(int number) { return number >= SIGRTMIN && number <= SIGRTMAX; }

bool EndsTheProgram(int number) {
  return IsRealTime(number) ||
         std::find(std::begin(kEndingSignals), std::end(kEndingSignals), number) !=
             std::end(kEndingSignals);
}

// Every signal the handler takes: the ending ones, then the others.
std::vector<int> HandledSignals() {
  std::vector<int> numbers(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  numbers.insert(numbers.end(), std::begin(kOtherHandledSignals), std::end(kOtherHandledSignals));
  return numbers;
}

long MillisecondsSince(const timespec& then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

void Now(timespec& t) { clock_gettime(CLOCK_MONOTONIC, &t); }

// A character in the locale's character set (not UTF-8), by the C library;
// empty where the set lacks it.
std::string InLocale(char32_t ch) {
  char encoded[MB_LEN_MAX];
  mbstate_t state{};
  const size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(ch), &state);
  return n == static_cast<size_t>(-1) ? std::string() : std::string(encoded, n);
}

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
  for (int number : HandledSignals()) {
    Catch(number, OnSignal, kHandledFlags, &terminal.savedActions[number]);
  }
  for (int number : kFatalSignals) {
    Catch(number, OnFatalSignal, SA_RESETHAND, &terminal.savedActions[number]);
  }
  for (int number : kIgnoredSignals) Catch(number, SIG_IGN, 0, &terminal.savedActions[number]);
}

void RestoreSignals() {
  for (int number : HandledSignals()) sigaction(number, &terminal.savedActions[number], nullptr);
  for (int number : kFatalSignals) sigaction(number, &terminal.savedActions[number], nullptr);
  for (int number : kIgnoredSignals) sigaction(number, &terminal.savedActions[number], nullptr);
}

// The terminfo string cap, or empty.
std::string Cap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The bytes that send a terminfo string, its padding worked out by
// terminfo: "$<2>" is a delay, not text. Also for the fatal-signal path,
// which can only write.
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

// --- Presenting

// Writes all of bytes to the terminal.
void Send(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal gone: the next read says so
    sent += static_cast<size_t>(n);
  }
}

// Sends what changed in the grid since the last present, in one write.
void PresentNow(const Screen& screen) {
  // A grid of the old size is not shown; neither is one that does not fit.
  if (!terminal.started || terminal.resizePending || terminal.tooSmall) return;
  if (terminal.repaint) ForgetShown(terminal.presenter);
  terminal.repaint = false;
  terminal.presenter.terminalRows = terminal.height;
  terminal.presenter.terminalColumns = terminal.width;
  std::string bytes;
  PresentGrid(terminal.presenter, screen, bytes);
  Send(bytes);
  Now(terminal.lastPresent);
}

void Present(void*, const Screen& screen) { PresentNow(screen); }

// The terminal marks pasted text, so that the input field can stop a paste
// at its end; only when the terminal's description says how.
void MarkPastes(bool on) {
  if (terminal.pasteOn.empty() || terminal.pasteOff.empty()) return;
  Send(on ? terminal.pasteOn : terminal.pasteOff);
}

// --- Taking the terminal over and giving it back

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
  if (terminal.modesSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.savedModes);
}

// --- Suspend, resize and leaving on a signal

// The window is too small for the grid: a short notice in its middle, cut
// to its width, and nothing else.
void ShowSizeNotice() {
  std::string text = "make the window at least 80 x 24";
  text.resize(std::min<size_t>(text.size(), static_cast<size_t>(terminal.width)));
  const int column = std::max(0, (terminal.width - static_cast<int>(text.size())) / 2);
  if (text.size() > 28) {
    std::string times;
    AppendUtf8(times, U'\u00D7');
    if (!terminal.utf8) times = InLocale(U'\u00D7');
    if (!times.empty()) text.replace(28, 1, times);
  }
  const std::string bytes = CapBytes("sgr0") + CapBytes("civis") + CapBytes("clear") +
                            CapWith(Cap("cup"), terminal.height / 2, column) + text;
  Send(bytes);
}

// Learns the terminal's size after a resize or a return from suspension. A
// new number of rows (up to kMaxRows) is handed to the screen layer; below
// 80 x 24 the notice stands until the window is big enough again, and the
// grid is then shown as it was.
void NoteSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  terminal.height = size.ws_row;
  terminal.width = size.ws_col;
  terminal.repaint = true;
  terminal.tooSmall = size.ws_col < kColumns || size.ws_row < kMinRows;
  if (terminal.tooSmall) {
    ShowSizeNotice();
    return;
  }
  const int rows = std::min<int>(size.ws_row, kMaxRows);
  if (rows != terminal.gridRows) {
    terminal.gridRows = rows;
    terminal.resizePending = true;
  }
}

bool TakeResize(void*, int& rows) {
  if (!terminal.resizePending) return false;
  terminal.resizePending = false;
  rows = terminal.gridRows;
  return true;
}

void Suspend() {
  LeaveReader();
  Catch(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  // Here the shell's fg has continued the program.
  Catch(SIGTSTP, OnSignal, kHandledFlags);
  if (tcgetattr(STDIN_FILENO, &terminal.savedModes) == 0) terminal.modesSaved = true;
  NoteSize();
  EnterReader();
  if (terminal.tooSmall) ShowSizeNotice();
}

// Takes back what a command had half done when the program ends now.
void TakeBackHalfDone() {
  if (terminal.takeBack) terminal.takeBack(terminal.takeBackContext);
}

// Handles the signals that have come in; leaves the program on a break,
// SIGTERM or SIGHUP.
void DrainSignals(const Screen& screen) {
  unsigned char numbers[16];
  const ssize_t n = read(terminal.signalPipe[0], numbers, sizeof numbers);
  for (ssize_t i = 0; i < n; ++i) {
    const int number = numbers[i];
    if (EndsTheProgram(number)) {
      // End by the signal itself, so that a shell sees it as such.
      TakeBackHalfDone();
      StopTerminal();
      signal(number, SIG_DFL);
      raise(number);
      std::exit(128 + number);
    }
    if (number == SIGTSTP) Suspend();
    if (number == SIGWINCH || number == SIGCONT) NoteSize();
  }
  if (terminal.repaint) PresentNow(screen);
}

// The terminal has gone (its window closed, the line dropped): what can be
// given back is, and the program ends; nothing is left to wait on.
[[noreturn]] void LoseTerminal(const char* reason) {
  TakeBackHalfDone();
  StopTerminal();
  std::fprintf(stderr, "quire: the terminal has gone (%s)\n", reason);
  std::exit(1);
}

// Adds bytes read at one time to pending. In a locale whose character set is
// not UTF-8 its characters are turned into UTF-8 for the decoder; a byte
// that is no character of the set goes on as it is (and decodes as one
// that cannot be typed).
void AddInput(const char* bytes, size_t n) {
  const size_t before = terminal.pending.size();
  if (terminal.utf8) {
    terminal.pending.append(bytes, n);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte < 0x80 && std::mbsinit(&terminal.inputState)) {
        terminal.pending += static_cast<char>(byte);
        continue;
      }
      wchar_t wide = 0;
      const size_t got = std::mbrtowc(&wide, &bytes[i], 1, &terminal.inputState);
      if (got == static_cast<size_t>(-2)) continue;  // the character goes on in the next byte
      if (got == static_cast<size_t>(-1)) {
        terminal.inputState = mbstate_t{};
        terminal.pending += static_cast<char>(byte);
      } else {
        AppendUtf8(terminal.pending, static_cast<char32_t>(wide));
      }
    }
  }
  if (terminal.pending.size() == before) return;
  Arrival arrival{terminal.pending.size() - before, {}};
  Now(arrival.at);
  terminal.arrivals.push_back(arrival);
}

// Removes the first n bytes of pending and their share of the arrivals.
void DropInput(size_t n) {
  terminal.pending.erase(0, n);
  while (n > 0 && !terminal.arrivals.empty()) {
    Arrival& first = terminal.arrivals.front();
    const size_t taken = std::min(n, first.size);
    first.size -= taken;
    n -= taken;
    if (first.size == 0) terminal.arrivals.pop_front();
  }
}

// --- Keys

// Waits up to timeoutMs (-1: for ever) for input or a signal; reads what
// came into pending. False when nothing came in time.
bool WaitForInput(const Screen& screen, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.signalPipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) DrainSignals(screen);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0) LoseTerminal("end of input");
    if (n < 0 && errno != EINTR && errno != EAGAIN) LoseTerminal(std::strerror(errno));
    // Keys typed while the notice stands are dropped: the reader cannot be seen.
    if (n > 0 && !terminal.tooSmall) AddInput(bytes, static_cast<size_t>(n));
  }
  return true;
}

long Milliseconds(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000 + (to.tv_nsec - from.tv_nsec) / 1000000;
}

// How many bytes at the front of pending came within kEscWaitMs of the
// first: only they can belong to the first key, so a key typed apart from
// the one before stays apart however late both are read.
size_t FirstKeyBytes() {
  const timespec first = terminal.arrivals.front().at;
  size_t bytes = 0;
  for (const Arrival& a : terminal.arrivals) {
    if (Milliseconds(first, a.at) >= kEscWaitMs) break;
    bytes += a.size;
  }
  return bytes;
}

// The next key in pending that a caller uses, decoded but left there; the
// unknown sequences before it are dropped. False when no whole key is there,
// and while the window is too small (the keys wait for it).
bool PeekKey(DecodedKey& decoded) {
  while (!terminal.tooSmall && !terminal.pending.empty()) {
    const size_t bytes = FirstKeyBytes();
    const bool final = bytes < terminal.pending.size() ||
                       MillisecondsSince(terminal.arrivals.front().at) >= kEscWaitMs;
    decoded = DecodeKey(std::string_view(terminal.pending).substr(0, bytes), terminal.keys, final);
    if (decoded.consumed == 0) return false;
    if (!(decoded.key.extended && decoded.key.code == 0)) return true;
    DropInput(decoded.consumed);
  }
  return false;
}

// Takes the next key that a caller uses out of pending.
bool TakeKey(Key& key) {
  DecodedKey decoded;
  if (!PeekKey(decoded)) return false;
  DropInput(decoded.consumed);
  key = decoded.key;
  return true;
}

// How long a wait for input may last: for ever, or until the bytes at the
// front of pending are old enough to be read as they are.
int InputTimeout() {
  if (terminal.tooSmall || terminal.pending.empty()) return -1;
  const long left = kEscWaitMs - MillisecondsSince(terminal.arrivals.front().at);
  return static_cast<int>(std::clamp<long>(left, 1, kEscWaitMs));
}

Key ReadTerminalKey(void*, const Screen& screen) {
  Key key;
  while (!TakeKey(key)) {
    if (terminal.resizePending) return kResizedKey;
    WaitForInput(screen, InputTimeout());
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

void Bell(void*) {
  const std::string ring = CapBytes("bel");
  Send(ring.empty() ? std::string("\a") : ring);
}

// Keys typed meanwhile are read as they come, so each keeps its time, and
// wait in pending for later; signals still act, and a resize ends the pause
// early for the screen layer to follow.
int PauseTerminal(void*, const Screen& screen, int milliseconds) {
  PresentNow(screen);
  timespec start;
  Now(start);
  for (long left = milliseconds; left > 0; left = milliseconds - MillisecondsSince(start)) {
    if (terminal.resizePending) return static_cast<int>(left);
    WaitForInput(screen, static_cast<int>(left));
  }
  return 0;
}

// The key table: what terminfo names for this terminal, then the xterm forms.
void LearnKeys() { terminal.keys = BuildKeyTable(Cap); }

// The user's locale says what the terminal shows; only its character set
// is used, so only that part is loaded. A UTF-8 locale that this system has
// not installed is taken as the C library's UTF-8 locale; where there is
// none either (the static reader on a system without locale files, or with
// those of another C library), a locale named UTF-8 still gets UTF-8, which
// the presenter encodes itself.
void UseLocale() {
  bool namedOnly = false;  // a UTF-8 locale was asked for, and none could be loaded
  if (setlocale(LC_CTYPE, "") == nullptr) {
    const char* name = std::getenv("LC_ALL");
    if (name == nullptr || *name == 0) name = std::getenv("LC_CTYPE");
    if (name == nullptr || *name == 0) name = std::getenv("LANG");
    std::string wanted = name ? name : "";
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool named = wanted.find("utf-8") != std::string::npos || wanted.find("utf8") != std::string::npos;
    namedOnly = named && setlocale(LC_CTYPE, "C.UTF-8") == nullptr;
  }
  terminal.utf8 = namedOnly || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  terminal.inputState = mbstate_t{};
}

// The presenter learns the terminal's strings, colours and character set;
// in a UTF-8 locale it encodes the characters itself, so that no locale
// data is needed.
void StartPresenter() {
  Presenter& p = terminal.presenter;
  p.strings = ReadTerminalStrings();
  p.colours = terminal.colours;
  p.inLocale = terminal.utf8 ? nullptr : InLocale;
  ForgetShown(p);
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
  UseLocale();
  int setupError = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setupError) != 0) {
    error = "cannot use this terminal (is TERM set?)";
    return false;
  }
  if (Cap("cup").empty()) {
    del_curterm(cur_term);
    error = "this terminal cannot place the cursor (is TERM right?)";
    return false;
  }
  terminal.alternateScreen = !Cap("smcup").empty();
  if (pipe2(terminal.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    del_curterm(cur_term);
    error = "cannot set up signal handling";
    return false;
  }
  terminal.modesSaved = tcgetattr(STDIN_FILENO, &terminal.savedModes) == 0;
  terminal.height = size.ws_row;
  terminal.width = size.ws_col;
  terminal.started = true;
  std::atexit(StopTerminal);
  const bool noColour = std::getenv("NO_COLOR") != nullptr && *std::getenv("NO_COLOR") != 0;
  terminal.colours = 0;
  const bool colours = tigetnum("colors") >= 8 && !Cap("setaf").empty() && !Cap("setab").empty();
  if (!noColour && colours) terminal.colours = tigetnum("colors") >= 16 ? 16 : 8;
  terminal.pasteOn = CapBytes("BE");
  terminal.pasteOff = CapBytes("BD");
  terminal.resetText = CapBytes("sgr0") + CapBytes("cnorm") + CapBytes("rmkx") +
                       CapBytes("BD") + CapBytes("rmcup");
  LearnKeys();
  EnterReader();
  InstallSignals();
  terminal.gridRows = std::min<int>(size.ws_row, kMaxRows);
  terminal.resizePending = false;
  terminal.tooSmall = false;
  StartScreen(screen, terminal.gridRows, terminal.colours > 0, terminal.colours >= 16);
  screen.device = Device{nullptr, Present, TerminalKeyWaiting, ReadTerminalKey, Bell,
                         PauseTerminal, TakeResize};
  StartPresenter();
  terminal.repaint = true;
  Now(terminal.lastPresent);
  return true;
}

void StopTerminal() {
  if (!terminal.started) return;
  terminal.started = false;
  RestoreSignals();
  // Without an alternate screen the page would stay behind: clear it in the
  // terminal's own colours.
  if (!terminal.alternateScreen) Send(CapBytes("sgr0") + CapBytes("op") + CapBytes("clear"));
  LeaveReader();
  del_curterm(cur_term);
  close(terminal.signalPipe[0]);
  close(terminal.signalPipe[1]);
  terminal.signalPipe[0] = terminal.signalPipe[1] = -1;
}

void WhenCutShort(void (*takeBack)(void* context), void* context) {
  terminal.takeBack = takeBack;
  terminal.takeBackContext = context;
}

}  // namespace quire
