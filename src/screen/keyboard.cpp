// ReadKey and KeyWaiting over the screen's device, and the one key that
// UnreadKey puts back in front of it. A change of the display's size that
// comes in while they wait is followed at once (ResizeScreen).
#include "screen/keyboard.h"

namespace quire {

bool KeyWaiting(Screen& screen) {
  if (screen.keyUnread) return true;
  if (screen.device.keyWaiting == nullptr) return false;
  const bool waiting = screen.device.keyWaiting(screen.device.context, screen);
  FollowResize(screen);
  return waiting;
}

uint8_t ReadKey(Screen& screen) {
  if (screen.keyUnread) {
    PresentScreen(screen);
    screen.keyUnread = false;
  } else {
    for (;;) {
      FollowResize(screen);
      PresentScreen(screen);
      screen.lastKey = screen.device.readKey(screen.device.context, screen);
      if (screen.lastKey != kResizedKey) break;
    }
  }
  screen.extendedKey = screen.lastKey.extended;
  return screen.lastKey.code;
}

bool AwaitKeyOrInput(Screen& screen, int fd) {
  if (screen.keyUnread || screen.device.awaitInput == nullptr) return true;
  for (;;) {
    FollowResize(screen);
    PresentScreen(screen);
    const Awaited awaited = screen.device.awaitInput(screen.device.context, screen, fd);
    if (awaited != Awaited::Resized) return awaited == Awaited::Key;
  }
}

void UnreadKey(Screen& screen) { screen.keyUnread = true; }

}  // namespace quire
