// Code page 437 glyph table, UTF-8 helpers, widths and stand-ins.
#include "screen/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "unicode_tables.inc"

namespace quire {

// Glyphs of the codes 0..31 and 127..255; 32..126 are ASCII. Code 0 shows blank.
static constexpr char32_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The index is the code less 127, so code 225 reads entry 98, 0x00DF. UnicodeToCp437 searches the
// same table backwards, which makes the order of the entries the mapping in both directions.
static constexpr char32_t kHighGlyphs[129] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ASCII stand-ins for the codes 0..31 and 127..255, in the order of the
// glyph tables above.
static constexpr char kLowFallback[33] = " oo*****#o#*****><|!PS-|^v><L-^v";
static constexpr char kHighFallback[130] =
    "^"                  // 127 house
    "CueaaaaceeeiiiAA"   // 128..143
    "EaAooouuyOUcLYPf"   // 144..159
    "aiounNao?--//!<>"   // 160..175
    "###|++++++|+++++"   // 176..191 shades, lines
    "++++-++++++++-++"   // 192..207
    "+++++++++++#####"   // 208..223 lines, blocks
    "asGpSsutFOOd8fen"   // 224..239
    "=+><||/~o..vn2# ";  // 240..255

char AsciiFallback(uint8_t code) {
  if (code < 32) return kLowFallback[code];
  if (code < 127) return static_cast<char>(code);
  return kHighFallback[code - 127];
}

// No result is below 0x20, since even codes 0..31 become glyphs: code 10 gives 0x25D9, not a line
// feed.
char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 32) return kLowGlyphs[code];
  if (code < 127) return code;
  return kHighGlyphs[code - 127];
}

// The glyph tables are searched only after ASCII and the look-alikes, whose own code points the
// tables lack. A control character is in neither table and gives -1.
int UnicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  // Look-alikes that texts commonly use for the same letters.
  if (ch == 0x03B2) return 0xE1;  // Greek beta shows as the sharp s
  if (ch == 0x03BC) return 0xE6;  // Greek mu shows as the micro sign
  if (ch == 0x2126) return 0xEA;  // ohm sign shows as omega
  // Code 0 is left out because its glyph is the blank, which the ASCII test has already answered
  // as 32.
  for (int code = 1; code < 32; ++code) {
    if (kLowGlyphs[code] == ch) return code;
  }
  for (int i = 0; i < 129; ++i) {
    if (kHighGlyphs[i] == ch) return 127 + i;
  }
  return -1;
}

int CharWidth(char32_t ch) {
  // Printable ASCII, most of most texts, without the search of the table.
  if (ch >= 0x20 && ch < 0x7F) return 1;
  // The decoder's markers kBadUtf8 and kIncompleteUtf8 end here too, before the shift below could
  // push their top bits out of the key.
  if (ch > 0x10FFFF) return 1;
  // The last change at or before ch.
  const uint32_t key = static_cast<uint32_t>(ch) << 2 | 3;
  // Each entry holds a starting character above its two low bits and the width in them. With both
  // low bits of the key set, an entry that starts exactly at ch still counts, whatever its width.
  // The table must be sorted and begin at character 0, or stepping back by one could leave it.
  const auto change = std::upper_bound(std::begin(kWidthChanges), std::end(kWidthChanges), key) - 1;
  return static_cast<int>(*change & 3);
}

char BaseLetter(char32_t ch) {
  if (ch < 0x80) return ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : 0;
  if (ch > 0x10FFFF) return 0;
  // Entries hold the character above a low byte with its letter. A key with a zero low byte sorts
  // at or before the entry for ch: U+00E1 searches from 0xE100 and would meet 0xE161 for 'a'. The
  // search may stop at a later character, hence the comparison after it.
  const uint32_t key = static_cast<uint32_t>(ch) << 8;
  const auto found = std::lower_bound(std::begin(kBaseLetters), std::end(kBaseLetters), key);
  return found != std::end(kBaseLetters) && (*found >> 8) == ch ? static_cast<char>(*found & 0xFF) : 0;
}

// The code page comes first because it also covers signs that have no base letter: U+2500 is code
// 196 and gives '-'.
char AsciiStandIn(char32_t ch) {
  if (const int code = UnicodeToCp437(ch); code >= 0) return AsciiFallback(static_cast<uint8_t>(code));
  const char base = BaseLetter(ch);
  return base != 0 ? base : '?';
}

char ControlLetter(char32_t ch) {
  if (ch < 0x20) return static_cast<char>('@' + ch);
  return ch == 0x7F ? '?' : 0;
}

// The caller passes a real character, not a decoder marker, as the range is not tested here.
// U+00E9 takes the second branch and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view codes) {
  std::string out;
  for (char c : codes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// pos must be inside the text, because the lead byte is read without a test.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  int extra = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, ch = lead & 0x07;
  } else {
    ++pos;
    return kBadUtf8;
  }
  for (int i = 1; i <= extra; ++i) {
    // pos stays on the lead byte, so a caller can add the bytes still to come and decode again.
    if (pos + i >= text.size()) return kIncompleteUtf8;
    if ((byte(pos + i) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: C3 41
      // gives kBadUtf8, then 'A'.
      ++pos;
      return kBadUtf8;
    }
    ch = (ch << 6) | (byte(pos + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and F4 90 80 80 gives
  // 0x110000, so both are refused.
  if (ch < kLeast[extra] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    ++pos;
    return kBadUtf8;
  }
  pos += extra + 1;
  return ch;
}

char32_t DecodeWholeUtf8(std::string_view text, size_t& pos) {
  const char32_t ch = DecodeUtf8(text, pos);
  if (ch != kIncompleteUtf8) return ch;
  pos = text.size();
  return kBadUtf8;
}

std::string Escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  static constexpr char kCapitals[] = "0123456789ABCDEF";
  std::string shown;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t ch = DecodeUtf8(text, pos);
    if (ch == kIncompleteUtf8 || ch == kBadUtf8) {
      // DecodeUtf8 leaves pos in place for a cut-off character, and without this step the loop
      // would not end. The remaining bytes are then shown one by one: a final E2 82 becomes
      // \xe2\x82.
      if (ch == kIncompleteUtf8) pos = at + 1;
      const auto byte = static_cast<uint8_t>(text[at]);
      shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
    } else if (ch == '\t' || ch == '\n' || ch == '\r') {
      shown += ch == '\t' ? "\\t" : ch == '\n' ? "\\n" : "\\r";
    } else if (ch < 0x20 || ch == 0x7F) {
      shown += {'\\', 'x', kDigits[ch >> 4], kDigits[ch & 15]};
    } else if ((ch >= 0x80 && ch < 0xA0) || ch == 0x2028 || ch == 0x2029) {
      shown += "U+";
      // Four digits are enough, as the largest value that gets here is 0x2029; 0x85 shows as
      // U+0085.
      for (int shift = 12; shift >= 0; shift -= 4) shown += kCapitals[(ch >> shift) & 0xF];
    } else {
      shown.append(text.substr(at, pos - at));
    }
  }
  return shown;
}

}  // namespace quire
