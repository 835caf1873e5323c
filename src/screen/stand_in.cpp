// The table of stand-ins: single characters, then runs of accented letters
// given as their base letters ('.' where a run has none).
#include "screen/stand_in.h"

#include <algorithm>
#include <iterator>

#include "screen/charset.h"

namespace quire {

namespace {

// Finds plain characters to put in place of one that the PC set lacks, using two constant tables.
// StandInFor searches kStandIns first, then gives up if the set has the character, and only then
// looks for a base letter in kLetterRuns. The order matters: an entry in kStandIns wins even over
// a character of the set, while a letter run never replaces one. The results are views into the
// tables' string literals, so nothing is copied and they stay valid for the whole run.
struct StandIn {
  char32_t from;
  std::string_view to;
};

// Sorted by character.
constexpr StandIn kStandIns[] = {
    {0x00A0, " "},   {0x00A6, "|"},    {0x00A9, "(c)"}, {0x00AD, ""},    {0x00AE, "(R)"},  {0x00B3, "3"},
    {0x00B4, "'"},   {0x00B8, ","},    {0x00B9, "1"},   {0x00BE, "3/4"}, {0x00D7, "x"},
    {0x00DE, "Th"},  {0x00FE, "th"},   {0x0132, "IJ"},  {0x0133, "ij"},  {0x0149, "'n"},   {0x0152, "OE"},
    {0x0153, "oe"},  {0x01C4, "DZ"},   {0x01C5, "Dz"},  {0x01C6, "dz"},  {0x01C7, "LJ"},   {0x01C8, "Lj"},
    {0x01C9, "lj"},  {0x01CA, "NJ"},   {0x01CB, "Nj"},  {0x01CC, "nj"},  {0x01F1, "DZ"},   {0x01F2, "Dz"},
    {0x01F3, "dz"},  {0x02B9, "'"},    {0x02BA, "\""}, {0x02BC, "'"},   {0x02C6, "^"},    {0x02DC, "\xE2\x89\x88"},
    {0x1E9E, "SS"},  {0x2000, " "},    {0x2001, " "},   {0x2002, " "},   {0x2003, " "},    {0x2004, " "},
    {0x2005, " "},   {0x2006, " "},    {0x2007, " "},   {0x2008, " "},   {0x2009, " "},    {0x200A, " "},
    {0x200B, ""},    {0x200C, ""},     {0x200D, ""},    {0x200E, ""},    {0x200F, ""},     {0x2010, "-"},
    {0x2011, "-"},   {0x2012, "-"},    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},    {0x2016, "||"},
    {0x2018, "'"},   {0x2019, "'"},    {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},
    {0x201E, "\""}, {0x201F, "\""},  {0x2020, "+"},   {0x2021, "+"},   {0x2023, "\xE2\x80\xA2"},
    {0x2024, "."},   {0x2025, ".."},   {0x2026, "..."}, {0x2027, "-"},   {0x2028, " "},    {0x2029, " "},
    {0x202F, " "},   {0x2030, "o/oo"}, {0x2032, "'"},   {0x2033, "\""}, {0x2035, "'"},    {0x2036, "\""},
    {0x2039, "<"},   {0x203A, ">"},    {0x2043, "-"},   {0x2044, "/"},   {0x205F, " "},    {0x2060, ""},
    {0x20AC, "EUR"}, {0x2122, "TM"},   {0x2153, "1/3"}, {0x2154, "2/3"}, {0x215B, "1/8"},  {0x21D0, "<="},
    {0x21D2, "=>"},  {0x21D4, "<=>"},  {0x2212, "-"},   {0x2215, "/"},   {0x2217, "*"},    {0x2260, "/="},
    {0x2329, "<"},   {0x232A, ">"},    {0x23AA, "|"},   {0x25AA, "\xE2\x96\xA0"},       {0x25CF, "\xE2\x80\xA2"},
    {0x25E6, "o"},   {0x2713, "v"},    {0x2714, "v"},   {0x2717, "x"},   {0x2718, "x"},    {0x27E8, "<"},
    {0x27E9, ">"},   {0x3000, " "},    {0xFB00, "ff"},
    {0xFB01, "fi"},  {0xFB02, "fl"},   {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFEFF, ""},    {0xFFFD, "?"},
};
// The binary search in StandInFor relies on this order; an entry put in the wrong place stops the
// build instead of being missed by the search.
static_assert(std::is_sorted(std::begin(kStandIns), std::end(kStandIns),
                             [](const StandIn& a, const StandIn& b) { return a.from < b.from; }));

// Letters with accents and other marks, as their base letters.
struct LetterRun {
  char32_t first;
  // One byte for each character from first on, so the index is the distance from first: U+0107 in
  // the run from U+0100 has index 7, which is 'c'. A character without a base letter still needs
  // its '.', or the letters after it would shift by one.
  std::string_view bases;
};

constexpr LetterRun kLetterRuns[] = {
    {0x00C0,
     "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y"  // U+00C0
    },
    {0x0100,
     "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKkkLlLlLlL"  // U+0100
     "lLlNnNnNn.NnOoOoOo..RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs"  // U+0140
     "b......................I........Oo.............Uu....Zz........."  // U+0180
     ".............AaIiOoUuUuUuUuUu.AaAa..GgGgKkOoOo..j...Gg..NnAa...."  // U+01C0
     "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh.d....AaEeOoOoOoOoYy......ACc..."  // U+0200
     "...B..EeJj..RrYy"  // U+0240
    },
    {0x1E00,
     "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"  // U+1E00
     "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"  // U+1E40
     "WwWwWwWwWwXxXxYyZzZzZzhtwy......AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"  // U+1E80
     "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......"  // U+1EC0
    },
};

}  // namespace

std::optional<std::string_view> StandInFor(char32_t ch) {
  const auto found = std::lower_bound(std::begin(kStandIns), std::end(kStandIns), ch,
                                      [](const StandIn& s, char32_t c) { return s.from < c; });
  if (found != std::end(kStandIns) && found->from == ch) return found->to;
  // Comes after the first table, so that U+00A0 still becomes a space, and before the runs, which
  // also cover letters that the set has: U+00E9 would otherwise lose its accent and become a plain
  // 'e'.
  if (UnicodeToCp437(ch) >= 0) return std::nullopt;
  for (const LetterRun& run : kLetterRuns) {
    // The end is exclusive. The test against first also keeps the unsigned subtraction below from
    // wrapping round.
    if (ch < run.first || ch >= run.first + run.bases.size()) continue;
    const size_t at = ch - run.first;
    // A '.' is passed over, so such a character ends at nullopt unless another run covers it.
    if (run.bases[at] != '.') return run.bases.substr(at, 1);
  }
  return std::nullopt;
}

}  // namespace quire
