// Terminal input to keys: a pure decoder over a table of escape sequences.
// A key has its PC code, and a typed character carries itself as well. The
// table holds what terminfo says the terminal sends and the common
// xterm-style modified keys that terminfo lacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/device.h"

namespace quire {

struct KeySequence {
  std::string bytes;  // what the terminal sends
  Key key;            // the PC key it stands for
};

// A terminfo key capability and the PC key it stands for.
struct KeyCapability {
  const char* name;
  Key key;
};

// The capabilities a terminal's own description is asked for.
std::span<const KeyCapability> KeyCapabilities();

// The xterm-style sequences (CSI and SS3 forms, modifiers, Shift-Tab, the
// application keypad, rxvt's Ctrl forms, the paste marks).
std::vector<KeySequence> StandardKeySequences();

// The sequences a terminal is read with, in the order of their bytes; of
// equal ones the first given stays first, and it is the one that is read.
// In that order the sequences that begin with the same bytes stand
// together, and a key is found by narrowing to them a byte at a time.
struct DecodedKey {
  size_t consumed = 0;  // bytes taken; 0: the input may be the start of a key
  Key key;
};

struct KeyTable {
  std::vector<KeySequence> sequences;
  // The answers DecodeKey gave last, by the input of up to 8 bytes and
  // final (size 0: none): a key is mostly pressed again, and the search
  // meets the sequences with cold caches. A table made anew has none.
  struct Answer {
    uint64_t bytes = 0;
    uint8_t size = 0;
    bool final = false;
    DecodedKey decoded;
  };
  mutable std::array<Answer, 8> answers{};
};

// The table of the given sequences, put in order.
KeyTable MakeKeyTable(std::vector<KeySequence> sequences);

// The table a terminal is read with: the sequence of each capability that
// lookup knows (those that begin with Esc; single bytes decode by
// themselves), then the standard sequences. On a tie the terminal's own
// description wins, as it comes first.
KeyTable BuildKeyTable(std::string (*lookup)(const char* name));

// The scan code of Alt with the ASCII letter or digit ch, or 0.
uint8_t AltScanCode(char ch);

// Decodes the first key in input. When the input could still grow into a
// longer sequence, gives consumed 0 unless `final` is set (no more bytes
// came in time), in which case it takes the longest complete reading: a
// lone Esc is Esc, Esc and a letter or digit is Alt with it, Esc and a
// function key is Alt with the function key; Esc before anything else is
// Esc on its own, and the rest is read as the next key.
DecodedKey DecodeKey(std::string_view input, const KeyTable& table, bool final);

}  // namespace quire
