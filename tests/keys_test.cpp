// Terminal input to PC key codes.
#include <gtest/gtest.h>

#include <random>

#include <map>

#include "screen/keyboard.h"
#include "terminal/keys.h"

namespace quire {
namespace {

TEST(DecodeKey, SequencesToCodes) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  struct Case {
    std::string input;
    Key key;
    size_t consumed;
  };
  const Case cases[] = {
      {"a", {'a', false, U'a'}, 1},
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
      {"\xC3\xA9", {0x82, false, U'\u00E9'}, 2},  // e acute is in the PC set
      {"\xE2\x82\xAC", {0, false, U'\u20AC'}, 3},  // the euro sign is not: code 0
      {"\xE2\x99\xA5", {0, false, U'\u2665'}, 3},  // a heart would be the code 3
      {"\xE2\x8C\x82", {0, false, U'\u2302'}, 3},  // the house glyph would be 127
      {"\xC2\xA0", {255, false, U'\u00A0'}, 2},     // no-break space, the last PC code
      {"\xC3\xB1", {0xA4, false, U'\u00F1'}, 2},    // n tilde
      {"~", {'~', false, U'~'}, 1},
      {"\xD0\xB6", {0, false, U'\u0436'}, 2},       // Cyrillic zhe
      {"\xE6\x97\xA5", {0, false, U'\u65E5'}, 3},  // a wide character
      {"\xCC\x81", {0, false, U'\u0301'}, 2},       // a combining mark on its own
      {"\xF0\x9F\x98\x80", {0, false, U'\U0001F600'}, 4},
      {"\xC2\x85", kUntypableKey, 2},      // a C1 control types nothing
      {"\xFF", kUntypableKey, 1},            // no UTF-8 at all
      {"\xED\xA0\x80", kUntypableKey, 1},  // a surrogate is no character
      {"\n", {13, false}, 1},
      {"\x1bOM", {13, false}, 3},            // keypad Enter
      {"\x1bOp", {'0', false, U'0'}, 3},     // application keypad digits
      {"\x1bOy", {'9', false, U'9'}, 3},
      {"\x1bOk", {'+', false, U'+'}, 3},
      {"\x1b[5^", {132, true}, 4},           // rxvt Ctrl-PgUp
      {"\x1b[6^", {118, true}, 4},           // rxvt Ctrl-PgDn
      {"\x1b[21^", {103, true}, 5},          // rxvt Ctrl-F10
      {"\x1b\x1b[21~", {113, true}, 6},      // Alt as Esc before F10
      {"\x1b\x1bOP", {104, true}, 4},        // ... before F1
      {"\x1b\x1b[6~", {27, false}, 1},       // Esc, then PgDn on its own
      {"\x1b\x7f", {14, true}, 2},           // Alt-Backspace is no Esc
      {"\x1b[1;5D", {115, true}, 6},         // Ctrl-Left
      {"\x1b[2;5~", {146, true}, 6},         // Ctrl-Ins
      {"\x1b[200~", {scan::kPasteStart, true}, 6},
      {"\x1b[201~", {scan::kPasteEnd, true}, 6},
      {"\x1b[20~", {67, true}, 5},           // F9, not the start of a paste mark
      {"\x1b" "1", {120, true}, 2},          // Alt-1
  };
  for (const Case& c : cases) {
    const DecodedKey d = DecodeKey(c.input, table, false);
    EXPECT_EQ(d.consumed, c.consumed) << testing::PrintToString(c.input);
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(c.input);
  }
}

// An Esc that may begin a sequence waits, but never for a second key press.
TEST(DecodeKey, LoneEscWaitsOnlyUntilFinal) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  for (const std::string input : {"\x1b", "\x1b[", "\x1b[6", "\x1b[6;5", "\xC3"}) {
    EXPECT_EQ(DecodeKey(input, table, false).consumed, 0u) << testing::PrintToString(input);
  }
  EXPECT_EQ(DecodeKey("\x1b", table, true).key, (Key{27, false}));
  EXPECT_EQ(DecodeKey("\x1b[", table, true).consumed, 1u);
  const DecodedKey escThenKey = DecodeKey("\x1bx", table, false);
  EXPECT_EQ(escThenKey.key, (Key{45, true}));  // Alt-X, read at once
}

// Each extended code the reader reacts to comes from some key sequence.
TEST(DecodeKey, EveryExtendedCodeTheReaderUses) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  const uint8_t codes[] = {15,  46,  71,  72,  73,  75,  77,  79,  80,  81,  82,
                           83,  118, 132, 103, 104, 105, 107, 109, 111, 112, 113};
  for (uint8_t code : codes) {
    bool found = code == AltScanCode('c');
    for (const KeySequence& s : table.sequences) {
      if (s.key == Key{code, true} && DecodeKey(s.bytes, table, false).key == s.key) found = true;
    }
    EXPECT_TRUE(found) << "no sequence gives " << int(code);
  }
}

std::string FakeTerminfo(const char* name) {
  static const std::map<std::string, std::string> caps = {
      {"kcuu1", "\x1bOA"},      {"knp", "\x1b[U"},      {"kent", "\x1bOM"},
      {"kf58", "\x1b[21;3~"},   {"kf13", "\x1b[23~"},   {"kich1", "x"},
      {"kbs", "\x7f"},          {"kNXT5", "\x1b[6;5~"}, {"PS", "\x1b[200~"},
  };
  const auto it = caps.find(name);
  return it == caps.end() ? std::string() : it->second;
}

TEST(BuildKeyTable, TerminfoFirstThenTheStandardForms) {
  const KeyTable table = BuildKeyTable(FakeTerminfo);
  struct Case {
    std::string input;
    Key key;
  };
  const Case cases[] = {
      {"\x1b[U", {81, true}},       // this terminal's own PgDn
      {"\x1b[6~", {81, true}},      // and the standard one still works
      {"\x1b[23~", {84, true}},     // its Shift-F1 wins over the standard F11
      {"\x1b[21;3~", {113, true}},  // Alt-F10
      {"\x1b[6;5~", {118, true}},
      {"\x1bOM", {13, false}},
      {"x", {'x', false, U'x'}},    // a capability that is no Esc sequence is left out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeKey(c.input, table, false).key, c.key) << testing::PrintToString(c.input);
  }
  for (const KeySequence& s : table.sequences) EXPECT_EQ(s.bytes[0], 27) << testing::PrintToString(s.bytes);
  for (const KeyCapability& cap : KeyCapabilities()) {
    EXPECT_TRUE(cap.name[0] == 'k' || cap.name == std::string("PS") ||
                cap.name == std::string("PE"))
        << cap.name;
  }
}

// The table is searched in byte order; the key found is the one a walk of
// the sequences as given finds: the longest that the input starts with, the
// first of equal ones, and none yet while a longer one may still come. The
// sequences given hold ties both ways round and one that starts another.
TEST(DecodeKey, TheOrderedTableFindsWhatAWalkOfTheGivenSequencesFinds) {
  std::vector<KeySequence> given = {{"\x1b[23~", {84, true}}, {"\x1b[2", {42, true}}, {"\x1bOB", {80, true}}};
  for (KeySequence& s : StandardKeySequences()) given.push_back(s);
  given.push_back({"\x1b[A", {99, true}});  // loses to the Up given before it
  given.push_back({"\x1b", {98, true}});    // a terminal whose key is a lone Esc
  const KeyTable table = MakeKeyTable(given);
  ASSERT_EQ(table.sequences.size(), given.size());
  // The walk: the first of the longest sequences the input starts with,
  // and whether one that the input starts is longer than it.
  const auto walk = [&](std::string_view input, bool& longer) -> const KeySequence* {
    const KeySequence* best = nullptr;
    longer = false;
    for (const KeySequence& s : given) {
      if (s.bytes.size() > input.size()) {
        longer = longer || std::string_view(s.bytes).starts_with(input);
      } else if (input.starts_with(s.bytes) && (best == nullptr || s.bytes.size() > best->bytes.size())) {
        best = &s;
      }
    }
    return best;
  };
  std::vector<std::string> inputs;
  for (const KeySequence& s : given) {
    for (size_t n = 1; n <= s.bytes.size(); ++n) inputs.push_back(s.bytes.substr(0, n));
    for (const char* after : {"x", "~", "\x1b", "\x1bOA", "5", ";"}) inputs.push_back(s.bytes + after);
  }
  std::mt19937 random(11);
  const std::string alphabet = "\x1b[O;~0123456789ABCDHFPQRSZ^jxy\x7f\b";
  for (int round = 0; round < 5000; ++round) {
    std::string input = "\x1b";
    for (size_t i = 0, n = random() % 7; i < n; ++i) input += alphabet[random() % alphabet.size()];
    inputs.push_back(input);
  }
  // Twice, the second time backwards: the table keeps its last answers.
  std::vector<std::string> twice = inputs;
  twice.insert(twice.end(), inputs.rbegin(), inputs.rend());
  for (const std::string& input : twice) {
    bool longer = false;
    const KeySequence* best = walk(input, longer);
    for (const bool final : {false, true}) {
      const DecodedKey d = DecodeKey(input, table, final);
      const std::string what = testing::PrintToString(input) + (final ? " final" : "");
      if (longer && !final) {
        EXPECT_EQ(d.consumed, 0u) << what;
      } else if (best != nullptr) {
        EXPECT_EQ(d.consumed, best->bytes.size()) << what;
        EXPECT_EQ(d.key, best->key) << what;
      }
    }
  }
}

// A sequence cut short by the read waits; given time it is taken as it stands.
TEST(DecodeKey, SplitSequencesWait) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  for (const std::string input : {"\x1b\x1b", "\x1b\x1b[2", "\x1b[20", "\x1b[200", "\x1bO"}) {
    EXPECT_EQ(DecodeKey(input, table, false).consumed, 0u) << testing::PrintToString(input);
  }
  EXPECT_EQ(DecodeKey("\x1b\x1b", table, true).key, (Key{27, false}));
  EXPECT_EQ(DecodeKey("\x1b\x1b", table, true).consumed, 1u);
  EXPECT_EQ(DecodeKey("\x1bO", table, true).key, (Key{AltScanCode('o'), true}));
}

// A long run of Esc bytes (a key held down, a burst of noise) is read one
// Esc at a time, without going through the rest of the run each time (which
// overflowed the stack), and an Alt function key after it still counts.
TEST(DecodeKey, ALongRunOfEscIsOneEscAtATime) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  std::string input(200000, '\x1b');
  input += "\x1b\x1bOP";
  size_t pos = 0;
  int escapes = 0;
  Key last;
  while (pos < input.size()) {
    const DecodedKey key = DecodeKey(std::string_view(input).substr(pos), table, true);
    ASSERT_GT(key.consumed, 0u);
    escapes += key.key == Key{27, false};
    last = key.key;
    pos += key.consumed;
  }
  EXPECT_EQ(escapes, 200000);
  EXPECT_EQ(last, (Key{104, true})) << "Alt-F1 as Esc before F1";
}

// Whatever the terminal sends, decoding takes at most what is there and,
// once no more bytes come, always takes something: the key wait can never
// stall on leftover bytes.
TEST(DecodeKey, AnyInputMakesProgress) {
  const KeyTable table = MakeKeyTable(StandardKeySequences());
  std::mt19937 random(7);
  const std::string alphabet = "\x1b[O;~0123456789ABCDHFPQRSZabcq\x7f\r\t\xc3\xa9\xe2\x82\xac";
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const size_t length = 1 + random() % 9;
    for (size_t i = 0; i < length; ++i) input += alphabet[random() % alphabet.size()];
    const DecodedKey waiting = DecodeKey(input, table, false);
    ASSERT_LE(waiting.consumed, input.size()) << testing::PrintToString(input);
    const DecodedKey final = DecodeKey(input, table, true);
    ASSERT_GE(final.consumed, 1u) << testing::PrintToString(input);
    ASSERT_LE(final.consumed, input.size()) << testing::PrintToString(input);
  }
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
