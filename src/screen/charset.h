// The PC character set (code page 437) and Unicode: the glyph each of the 256
// codes shows (codes below 32 and 127 included, as the display draws them),
// the reverse lookup, small UTF-8 helpers, and what the screen needs to know
// of any character: its display width and the stand-in a terminal shows
// where its character set lacks it (tables written from libutf8proc).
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

// The columns ch takes on a terminal: 0 (a combining mark, a joiner, a
// control character), 1, or 2 (a wide character: CJK, emoji).
int CharWidth(char32_t ch);
// The printable ASCII character that ch is a form of (its base letter: 'a'
// for a-acute, 'A' for a fullwidth A), or 0 where there is none.
char BaseLetter(char32_t ch);
// What stands in for ch on a terminal whose character set lacks it: the
// ASCII stand-in of its code page 437 code, its base letter, or '?'.
char AsciiStandIn(char32_t ch);
// The character that follows '^' to show a control character of code 0..31
// or 127 visibly ('@' for 0, 'A' for 1, '?' for 127); 0 for any other.
char ControlLetter(char32_t ch);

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

// A text as a message shows it, so that a name or a line from outside
// cannot reach the terminal as its commands: TAB, LF and CR as \t, \n and
// \r, other control bytes and bytes of no UTF-8 character as \xHH, the C1
// controls and the line and paragraph separators as U+HHHH.
std::string Escaped(std::string_view text);

}  // namespace quire
