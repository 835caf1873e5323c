// Keys as a test types them into the headless keyboard.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "screen/device.h"

namespace quire {

// The key of a character code (an ASCII character, or a PC code as char).
inline Key Ch(char c) { return Key{static_cast<uint8_t>(c), false}; }
// An extended key by its scan code (scan::k...).
inline Key Ext(uint8_t code) { return Key{code, true}; }

// The keys of text, one a byte: ASCII characters, or PC codes as char.
inline std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(Ch(c));
  return keys;
}

// The keys of the parts, one after another.
inline std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const auto& p : parts) keys.insert(keys.end(), p.begin(), p.end());
  return keys;
}

}  // namespace quire
