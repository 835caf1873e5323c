// The signals. Handlers only write the signal's number into a pipe, which
// every wait for input drains (DrainSignals): Ctrl-C, SIGTERM, SIGHUP and
// every other signal that would end the program (the real-time ones too)
// take back what a command half did, give the terminal back and end the
// program by the signal itself; Ctrl-Z suspends; a resize is handed to the
// size. A fatal signal writes a prebuilt reset, restores the terminal modes
// and re-raises. A broken pipe or a file past its size limit is a write
// error, not the end.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "screen/charset.h"
#include "terminal/terminal.h"
#include "terminal/terminal_state.h"

namespace quire::tty {

namespace {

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

// File writes in progress go on after a handled signal; the key wait wakes
// on the pipe all the same.
constexpr int kHandledFlags = SA_RESTART;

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

void OnSignal(int number) {
  const int saved = errno;
  if (EndsTheProgram(number)) terminal.endingSignal = number;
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

// Ctrl-Z: the terminal given back, the program stopped; after the shell's
// fg, the terminal taken again at its size now.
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

}  // namespace

bool OpenSignalPipe(std::string& error) {
  if (pipe2(terminal.signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  error = "cannot set up signal handling";
  return false;
}

void CloseSignalPipe() {
  close(terminal.signalPipe[0]);
  close(terminal.signalPipe[1]);
  terminal.signalPipe[0] = terminal.signalPipe[1] = -1;
}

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

// Leaves the program on a signal that ends it.
void DrainSignals(const Screen& screen) {
  unsigned char numbers[16];
  const ssize_t n = read(terminal.signalPipe[0], numbers, sizeof numbers);
  for (ssize_t i = 0; i < n; ++i) {
    const int number = numbers[i];
    if (EndsTheProgram(number)) EndBySignal(number);
    if (number == SIGTSTP) Suspend();
    if (number == SIGWINCH || number == SIGCONT) NoteSize();
  }
  if (terminal.repaint) PresentNow(screen);
}

void EndBySignal(int number) {
  TakeBackHalfDone();
  // Output held up (Ctrl-S, a terminal that reads nothing) would hold the
  // way out too: what waits is dropped, the output let go, and the reset
  // that follows is not waited for long.
  terminal.leaving = true;
  tcflush(STDOUT_FILENO, TCOFLUSH);
  // Output stopped by Ctrl-S starts again only when IXON is cleared (or on
  // Ctrl-Q); the saved modes then put it back.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  StopTerminal();
  // End by the signal itself, so that a shell sees it as such.
  signal(number, SIG_DFL);
  raise(number);
  std::exit(128 + number);
}

// Its window closed, the line dropped: nothing is left to wait on.
[[noreturn]] void LoseTerminal(const char* reason) {
  TakeBackHalfDone();
  StopTerminal();
  std::fprintf(stderr, "quire: the terminal has gone (%s)\n", Escaped(reason).c_str());
  std::exit(1);
}

}  // namespace quire::tty

namespace quire {

void WhenCutShort(void (*takeBack)(void* context), void* context) {
  tty::terminal.takeBack = takeBack;
  tty::terminal.takeBackContext = context;
}

}  // namespace quire
