// UTF-8 text as the Unicode kind reads it: one scalar at a time, with its
// width in columns from libutf8proc (a combining mark 0, a wide character
// 2), and the check of a label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/charset.h"  // CharWidth: libutf8proc's widths, the one table the screen uses too

namespace quire {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The scalar at bytes[0..length) and the bytes it takes (at least 1): a
// byte that begins no valid UTF-8 character is U+FFFD taking one byte.
char32_t NextScalar(const uint8_t* bytes, size_t length, size_t& used);

// Whether a reader must not send ch as it is: a C0 or C1 control, DEL, the
// line and paragraph separators, the bidirectional controls.
bool IsUnsafeChar(char32_t ch);

// Columns of a UTF-8 text, each character by CharWidth (charset.h).
int TextWidth(std::string_view text);

// Whether a label is UTF-8 of at most 255 bytes with no unsafe character
// and at most `columns` wide; else says why.
bool CheckLabel(std::string_view label, int columns, std::string& problem);

}  // namespace quire
