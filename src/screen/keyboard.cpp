// ReadKey and KeyWaiting over the screen's device.
#include "screen/keyboard.h"

namespace quire {

bool KeyWaiting(Screen& screen) {
  if (screen.device.keyWaiting == nullptr) return false;
  return screen.device.keyWaiting(screen.device.context, screen);
}

uint8_t ReadKey(Screen& screen) {
  PresentScreen(screen);
  Key key = screen.device.readKey(screen.device.context, screen);
  screen.extendedKey = key.extended;
  return key.code;
}

}  // namespace quire
