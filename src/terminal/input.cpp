// The terminal's input: bytes read as they come, each run with the time it
// came (turned into UTF-8 from the locale's set where that is not UTF-8),
// decoded into keys by keys.cpp; a lone Esc told from the start of a
// sequence by the time between them. Waiting for input also drains the
// signals, and a pause reads the keys typed meanwhile.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "screen/charset.h"
#include "terminal/terminal_state.h"

namespace quire::tty {

namespace {

constexpr int kEscWaitMs = 25;      // tells a lone Esc from the start of a sequence
// How often polling shows progress, from the first poll after a present on:
// an operation that ends sooner shows only its end.
constexpr int kPollPresentMs = 30;
// How often polling looks at the terminal (a system call): a scan polls
// every few lines, and the keys already read still count between looks.
constexpr int kPollLookMs = 1;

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
      if (terminal.latin1) {
        AppendUtf8(terminal.pending, static_cast<char32_t>(byte));
        continue;
      }
      wchar_t wide = 0;
      const size_t got = std::mbrtowc(&wide, &bytes[i], 1, &terminal.inputState);
      if (got == static_cast<size_t>(-2)) continue;  // the character goes on in the next byte
      // musl's C locale reads a byte above 127 as a code point among the
      // surrogates, which are no characters.
      if (got == static_cast<size_t>(-1) || (wide >= 0xD800 && wide <= 0xDFFF)) {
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

// Waits up to timeoutMs (-1: for ever) for input or a signal, or for the
// descriptor other (-1: none) to be readable; reads what came from the
// terminal into pending. False when nothing came in time; otherOpen tells
// whether other can be read.
bool WaitForInput(const Screen& screen, int timeoutMs, int other = -1, bool* otherOpen = nullptr) {
  pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {terminal.signalPipe[0], POLLIN, 0}, {other, POLLIN, 0}};
  const int ready = poll(fds, other >= 0 ? 3 : 2, timeoutMs);
  if (ready <= 0) return false;
  if (otherOpen != nullptr) *otherOpen = other >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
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
// the one before stays apart however late both are read. The bytes that go
// on with a UTF-8 character belong to it whenever they came: a paste split
// by the reads must not lose the character that straddles them.
size_t FirstKeyBytes() {
  const timespec first = terminal.arrivals.front().at;
  const std::string& pending = terminal.pending;
  size_t bytes = 0;
  for (const Arrival& a : terminal.arrivals) {
    if (Milliseconds(first, a.at) >= kEscWaitMs) break;
    bytes += a.size;
  }
  while (bytes < pending.size() && (static_cast<unsigned char>(pending[bytes]) & 0xC0) == 0x80) ++bytes;
  return bytes;
}

// True when pending is the start of a UTF-8 character and nothing else: its
// rest is on its way (a read or a slow line split it), and no other key can
// come first, so it is waited for however late it comes. A byte that goes
// on with no character ends the wait (the start then decodes as no
// character), so nothing typed is ever held back by it.
bool CharacterGoesOn() {
  size_t pos = 0;
  return DecodeUtf8(terminal.pending, pos) == kIncompleteUtf8;
}

// The next key in pending that a caller uses, decoded but left there; the
// unknown sequences before it are dropped. False when no whole key is there,
// and while the window is too small (the keys wait for it).
bool PeekKey(DecodedKey& decoded) {
  while (!terminal.tooSmall && !terminal.pending.empty()) {
    const size_t bytes = FirstKeyBytes();
    const bool late = bytes < terminal.pending.size() ||
                      MillisecondsSince(terminal.arrivals.front().at) >= kEscWaitMs;
    const bool final = late && !CharacterGoesOn();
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
  if (terminal.tooSmall || terminal.pending.empty() || CharacterGoesOn()) return -1;
  const long left = kEscWaitMs - MillisecondsSince(terminal.arrivals.front().at);
  return static_cast<int>(std::clamp<long>(left, 1, kEscWaitMs));
}

}  // namespace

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
  timespec now;
  Now(now);
  if (!terminal.polling) {
    terminal.polling = true;
    terminal.pollingSince = now;
    terminal.lastLook = {};
  } else if (Milliseconds(terminal.pollingSince, now) >= kPollPresentMs) {
    PresentNow(screen);
  }
  if (Milliseconds(terminal.lastLook, now) >= kPollLookMs) {
    terminal.lastLook = now;
    WaitForInput(screen, 0);
  }
  DecodedKey decoded;
  return PeekKey(decoded);
}

// A key decoded first wins, so the keys never wait behind the other input.
Awaited AwaitTerminalInput(void*, const Screen& screen, int fd) {
  for (;;) {
    DecodedKey decoded;
    if (PeekKey(decoded)) return Awaited::Key;
    if (terminal.resizePending) return Awaited::Resized;
    bool readable = false;
    WaitForInput(screen, InputTimeout(), fd, &readable);
    if (readable && !PeekKey(decoded)) return Awaited::Input;
  }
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

}  // namespace quire::tty
