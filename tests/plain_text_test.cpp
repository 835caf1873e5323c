// Letter folding and the substring scan.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <random>

#include "manuscript/plain_text.h"
#include "screen/charset.h"

namespace quire {
namespace {

// The capital of a small letter, by Unicode's case mapping.
char32_t CapitalOf(char32_t ch) {
  static const bool set = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  EXPECT_TRUE(set) << "the C.UTF-8 locale is needed";
  const wint_t upper = std::towupper(static_cast<wint_t>(ch));
  return upper == static_cast<wint_t>(ch) ? ch : static_cast<char32_t>(upper);
}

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

TEST(FoldForSearch, GermanAndFrenchLines) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      // "Grüße aus München, Köln und Ärhus" (ß has no capital in the set)
      {"Gr\x81\xE1" "e aus M\x81nchen, K\x94ln und \x8Erhus",
       "GR\x9A\xE1" "E AUS M\x9A" "NCHEN, K\x99LN UND \x8ERHUS"},
      // "Ça a coûté à Noël, señor Ångström, Æsop et Élise"
      {"\x80" "a a co\x96t\x82 \x85 No\x89l, se\xA4or \x8Fngstr\x94m, \x91sop et \x90lise",
       "\x80" "A A CO\x96T\x90 \x85 NO\x89L, SE\xA5OR \x8FNGSTR\x99M, \x92SOP ET \x90LISE"},
      {"\xE5\xED\xE4\xE8", "\xE4\xE8\xE4\xE8"},  // σ φ Σ Φ
  };
  for (const Case& c : cases) EXPECT_EQ(FoldForSearch(c.in), c.out) << c.in;
  EXPECT_EQ(UpperCase(cases[0].in), "GR\x81\xE1" "E AUS M\x81NCHEN, K\x94LN UND \x8ERHUS")
      << "UpperCase, for saving, folds a..z only";
}

// Every small letter of the set whose capital the set holds folds to it, and
// nothing else changes: checked against Unicode's own capitals.
TEST(FoldForSearch, EveryPairOfTheSet) {
  for (int b = 0; b < 256; ++b) {
    const auto code = static_cast<uint8_t>(b);
    const char32_t ch = Cp437ToUnicode(code);
    const char32_t upper = CapitalOf(ch);
    const int capital = upper == ch ? -1 : UnicodeToCp437(upper);
    const uint8_t expected = capital >= 0 ? static_cast<uint8_t>(capital) : code;
    const std::string folded = FoldForSearch(std::string(1, static_cast<char>(code)));
    EXPECT_EQ(static_cast<uint8_t>(folded[0]), expected) << "code " << b;
  }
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
