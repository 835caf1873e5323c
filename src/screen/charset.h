// The PC character set (code page 437) and Unicode: the glyph each of the 256
// codes shows (codes below 32 and 127 included, as the display draws them),
// the reverse lookup, and small UTF-8 helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quire {

// The Unicode character that code page 437 code shows.
char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 code that shows ch, or -1 when the set lacks it.
int UnicodeToCp437(char32_t ch);

// The ASCII character that stands in for a code on a terminal whose
// character set lacks its glyph: box lines as + - |, shades and blocks as #,
// arrows as ^ v < >, accented letters as their base letter, Greek letters
// and signs as their nearest Latin letter or sign. ASCII codes stay.
char AsciiFallback(uint8_t code);

// Appends ch encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);
// The UTF-8 text of a string of code page 437 codes.
std::string Cp437ToUtf8(std::string_view codes);

inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
inline constexpr char32_t kIncompleteUtf8 = 0xFFFFFFFE;
// Decodes one UTF-8 character at text[pos] and moves pos past it. Gives
// kIncompleteUtf8 (pos unchanged) when the text ends inside a character and
// kBadUtf8 (pos moved by one byte) for a byte that starts no valid character.
char32_t DecodeUtf8(std::string_view text, size_t& pos);
// The same for a text that is whole, so that pos always moves: a character
// that the text's end cuts short is kBadUtf8 and takes the rest of the text.
char32_t DecodeWholeUtf8(std::string_view text, size_t& pos);

}  // namespace quire
