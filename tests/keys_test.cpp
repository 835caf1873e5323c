// Terminal input to PC key codes.
#include <gtest/gtest.h>

#include "terminal/keys.h"

namespace quire {
namespace {

TEST(DecodeKey, SequencesToCodes) {
  const std::vector<KeySequence> table = StandardKeySequences();
  struct Case {
    std::string input;
    Key key;
    size_t consumed;
  };
  const Case cases[] = {
      {"a", {'a', false}, 1},
      {"\r", {13, false}, 1},
      {"\x7f", {8, false}, 1},
      {"\x08", {8, false}, 1},
      {"\t", {9, false}, 1},
      {"\x1b[A", {72, true}, 3},
      {"\x1bOB", {80, true}, 3},
      {"\x1b[5~", {73, true}, 4},
      {"\x1b[6~", {81, true}, 4},
      {"\x1b[6;5~", {118, true}, 6},   // Ctrl-PgDn
      {"\x1b[5;5~", {132, true}, 6},   // Ctrl-PgUp
      {"\x1b[H", {71, true}, 3},
      {"\x1b[F", {79, true}, 3},
      {"\x1b[1~", {71, true}, 4},
      {"\x1b[4~", {79, true}, 4},
      {"\x1b[2~", {82, true}, 4},
      {"\x1b[3~", {83, true}, 4},
      {"\x1b[Z", {15, true}, 3},
      {"\x1bOP", {59, true}, 3},
      {"\x1b[1;3P", {104, true}, 6},   // Alt-F1
      {"\x1b[21;3~", {113, true}, 7},  // Alt-F10
      {"\x1b[21;5~", {103, true}, 7},  // Ctrl-F10
      {"\x1b[20;3~", {112, true}, 7},  // Alt-F9
      {"\x1b[17;2~", {89, true}, 7},   // Shift-F6, whose code is Y's
      {"\x1b" "c", {46, true}, 2},     // Alt-C
      {"\x1b" "C", {46, true}, 2},
      {"\x1b\x1b[A", {27, false}, 1},  // Esc, then the arrow on its own
      {"\x1b[99;9X", {0, true}, 7},    // unknown: swallowed whole
      {"\xC3\xA9", {0x82, false}, 2},  // e acute is in the PC set
      {"\xE2\x82\xAC", kUntypableKey, 3},  // the euro sign is not
      {"\xE2\x99\xA5", kUntypableKey, 3},  // a heart would be the code 3
  };
  for (const Case& c : cases) {
    const DecodedKey d = DecodeKey(c.input, table, false);
    EXPECT_EQ(d.consumed, c.consumed) << testing::PrintToString(c.input);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(c.input);
  }
}

// An Esc that may begin a sequence waits, but never for a second key press.
TEST(DecodeKey, LoneEscWaitsOnlyUntilFinal) {
  const std::vector<KeySequence> table = StandardKeySequences();
  for (const std::string input : {"\x1b", "\x1b[", "\x1b[6", "\x1b[6;5", "\xC3"}) {
    EXPECT_EQ(DecodeKey(input, table, false).consumed, 0u) << testing::PrintToString(input);
  }
  EXPECT_EQ(DecodeKey("\x1b", table, true).key, (Key{27, false}));
  EXPECT_EQ(DecodeKey("\x1b[", table, true).consumed, 1u);
  const DecodedKey escThenKey = DecodeKey("\x1bx", table, false);
  EXPECT_EQ(escThenKey.key, (Key{45, true}));  // Alt-X, read at once
}

TEST(AltScanCode, Rows) {
  EXPECT_EQ(AltScanCode('q'), 16);
  EXPECT_EQ(AltScanCode('a'), 30);
  EXPECT_EQ(AltScanCode('c'), 46);
  EXPECT_EQ(AltScanCode('m'), 50);
  EXPECT_EQ(AltScanCode('1'), 120);
  EXPECT_EQ(AltScanCode('0'), 129);
  EXPECT_EQ(AltScanCode('['), 0);
}

}  // namespace
}  // namespace quire
