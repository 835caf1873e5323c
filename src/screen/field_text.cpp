// The Unicode field's text. A character's extent is found from the widths
// alone (CharWidth, the tables from libutf8proc): it ends where the next
// character of nonzero width begins. A mark at the very start has no
// character to join and stands on its own, one column wide, as the screen
// shows it on a blank.
#include "screen/field_text.h"

#include <algorithm>

#include "screen/charset.h"

namespace quire {

namespace {

size_t Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

size_t Utf8Bytes(const std::u32string& chars) {
  size_t bytes = 0;
  for (const char32_t ch : chars) bytes += Utf8Length(ch);
  return bytes;
}

bool IsMark(char32_t ch) { return CharWidth(ch) == 0; }

// The index after the character that starts at i.
size_t CharEnd(const std::u32string& chars, size_t i) {
  if (i >= chars.size()) return chars.size();
  for (++i; i < chars.size() && IsMark(chars[i]);) ++i;
  return i;
}

// The start of the character that ends at i (i > 0).
size_t CharStart(const std::u32string& chars, size_t i) {
  for (--i; i > 0 && IsMark(chars[i]);) --i;
  return i;
}

int CharColumns(const std::u32string& chars, size_t i) { return std::max(CharWidth(chars[i]), 1); }

}  // namespace

bool TakesChar(char32_t ch) {
  const bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
  return !control && ch != 0x2028 && ch != 0x2029 && ch <= 0x10FFFF;
}

FieldText FieldFromUtf8(std::string_view utf8) {
  FieldText field;
  size_t bytes = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = DecodeWholeUtf8(utf8, pos);
    if (ch == kBadUtf8 || !TakesChar(ch)) continue;
    bytes += Utf8Length(ch);
    if (bytes > kMostFieldBytes) break;
    field.chars += ch;
  }
  field.at = field.chars.size();
  return field;
}

std::string FieldUtf8(const FieldText& field, size_t from) {
  std::string utf8;
  for (size_t i = from; i < field.chars.size(); ++i) AppendUtf8(utf8, field.chars[i]);
  return utf8;
}

bool IsFieldText(std::string_view utf8) {
  if (utf8.size() > kMostFieldBytes) return false;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = DecodeWholeUtf8(utf8, pos);
    if (ch == kBadUtf8 || !TakesChar(ch)) return false;
  }
  return true;
}

bool TypeFieldChar(FieldText& field, char32_t ch, bool insert) {
  std::u32string& chars = field.chars;
  const bool mark = IsMark(ch);
  // What the character takes the place of: nothing, or in overwrite mode
  // the character at the cursor with its marks.
  const size_t replaced = mark || insert ? 0 : CharEnd(chars, field.at) - field.at;
  const std::u32string old = chars.substr(field.at, replaced);
  if (Utf8Bytes(chars) - Utf8Bytes(old) + Utf8Length(ch) > kMostFieldBytes) return false;
  chars.replace(field.at, replaced, 1, ch);
  // A mark stood alone at the start may now join the new character.
  field.at = mark ? field.at + 1 : CharEnd(chars, field.at);
  return true;
}

void RubOutFieldChar(FieldText& field) {
  if (field.at == 0) return;
  const size_t start = CharStart(field.chars, field.at);
  field.chars.erase(start, field.at - start);
  field.at = start;
}

void DeleteFieldChar(FieldText& field) {
  field.chars.erase(field.at, CharEnd(field.chars, field.at) - field.at);
}

void FieldLeft(FieldText& field) {
  if (field.at > 0) field.at = CharStart(field.chars, field.at);
}

void FieldRight(FieldText& field) { field.at = CharEnd(field.chars, field.at); }

void FieldHome(FieldText& field) { field.at = 0; }

void FieldEnd(FieldText& field) { field.at = field.chars.size(); }

int FieldColumns(const FieldText& field, size_t from, size_t to) {
  int columns = 0;
  for (size_t i = from; i < to; i = CharEnd(field.chars, i)) columns += CharColumns(field.chars, i);
  return columns;
}

void ScrollField(FieldText& field, int width) {
  const std::u32string& chars = field.chars;
  const size_t n = chars.size();
  // The cursor's cell: the character at it, or one blank after the text.
  const int cursor = field.at < n ? CharColumns(chars, field.at) : 1;
  field.shown = std::min(field.shown, field.at);
  while (field.shown < field.at && FieldColumns(field, field.shown, field.at) + cursor > width) {
    field.shown = CharEnd(chars, field.shown);
  }
  // Room after the text's end: bring back what scrolled out on the left.
  const int after = field.at == n ? 1 : 0;
  while (field.shown > 0) {
    const size_t before = CharStart(chars, field.shown);
    if (FieldColumns(field, before, n) + after > width) break;
    field.shown = before;
  }
}

}  // namespace quire
