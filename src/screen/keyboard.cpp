// ReadKey and KeyWaiting over the screen's device, and the one key that
// UnreadKey puts back in front of it. A change of the display's size that
// comes in while they wait is followed at once (ResizeScreen).
#include "screen/keyboard.h"

#include "screen/charset.h"

namespace quire {

Key TypedKey(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return Key{static_cast<uint8_t>(ch), false};
  const bool control = ch >= 0x80 && ch < 0xA0;
  const int code = control ? -1 : UnicodeToCp437(ch);
  // A glyph of a control code is no typed control key.
  const bool pc = code >= 32 && code != 127;
  return Key{static_cast<uint8_t>(pc ? code : 0), false, control ? 0 : ch};
}

char32_t TypedChar(const Key& key) {
  if (key.extended) return 0;
  if (key.ch != 0) return key.ch;
  return key.code >= 32 && key.code != 127 ? Cp437ToUnicode(key.code) : 0;
}

namespace {

// The device's next key, a resize followed meanwhile; lastKey untouched,
// so that a key put back stays the next one given.
Key ReadDeviceKey(Screen& screen) {
  for (;;) {
    FollowResize(screen);
    PresentScreen(screen);
    const Key key = screen.device.readKey(screen.device.context, screen);
    if (key != kResizedKey) return key;
  }
}

}  // namespace

bool KeyWaiting(Screen& screen) {
  if (screen.keyUnread || !screen.keysAhead.empty()) return true;
  if (screen.device.keyWaiting == nullptr) return false;
  const bool waiting = screen.device.keyWaiting(screen.device.context, screen);
  FollowResize(screen);
  return waiting;
}

uint8_t ReadKey(Screen& screen) {
  if (screen.keyUnread) {
    PresentScreen(screen);
    screen.keyUnread = false;
  } else if (!screen.keysAhead.empty()) {
    PresentScreen(screen);
    screen.lastKey = screen.keysAhead.front();
    screen.keysAhead.pop_front();
  } else {
    screen.lastKey = ReadDeviceKey(screen);
  }
  screen.extendedKey = screen.lastKey.extended;
  return screen.lastKey.code;
}

namespace {

// The device's own wait, past the keys already read (AwaitKeyOrInput).
bool AwaitDeviceKeyOrInput(Screen& screen, int fd) {
  if (screen.device.awaitInput == nullptr) return true;
  for (;;) {
    FollowResize(screen);
    PresentScreen(screen);
    const Awaited awaited = screen.device.awaitInput(screen.device.context, screen, fd);
    if (awaited != Awaited::Resized) return awaited == Awaited::Key;
  }
}

}  // namespace

bool AwaitKeyOrInput(Screen& screen, int fd) {
  if (screen.keyUnread || !screen.keysAhead.empty()) return true;
  return AwaitDeviceKeyOrInput(screen, fd);
}

bool AwaitEscOrInput(Screen& screen, int fd) {
  for (;;) {
    if (!AwaitDeviceKeyOrInput(screen, fd)) return false;
    const Key key = ReadDeviceKey(screen);
    if (key.code == kEsc && !key.extended) return true;
    screen.keysAhead.push_back(key);
    // A device that cannot watch fd beside the keys gives the input its turn.
    if (screen.device.awaitInput == nullptr) return false;
  }
}

bool EscTyped(Screen& screen, bool extendedToo) {
  if (screen.device.keyWaiting == nullptr) return false;
  for (;;) {
    const bool waiting = screen.device.keyWaiting(screen.device.context, screen);
    FollowResize(screen);
    if (!waiting) return false;
    const Key key = ReadDeviceKey(screen);
    if (key.code == kEsc && (extendedToo || !key.extended)) return true;
    screen.keysAhead.push_back(key);
  }
}

void UnreadKey(Screen& screen) { screen.keyUnread = true; }

}  // namespace quire
