// What the terminal shows: the grid presented (only what changed since the
// last present, in one write), the terminal's size followed, and below
// 80 x 24 a notice in place of the grid until the window is big enough.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "screen/charset.h"
#include "terminal/terminal_state.h"

namespace quire::tty {

// How long a write waits before it looks for an ending signal, and how
// long the way out waits for a terminal that takes nothing.
constexpr int kHeldLookMs = 100;
constexpr int kLeavingWaitMs = 500;

void Send(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    if (terminal.endingSignal != 0 && !terminal.leaving) EndBySignal(terminal.endingSignal);
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    const int ready = poll(&out, 1, terminal.leaving ? kLeavingWaitMs : kHeldLookMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (ready == 0 && terminal.leaving)) return;
    if (ready == 0) continue;  // held: until it is let go, or a signal ends the program
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal gone: the next read says so
    sent += static_cast<size_t>(n);
  }
}

void PresentNow(const Screen& screen) {
  // A grid of the old size is not shown; neither is one that does not fit.
  if (!terminal.started || terminal.resizePending || terminal.tooSmall) return;
  if (terminal.repaint) ForgetShown(terminal.presenter);
  terminal.repaint = false;
  terminal.presenter.terminalRows = terminal.height;
  terminal.presenter.terminalColumns = terminal.width;
  // The room of the last present's bytes is taken (not shared: a present
  // from within Send would find none, and make its own).
  std::string bytes = std::move(terminal.output);
  bytes.clear();
  PresentGrid(terminal.presenter, screen, bytes);
  Send(bytes);
  terminal.output = std::move(bytes);
  terminal.polling = false;
}

void Present(void*, const Screen& screen) { PresentNow(screen); }

// A short notice in the middle of the window, cut to its width, and nothing else.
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

// A new number of rows (up to kMaxRows) is handed to the screen layer;
// below 80 x 24 the notice stands until the window is big enough again, and
// the grid is then shown as it was.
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

void Now(timespec& t) { clock_gettime(CLOCK_MONOTONIC, &t); }

long MillisecondsSince(const timespec& then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

}  // namespace quire::tty
