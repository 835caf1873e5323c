// What a display-and-keyboard backend provides to the screen layer: a plain
// record of procedures over the backend's own context. The terminal backend
// and the headless test backend each fill one in; nothing above the screen
// layer sees which one runs.
#pragma once

#include <cstdint>

namespace quire {

struct Screen;

// A key as the PC keyboard reports it: a character code (extended false) or,
// for a key without one, its scan code (extended true). A typed character
// also carries itself as Unicode, for the fields that take any character.
struct Key {
  uint8_t code = 0;
  bool extended = false;
  char32_t ch = 0;  // the character typed; 0 for a control or an extended key
  bool operator==(const Key&) const = default;
};

// Bytes that are no character, or a typed character that the PC character
// set lacks: a code 0 that no PC key sends as an ordinary key. The PC field
// refuses it with the bell; a Unicode field takes ch where there is one.
inline constexpr Key kUntypableKey{0, false};

// Not a key either: the display changed its size while the device waited.
// The screen layer takes it and follows the new size; no caller of ReadKey
// ever sees it.
inline constexpr Key kResizedKey{202, true};

// What ended a wait for a key or other input.
enum class Awaited : uint8_t { Key, Input, Resized };

struct Device {
  void* context = nullptr;
  // Shows the grid and the cursor as they are now; unchanged cells cost nothing.
  void (*present)(void* context, const Screen& screen) = nullptr;
  // True when a key is waiting; never waits. May present the grid, so that
  // long operations that poll show their progress.
  bool (*keyWaiting)(void* context, const Screen& screen) = nullptr;
  // Waits for a key and takes it, or gives kResizedKey when the display
  // changed its size meanwhile. The grid has been presented before the call.
  Key (*readKey)(void* context, const Screen& screen) = nullptr;
  void (*bell)(void* context) = nullptr;
  // Waits until a key is waiting (Key), the descriptor fd can be read or is
  // at its end (Input), or the display changed its size (Resized); takes no
  // key. The grid has been presented before the call.
  Awaited (*awaitInput)(void* context, const Screen& screen, int fd) = nullptr;
  // Waits; gives the milliseconds still left when a change of the display's
  // size cut the wait short, else 0.
  int (*pause)(void* context, const Screen& screen, int milliseconds) = nullptr;
  // True once after the display changed its size, with the rows it has now.
  bool (*takeResize)(void* context, int& rows) = nullptr;
};

}  // namespace quire
