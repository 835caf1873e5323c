// Case folding for the search, on a line's items, for both kinds: a classic
// line folds as the classic search always has (each small letter of the PC
// set to its capital, for the pairs the set holds), a Unicode line by
// Unicode's full case folding (Σ σ ς alike, Ä ä, Ж ж, ß as "ss") of its
// canonical decomposition, marks in canonical order, so that canonically
// equivalent texts (é and e + U+0301) are alike. Each
// folded character keeps the index of the item it came from, so that the
// highlight covers that item's columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/manuscript.h"

namespace quire {

// A line's characters folded, and where each came from.
struct FoldedLine {
  std::u32string chars;
  std::vector<uint32_t> items;  // items[i]: the index, among the line's items, of the one chars[i] came from
};

// Unicode's full case folding of ch: one to three characters into out; the
// count. A character that does not fold is itself.
int CaseFold(char32_t ch, char32_t out[3]);

// The canonical combining class of ch: 0 for a character that is not a
// mark that reorders (a base character, a mark of class 0).
int CombiningClass(char32_t ch);

// Line n's items folded: each character (also '~', a classic line's hidden
// one too) as it folds, a TAB as eight blanks, the style switches left out.
void FoldLine(const Manuscript& manuscript, LineNumber n, FoldedLine& out);

// A search text (UTF-8) folded as manuscript's lines fold; for a classic
// manuscript each character is taken as its PC code (one the set lacks
// stays as it is and so is never found).
std::u32string FoldPattern(const Manuscript& manuscript, std::string_view utf8);

// Every character whose search form (as a Unicode line folds) holds
// target: target itself when it is its own form, and those that fold or
// decompose to something holding it (for 's': s, S, ś, ſ, ß, ...).
std::u32string SearchSources(char32_t target);

// The first place, from `from` on, where pattern stands in line.chars and
// does not end before a mark (of a character the pattern would cut);
// std::u32string::npos when none, or when pattern is empty.
size_t FindFolded(const FoldedLine& line, std::u32string_view pattern, size_t from = 0);

}  // namespace quire
