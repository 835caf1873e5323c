// The text of a Unicode input field: any character the terminal sends, by
// display width. A character here is what takes cells on the screen: a
// character of width 1 or 2 with the marks (characters of width 0) after
// it, which join it as WriteUtf8At joins them, so the cursor and the cells
// always agree. Indexes count code points of chars; the cursor and the
// first character in view always stand on a character's start. Columns are
// counted from the field's first one, 0-based. No screen here: the field
// (input_field.cpp) draws what this keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire {

// The most a Unicode field holds, in bytes of UTF-8: a kept search text
// and a file name's last part take no more.
inline constexpr size_t kMostFieldBytes = 255;

struct FieldText {
  std::u32string chars;
  size_t at = 0;     // the cursor: where the next character goes
  size_t shown = 0;  // the first character in view
};

// True for a character the field takes: any but the controls (C0, DEL, C1)
// and the line and paragraph separators, which would break the row.
bool TakesChar(char32_t ch);
// A field holding utf8's characters that it takes (others left out, up to
// kMostFieldBytes), the cursor after them.
FieldText FieldFromUtf8(std::string_view utf8);
// The text as UTF-8, from index from on.
std::string FieldUtf8(const FieldText& field, size_t from = 0);
// True when utf8 is UTF-8 whose every character the field takes, within
// kMostFieldBytes: a text the field could have given.
bool IsFieldText(std::string_view utf8);

// Puts ch at the cursor and moves the cursor after it. A mark joins the
// character before the cursor in either mode; a character of its own is
// inserted (insert true) or takes the place of the one at the cursor.
// False, and nothing changes, when the text would pass kMostFieldBytes.
bool TypeFieldChar(FieldText& field, char32_t ch, bool insert);
// Backspace: takes away the character before the cursor with its marks.
void RubOutFieldChar(FieldText& field);
// Del: takes away the character at the cursor with its marks.
void DeleteFieldChar(FieldText& field);
void FieldLeft(FieldText& field);
void FieldRight(FieldText& field);
void FieldHome(FieldText& field);
void FieldEnd(FieldText& field);

// The columns the characters from index from up to to take.
int FieldColumns(const FieldText& field, size_t from, size_t to);
// Moves the view so that the cursor's cell, and the whole character at it,
// lie within width columns, and so that as much of the text shows as fits.
void ScrollField(FieldText& field, int width);
// The cursor's column within the view.
inline int FieldCursorColumn(const FieldText& field) {
  return FieldColumns(field, field.shown, field.at);
}

}  // namespace quire
