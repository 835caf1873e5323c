// Headless device: scripted keys and resizes, counted presents, bells and pauses.
#include "terminal/headless.h"

#include "screen/charset.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

namespace quire {

namespace {

Headless& Of(void* context) { return *static_cast<Headless*>(context); }

void Present(void* context, const Screen&) { ++Of(context).presents; }

// A resize at the front of the script is taken first; the device notes it
// for takeResize.
bool TakeScriptedResize(Headless& h) {
  if (h.keys.empty() || h.keys.front() != kResizedKey) return false;
  h.keys.pop_front();
  h.resizedTo = h.resizeRows.front();
  h.resizeRows.pop_front();
  return true;
}

bool KeyWaitingNow(void* context, const Screen&) {
  Headless& h = Of(context);
  if (TakeScriptedResize(h)) return false;
  if (h.pollsBeforeKeys > 0) {
    --h.pollsBeforeKeys;
    return false;
  }
  return !h.keys.empty();
}

Key ReadScriptedKey(void* context, const Screen&) {
  Headless& h = Of(context);
  if (h.keys.empty()) {
    std::fputs("headless: the key script ran out while the program waits for a key\n", stderr);
    std::abort();
  }
  h.pollsBeforeKeys = 0;
  if (TakeScriptedResize(h)) return kResizedKey;
  Key key = h.keys.front();
  h.keys.pop_front();
  return key;
}

void Bell(void* context) { ++Of(context).bells; }

// What fd holds comes before the keys of the script, so that a test decides
// the order by what it writes before the keys it pushes. With neither, the
// test waits on fd for ever: a fault of the test, as an empty script is.
Awaited AwaitScripted(void* context, const Screen& screen, int fd) {
  Headless& h = Of(context);
  if (h.beforeAwait != nullptr) h.beforeAwait(h.awaitContext);
  if (!h.keys.empty() && h.keys.front() == kResizedKey) {
    TakeScriptedResize(h);
    return Awaited::Resized;
  }
  pollfd ready{fd, POLLIN, 0};
  if (fd >= 0 && poll(&ready, 1, 0) > 0) return Awaited::Input;
  if (h.keys.empty()) ReadScriptedKey(context, screen);  // stops with its message
  return Awaited::Key;
}

int PauseFor(void* context, const Screen&, int milliseconds) {
  Of(context).pauses.push_back(milliseconds);
  return 0;
}

bool TakeResize(void* context, int& rows) {
  Headless& h = Of(context);
  if (h.resizedTo == 0) return false;
  rows = h.resizedTo;
  h.resizedTo = 0;
  return true;
}

}  // namespace

void StartHeadless(Screen& screen, Headless& headless, int rows, bool colour, bool egaOrBetter) {
  StartScreen(screen, rows, colour, egaOrBetter);
  screen.device =
      Device{&headless, Present, KeyWaitingNow, ReadScriptedKey, Bell, AwaitScripted, PauseFor, TakeResize};
}

void PushKeys(Headless& headless, std::string_view chars) {
  for (char c : chars) headless.keys.push_back(Key{static_cast<uint8_t>(c), false});
}

void PushExtended(Headless& headless, uint8_t scanCode) {
  headless.keys.push_back(Key{scanCode, true});
}

void PushKey(Headless& headless, Key key) { headless.keys.push_back(key); }

void PushResize(Headless& headless, int rows) {
  headless.keys.push_back(kResizedKey);
  headless.resizeRows.push_back(rows);
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell* cell = CellAt(screen, column, row);
    const int code = cell ? CellCode(cell->ch) : ' ';
    text += code >= 0 ? static_cast<char>(code) : '?';
  }
  return text;
}

std::string RowUtf8(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell* cell = CellAt(screen, column, row);
    if (cell == nullptr || cell->width == 0) continue;
    AppendUtf8(text, cell->ch);
    for (char32_t mark : cell->marks) {
      if (mark != 0) AppendUtf8(text, mark);
    }
  }
  return text;
}

std::vector<uint8_t> RowAttrs(const Screen& screen, int row) {
  std::vector<uint8_t> attrs;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell* cell = CellAt(screen, column, row);
    attrs.push_back(cell ? cell->attr : 0);
  }
  return attrs;
}

std::string ScreenText(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows; ++row) {
    std::string line = RowText(screen, row);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace quire
