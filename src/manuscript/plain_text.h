// Texts of the PC character set as the search and the output compare them:
// folding letters to capitals (the search folds every pair of small and
// capital letters the set holds; UpperCase folds only a..z) and finding one
// text in another. Positions are 1-based; 0 means not found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quire {

// Folds text in place for the search and its highlight: a..z to A..Z, and
// each small letter of the PC character set that has its capital in the set
// to that capital (ä to Ä, é to É, σ to Σ ...); the length does not change.
void FoldForSearch(std::span<uint8_t> text);
// text folded for the search.
std::string FoldForSearch(std::string_view text);

// Folds the bytes a..z of text to A..Z in place.
void UpperCase(std::span<uint8_t> text);
// text with a..z folded to A..Z; the length does not change.
std::string UpperCase(std::string_view text);

// The 1-based position of the leftmost occurrence of pattern in text, or 0;
// bytes compare exactly, and an empty pattern or text gives 0. Only the
// first 255 characters of text are looked at, as a plain line holds no more.
uint8_t FindSubstring(std::string_view pattern, std::string_view text);

}  // namespace quire
