// Letter folding and the substring scan.
#include <gtest/gtest.h>

#include <random>

#include "manuscript/plain_text.h"

namespace quire {
namespace {

TEST(UpperCase, OnlyAToZFold) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"the Quick fox", "THE QUICK FOX"},
      {"az", "AZ"},
      {"@[`{", "@[`{"},                    // the neighbours of the letters stay
      {"\x84\x8E\x81\xE1", "\x84\x8E\x81\xE1"},  // upper half of the code page stays
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.in), c.out) << c.in;
}

TEST(FindSubstring, Table) {
  struct Case {
    std::string pattern, text;
    int position;
  };
  const Case cases[] = {
      {"AB", "XAB", 2},
      {"AA", "BAAA", 2},
      {"ABC", "AB", 0},
      {"", "ABC", 0},
      {"A", "", 0},
      {"C", "ABC", 3},
      {"X", "ABC", 0},
      {"ABA", "ABBABA", 4},      // the last byte occurs earlier in the pattern
      {"ABAB", "ABACABAB", 5},
      {"FOX", "THE FOX AND THE FOX", 5},  // leftmost
      {"\xFF\x01", "a\xFF\x01", 2},       // bytes compare as unsigned
      {"ABC", "ABC", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSubstring(c.pattern, c.text), c.position) << c.pattern << " in " << c.text;
  }
}

TEST(FindSubstring, MatchEndingAtCharacter255) {
  const std::string text = std::string(252, '.') + "FOX" + "BEYOND";
  EXPECT_EQ(FindSubstring("FOX", text), 253);
  EXPECT_EQ(FindSubstring("BEYOND", text), 0) << "past the 255th character";
}

// The scan agrees with a plain left-to-right search on texts over a small
// alphabet, where partial matches and repeated bytes are common.
TEST(FindSubstring, AgreesWithAPlainScan) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> letter(0, 2), patternLength(1, 6), textLength(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    for (int i = patternLength(random); i > 0; --i) pattern += static_cast<char>('A' + letter(random));
    for (int i = textLength(random); i > 0; --i) text += static_cast<char>('A' + letter(random));
    const size_t plain = text.find(pattern);
    const int expected = plain == std::string::npos ? 0 : static_cast<int>(plain) + 1;
    ASSERT_EQ(FindSubstring(pattern, text), expected) << pattern << " in " << text;
  }
}

}  // namespace
}  // namespace quire
