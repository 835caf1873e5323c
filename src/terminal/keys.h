// Terminal input to PC key codes: a pure decoder over a table of escape
// sequences. The table holds what terminfo says the terminal sends and the
// common xterm-style modified keys that terminfo lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/device.h"

namespace quire {

struct KeySequence {
  std::string bytes;  // what the terminal sends
  Key key;            // the PC key it stands for
};

// The xterm-style sequences (CSI and SS3 forms, modifiers, Shift-Tab).
std::vector<KeySequence> StandardKeySequences();

// The scan code of Alt with the ASCII letter or digit ch, or 0.
uint8_t AltScanCode(char ch);

struct DecodedKey {
  size_t consumed = 0;  // bytes taken; 0: the input may be the start of a key
  Key key;
};

// Decodes the first key in input. When the input could still grow into a
// longer sequence, gives consumed 0 unless `final` is set (no more bytes
// came in time), in which case it takes the longest complete reading: a
// lone Esc is Esc, Esc and a letter is Alt with that letter.
DecodedKey DecodeKey(std::string_view input, const std::vector<KeySequence>& table, bool final);

}  // namespace quire
