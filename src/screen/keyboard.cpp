// ReadKey and KeyWaiting over the screen's device, and the one key that
// UnreadKey puts back in front of it.
#include "screen/keyboard.h"

namespace quire {

bool KeyWaiting(Screen& screen) {
  if (screen.keyUnread) return true;
  if (screen.device.keyWaiting == nullptr) return false;
  return screen.device.keyWaiting(screen.device.context, screen);
}

uint8_t ReadKey(Screen& screen) {
  PresentScreen(screen);
  if (screen.keyUnread) {
    screen.keyUnread = false;
  } else {
    screen.lastKey = screen.device.readKey(screen.device.context, screen);
  }
  screen.extendedKey = screen.lastKey.extended;
  return screen.lastKey.code;
}

void UnreadKey(Screen& screen) { screen.keyUnread = true; }

}  // namespace quire
