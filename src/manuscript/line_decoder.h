// The line decoder: a stored line expanded to plain text, every TAB as eight
// spaces and every word code as its word, with or without the style codes.
// The result never passes 255 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "manuscript/manuscript.h"

namespace quire {

inline constexpr int kPlainLineCapacity = 255;

// A stored line expanded: 0 to 255 characters in a buffer of the caller's.
struct PlainLine {
  uint8_t length = 0;
  uint8_t chars[kPlainLineCapacity];

  std::string_view text() const { return {reinterpret_cast<const char*>(chars), length}; }
};

// Expands line n into out; a line above lineCount gives the empty string.
// keepStyles keeps the style code bytes; '~' always stays.
void ExpandLine(const Manuscript& manuscript, uint16_t n, bool keepStyles, PlainLine& out);

// The word table with every character through a fold table, made once for
// a search so that lines expand folded.
struct FoldedWords {
  std::array<std::array<uint8_t, kWordCapacity>, kWordCount> chars{};
  std::array<uint8_t, kWordCount> lengths{};
};
FoldedWords FoldWords(const Manuscript& manuscript, const std::array<uint8_t, 256>& fold);

// ExpandLine without style codes, each character through fold (words from
// FoldWords with the same fold): the line as the search compares it.
void ExpandFoldedLine(const Manuscript& manuscript, uint16_t n, const FoldedWords& words,
                      const std::array<uint8_t, 256>& fold, PlainLine& out);

}  // namespace quire
