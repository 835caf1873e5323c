// Keys as a test types them into the headless keyboard.
#pragma once

#include <cstdint>

#include "screen/device.h"

namespace quire {

// The key of a character code (an ASCII character, or a PC code as char).
inline Key Ch(char c) { return Key{static_cast<uint8_t>(c), false}; }
// An extended key by its scan code (scan::k...).
inline Key Ext(uint8_t code) { return Key{code, true}; }

}  // namespace quire
