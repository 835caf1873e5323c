// The one-line input field: a prompt and a field of a given width at a
// screen position, in which the reader edits a short text (a search text, a
// file name, a page length). Columns and rows are 1-based; the text holds
// code page 437 codes, or for a Unicode field UTF-8 (field_text.h).
// insertMode lives in the Screen record and is kept from one input to the
// next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"

namespace quire {

// The character codes the field takes: space to '}' and the PC character
// set's codes from 128 up. '~' is hidden by the manuscript format and 127 is
// no character, so neither can be typed.
constexpr bool InTypableChars(uint8_t code) {
  return (code >= 32 && code <= 125) || code >= 128;
}

// What a field holds. A file name may hold '~' ("~/notes.txt"): it never
// reaches the manuscript, so nothing hides it. A Unicode field (the prompts
// of a Unicode manuscript) holds any character the terminal sends, '~'
// included, as UTF-8: wide characters take two cells, marks join the
// character before them, and a text longer than the field scrolls in it.
enum class FieldChars : uint8_t { kText, kFileName, kUnicode };

// Moves the cursor to (column, row) and writes text there in consoleColour;
// the cursor ends after the text.
void WriteXY(Screen& screen, int column, int row, std::string_view text);

// Edits text in a field of width cells that starts at (column, row), in
// consoleColour, with the cursor shown. Ends on Enter or Esc (key 13 or 27,
// extendedKey false) or on Up or Down (72 or 80, extendedKey true); gives
// the edited text, or after Esc the initial text (cut to the width; a
// Unicode field's to kMostFieldBytes).
std::string EditField(Screen& screen, int column, int row, int width, std::string_view initial,
                      uint8_t& key, FieldChars chars = FieldChars::kText);

// Shows prompt at (column, row) in white, an empty field of width cells
// after it (white on blue, or black on light grey on a monochrome display),
// edits text there, and at the end shows prompt and text again in the
// caller's consoleColour with the rest of the field blank.
void EditLine(Screen& screen, int column, int row, int width, std::string_view prompt,
              std::string& text, uint8_t& key, FieldChars chars = FieldChars::kText);

}  // namespace quire
