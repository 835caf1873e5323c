// The search's case folding: Unicode's, held to libutf8proc for every code
// point, across scripts on a Unicode line, and the classic folding kept on a
// classic line; each folded character's item, for the highlight.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdlib>

#include "manuscript/fold.h"
#include "manuscript/unicode.h"
#include "support/fixture.h"

namespace quire {
namespace {

// Sweeps the code points, comparing CaseFold and then FoldPattern with what utf8proc gives, and
// after that runs whole searches over small manuscripts built in memory. The searches go through
// Match, which folds a line and a pattern separately, finds one in the other and turns the place
// found back into item numbers. So the sweeps check which characters come out, and the searches
// check which items a hit covers. No state is shared between tests: each builds its own
// manuscript.
TEST(CaseFold, TheTableIsTheLibrarys) {
  for (int32_t c = 0; c <= 0x10FFFF; ++c) {
    utf8proc_int32_t expected[4];
    int last = 0;
    const auto n = utf8proc_decompose_char(c, expected, 4, UTF8PROC_CASEFOLD, &last);
    char32_t got[3];
    const int count = CaseFold(static_cast<char32_t>(c), got);
    // Where the library gives no folding, only the count of one is checked, not the character.
    if (n <= 0) {
      ASSERT_EQ(count, 1) << std::hex << c;
      continue;
    }
    ASSERT_EQ(count, n) << std::hex << c;
    for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], static_cast<char32_t>(expected[i])) << std::hex << c;
  }
}

// Declared ahead because the next test needs it before its definition.
Manuscript UnicodeLines(const std::string& text);

std::string Utf8Of(const utf8proc_int32_t* chars, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Four bytes hold any UTF-8 character; no terminator is written, so the append relies on the
    // returned length.
    utf8proc_uint8_t bytes[4];
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(utf8proc_encode_char(chars[i], bytes)));
  }
  return text;
}

// The library's normal form of text (a string it allocates).
std::string Normalised(const std::string& text, int options) {
  utf8proc_uint8_t* out = nullptr;
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                              static_cast<utf8proc_ssize_t>(text.size()), &out, static_cast<utf8proc_option_t>(options));
  // A negative n is an error code, and the text then comes back unchanged. The bytes are copied
  // here, before the buffer is freed.
  std::string result = n >= 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : text;
  std::free(out);
  return result;
}

// Every character, composed or taken apart, folds as the library folds its
// canonical decomposition, marks in canonical order: the search's own
// tables hold no more and no less than the library's.
TEST(CaseFold, CanonicalEquivalentsFoldAlike) {
  const Manuscript m = UnicodeLines("x\n");
  for (int32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    // Surrogates have no UTF-8 form to fold, and unassigned code points are passed over.
    if (!utf8proc_codepoint_valid(c) || utf8proc_category(c) == UTF8PROC_CATEGORY_CN) continue;
    const std::string one = Utf8Of(&c, 1);
    const std::u32string folded = FoldPattern(m, one);
    const std::string expected = Normalised(one, UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STABLE);
    std::u32string want;
    // The step is the byte length that utf8proc_iterate returns, so pos stays at the start of a
    // character.
    for (size_t pos = 0; pos < expected.size();) {
      utf8proc_int32_t ch = 0;
      pos += static_cast<size_t>(utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(expected.data()) + pos,
                                                  static_cast<utf8proc_ssize_t>(expected.size() - pos), &ch));
      // For U+0336 itself want stays empty, so its folding must be empty too.
      if (ch != 0x336) want.push_back(static_cast<char32_t>(ch));  // the stroke of struck words is left out
    }
    ASSERT_EQ(folded, want) << std::hex << c;
    // U+212B, for example, composes to U+00C5 and decomposes to A with U+030A; all three must fold
    // to a with U+030A.
    ASSERT_EQ(FoldPattern(m, Normalised(one, UTF8PROC_COMPOSE | UTF8PROC_STABLE)), folded) << std::hex << c;
    ASSERT_EQ(FoldPattern(m, Normalised(one, UTF8PROC_DECOMPOSE | UTF8PROC_STABLE)), folded) << std::hex << c;
  }
}

Manuscript UnicodeLines(const std::string& text) {
  Manuscript m;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns a manuscript.
  EXPECT_TRUE(LoadManuscriptImage(WriteUnicodeImage(UnicodeFront{}, text), m, error)) << error;
  return m;
}

// The items the first match covers, as "first-last", or "none".
std::string Match(const Manuscript& m, LineNumber n, const std::string& pattern) {
  FoldedLine line;
  FoldLine(m, n, line);
  const std::u32string folded = FoldPattern(m, pattern);
  const size_t at = FindFolded(line, folded);
  if (at == std::u32string::npos) return "none";
  // line.items runs parallel to the folded characters: both s of a folded ß name the same item,
  // hence "2-2" for "ss" in "Maß". An empty pattern must have given npos above, or size() - 1
  // would wrap round.
  return std::to_string(line.items[at]) + "-" + std::to_string(line.items[at + folded.size() - 1]);
}

TEST(CaseFold, SearchesAcrossScripts) {
  struct Case {
    const char* what;
    std::string line, pattern, expected;
  };
  const Case cases[] = {
      {"Greek final sigma", "ΟΔΟΣ", "οδος", "0-3"},
      {"Greek sigma forms alike", "σας", "ΣΑΣ", "0-2"},
      {"German umlaut", "Äpfel", "äPFEL", "0-4"},
      {"Cyrillic", "Жук", "жУК", "0-2"},
      {"sharp s folds to ss", "Straße", "STRASSE", "0-5"},
      {"ss found in a sharp s covers the one item", "Maß", "ss", "2-2"},
      {"'~' is found", "cd ~/.pyenv", "~/.P", "3-6"},
      {"style switches count as items but hold no characters", "\x06" "Bold\x05" " x", "bold", "1-4"},
      {"wide characters", "中文テキスト", "テキ", "2-3"},
      {"a precomposed letter finds one with its mark", "cafe\u0301 au lait", "café", "0-4"},
      {"a letter with its mark finds a precomposed one", "un café noir", "cafe\u0301", "3-6"},
      {"either form in capitals", "CAFÉ", "cafe\u0301", "0-3"},
      {"marks in another order", "q\u0307\u0323x", "q\u0323\u0307", "0-2"},
      {"a Hangul syllable finds its letters", "한국어", "\u1112\u1161\u11AB", "0-0"},
      {"a letter alone is not found in one with a mark", "café", "cafe", "none"},
      {"nor in one written with the mark after it", "cafe\u0301", "cafe", "none"},
      {"the letter without a mark after the one with it", "e\u0301 e", "e", "3-3"},
      {"a struck word is found", "an o\u0336l\u0336d\u0336 way", "old", "3-7"},
      {"a word typed struck finds it unstruck", "an old way", "o\u0336l\u0336d\u0336", "3-5"},
      {"a struck word's end is no mark the pattern cuts", "o\u0336l\u0336d\u0336", "ol", "0-2"},
      {"not there", "abc", "abd", "none"},
      {"empty pattern", "abc", "", "none"},
  };
  std::string text;
  // One line for each case, in order, so no case's line may hold a line end; case i is then line i
  // + 1.
  for (const Case& c : cases) text += c.line + "\n";
  const Manuscript m = UnicodeLines(text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Match(m, static_cast<LineNumber>(i + 1), cases[i].pattern), cases[i].expected) << cases[i].what;
  }
}

TEST(CaseFold, ClassicLinesFoldAsBefore) {
  FixtureOptions o;
  o.compressed = true;
  for (int e = 1; e <= 128; ++e) o.words.push_back("w" + std::to_string(e));
  // ä is 0x84, Ä 0x8E, ß 0xE1; 0x7F is word 1, "w1".
  const Manuscript m = MakeManuscript({"\x01\x84pfel", "\x01Stra\xE1" "e", "ab\tW1\x7F"}, o);
  // The five letters are items 0 to 4, so the leading \x01 byte counts as none.
  EXPECT_EQ(Match(m, 1, "äPFEL"), "0-4");
  EXPECT_EQ(Match(m, 2, "STRASSE"), "none") << "the classic search never took ß for ss";
  EXPECT_EQ(Match(m, 2, "straße"), "0-5");
  // The TAB is one item, 2, however many of its blanks match; W and 1 are items 3 and 4, and the
  // word's two characters count singly as 5 and 6.
  EXPECT_EQ(Match(m, 3, "  w1w1"), "2-6") << "a TAB is eight blanks, a word its characters";
}

}  // namespace
}  // namespace quire
