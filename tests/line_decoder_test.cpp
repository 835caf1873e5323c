// ExpandLine: stored lines to plain text.
#include <gtest/gtest.h>

#include "manuscript/line_decoder.h"
#include "manuscript/plain_text.h"
#include "support/fixture.h"

namespace quire {
namespace {

TEST(ExpandLine, Table) {
  struct Case {
    const char* what;
    bool compressed;
    std::string stored;
    bool keepStyles;
    std::string expected;
  };
  // The prefixes leave five characters and one character below the limit of 255: after x250 a TAB
  // shrinks to five spaces, and after x254 the word w74 shrinks to its "w".
  const std::string x250(250, 'x');
  const std::string x254(254, 'x');
  const Case cases[] = {
      {"empty line", true, "", false, ""},
      {"TAB is eight spaces, no tab stops", false, "ab\tx", false, "ab        x"},
      {"styles dropped", false, "\x06" "bold\x05", false, "bold"},
      {"styles kept", false, "\x06" "bold\x05", true, "\x06" "bold\x05"},
      {"'~' stays in both modes", false, "a~b", false, "a~b"},
      {"'~' stays with styles kept", true, "a~\x06" "b", true, "a~\x06" "b"},
      {"a literal mark alone is an empty line", true, "\x01", false, ""},
      {"a literal line keeps TAB and styles", true, "\x01\t\x06" "a", false, "        a"},
      {"a TAB cut inside a compressed line", true, x250 + "\x7F\t", false, x250 + "w1   "},
      {"word code", true, "\xC8!", false, "w74!"},
      {"literal line keeps byte 200", true, "\x01\xC8", false, "\xC8"},
      {"uncompressed keeps a leading 1", false, "\x01" "a\xC8", false, "\x01" "a\xC8"},
      {"255 is a character", true, "\xFF", false, "\xFF"},
      {"1 in the middle is a character", true, "a\x01", false, "a\x01"},
      {"TAB cut at 255", false, x250 + "\t", false, x250 + "     "},
      {"word cut at 255", true, x254 + "\xC8" "z", false, x254 + "w"},
      {"overlong line cut at 255", false, std::string(300, 'y'), true, std::string(255, 'y')},
      {"overlong line of words cut at 255", true, std::string(100, '\xC8'), false, [] {
         std::string w;
         // 85 words of three characters make exactly 255, so the cut falls between two words and
         // the other 15 codes give nothing.
         for (int i = 0; i < 85; ++i) w += "w74";
         return w;
       }()},
      {"overlong line of TABs cut at 255", false, std::string(40, '\t'), false, std::string(255, ' ')},
      {"a word cut in a line of small letters", true, std::string(252, 'a') + "\xC8", false,
       std::string(252, 'a') + "w74"},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.compressed = c.compressed;
    // Word e is "we", and code 127 stands for the first one. Byte 200 (\xC8) therefore gives word
    // 200 - 126 = 74, "w74".
    for (int e = 1; e <= 128; ++e) o.words.push_back("w" + std::to_string(e));
    const Manuscript m = MakeManuscript({c.stored}, o);
    PlainLine line;
    ExpandLine(m, 1, c.keepStyles, line);
    EXPECT_EQ(line.text(), c.expected) << c.what;
    if (c.keepStyles) continue;
    // The search's expansion is the same text folded, cut at the same place.
    std::array<uint8_t, 256> fold;
    // The table is built by folding one-byte strings, so it holds the same mapping as
    // FoldForSearch, which makes the expected text below.
    for (int b = 0; b < 256; ++b) fold[static_cast<size_t>(b)] = static_cast<uint8_t>(FoldForSearch(std::string(1, static_cast<char>(b)))[0]);
    PlainLine folded;
    ExpandFoldedLine(m, 1, FoldBytes(m, fold), folded);
    EXPECT_EQ(folded.text(), FoldForSearch(c.expected)) << c.what << ", folded";
  }
}

TEST(ExpandLine, BeyondTheLastLineIsEmpty) {
  const Manuscript m = MakeManuscript({"one", "two"});
  PlainLine line;
  ExpandLine(m, 2, false, line);
  EXPECT_EQ(line.text(), "two");
  ExpandLine(m, 3, true, line);
  EXPECT_EQ(line.length, 0);
}

}  // namespace
}  // namespace quire
