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

// What each stored byte gives a line as the search compares it, made once
// for a search from a fold table: up to eight characters (a word's, a TAB's
// blanks, the byte folded, none for a style code) and their count, for a
// line with word codes and for a literal one.
struct FoldedBytes {
  struct Gives {
    std::array<std::array<uint8_t, 8>, 256> chars{};
    std::array<uint8_t, 256> counts{};
  };
  Gives words, literal;
};
FoldedBytes FoldBytes(const Manuscript& manuscript, const std::array<uint8_t, 256>& fold);

// ExpandLine without style codes, each character through the fold that
// made bytes: the line as the search compares it.
void ExpandFoldedLine(const Manuscript& manuscript, uint16_t n, const FoldedBytes& bytes, PlainLine& out);

}  // namespace quire
