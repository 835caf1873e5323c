// Key reading for the whole system: ReadKey waits for a key and sets
// extendedKey; KeyWaiting polls without waiting. Keys typed while a command
// runs wait in the device until they are read, or in the screen's keysAhead
// when a wait for input took them off the device.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace quire {

// Extended (scan) codes the system reacts to.
namespace scan {
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kF1 = 59;
inline constexpr uint8_t kAltC = 46;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kCtrlPgDn = 118;
inline constexpr uint8_t kCtrlPgUp = 132;
// Not keys of the PC keyboard: a terminal marks the start and the end of
// pasted text, and these codes, which no key sends, carry the marks. Only the
// input field reacts to them; everything else ignores them like any unknown
// extended key.
inline constexpr uint8_t kPasteStart = 200;
inline constexpr uint8_t kPasteEnd = 201;
}  // namespace scan

// Character codes of the control keys.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;

// The code with a..z folded to A..Z, so that letters answer in either case;
// every other code, an extended one too, stays as it is.
constexpr uint8_t FoldKey(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 32) : code;
}

// The key a typed Unicode character gives: its PC code where the set has
// it (and its glyph is no control code's), else code 0; ch is the character
// itself. A control key of ASCII (Enter, Tab, Esc) is its own code with ch
// 0; a C1 control types nothing, as bytes that are no character.
Key TypedKey(char32_t ch);
// The character a key types: its ch, or for a key that carries only a PC
// code (32 up, 127 left out) the character that code shows; 0 for an
// extended key and a control key.
char32_t TypedChar(const Key& key);

// True when a key is waiting to be read; reads nothing and does not wait.
bool KeyWaiting(Screen& screen);
// Presents the screen, waits for a key and gives its code; sets extendedKey.
uint8_t ReadKey(Screen& screen);
// Presents the screen and waits until a key is waiting (true) or the
// descriptor fd can be read (false), following a resize meanwhile; reads
// neither. Lets a loop that reads keys also take what comes on fd.
bool AwaitKeyOrInput(Screen& screen, int fd);
// Presents the screen and waits until Esc is typed (true) or the descriptor
// fd can be read (false), following a resize meanwhile. The other keys typed
// meanwhile are kept, in order, for the ReadKey and KeyWaiting calls that
// follow (after a key put back by UnreadKey): a wait that only Esc cuts short
// loses nothing typed ahead.
bool AwaitEscOrInput(Screen& screen, int fd);
// Polls without waiting: true when Esc has been typed (extendedToo: also an
// extended key of Esc's code). The keys typed before it are kept as
// AwaitEscOrInput keeps them; a key put back and the keys already kept stay
// where they are. Lets a long task that only Esc stops lose nothing typed
// meanwhile.
bool EscTyped(Screen& screen, bool extendedToo = false);
// Puts the key ReadKey gave last back, so that the next ReadKey gives it
// again: a command opened by a key can take that key as its first input.
void UnreadKey(Screen& screen);

}  // namespace quire
