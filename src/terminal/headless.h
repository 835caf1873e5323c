// The headless backend: the same grid with no terminal behind it. Keys come
// from a script; tests read the grid back. A script that runs out while the
// program waits for a key is a fault of the test: it stops with a message.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace quire {

struct Headless {
  std::deque<Key> keys;         // the script, next key first
  int presents = 0;             // how often the grid was presented
  int bells = 0;
  std::vector<int> pauses;      // milliseconds of each pause
  // Keys that become waiting only after this many KeyWaiting polls, so a
  // test can press a key in the middle of a long operation.
  int pollsBeforeKeys = 0;
  // A test's other input: run each time the program waits for a key or
  // for input on a descriptor (AwaitKeyOrInput), before it looks.
  void (*beforeAwait)(void* context) = nullptr;
  void* awaitContext = nullptr;
  std::deque<int> resizeRows;   // the rows of each kResizedKey in the script
  int resizedTo = 0;            // a resize taken from the script, not yet followed
};

// Gives the screen rows x 80 cells and the headless device.
void StartHeadless(Screen& screen, Headless& headless, int rows, bool colour = true,
                   bool egaOrBetter = true);
// Adds ordinary keys, one per byte of chars.
void PushKeys(Headless& headless, std::string_view chars);
// Adds one extended key (a scan code).
void PushExtended(Headless& headless, uint8_t scanCode);
void PushKey(Headless& headless, Key key);
// Adds a change of the display to rows, which comes while the program waits
// for the next key (or polls for one).
void PushResize(Headless& headless, int rows);

// The characters of one row (1-based) as code page 437 codes, 80 bytes: '?'
// for a character the set lacks, 0 for the padding of a wide character.
std::string RowText(const Screen& screen, int row);
// The characters of one row in UTF-8 as a terminal shows them: a wide
// character once, a cell's marks after its character.
std::string RowUtf8(const Screen& screen, int row);
// The attributes of one row, 80 bytes.
std::vector<uint8_t> RowAttrs(const Screen& screen, int row);
// Every row's characters, each followed by a newline, trailing blanks cut.
std::string ScreenText(const Screen& screen);

}  // namespace quire
