// UTF-8 scalars and widths by the character set (charset.h): its widths are
// libutf8proc's, as a table the static reader carries small.
#include "manuscript/utf8_text.h"

#include "message/message.h"

namespace quire {

// By the PC table's own decoder, not utf8proc_iterate: any call into the
// library links its whole property data (some 340 KB) into the static reader.
char32_t NextScalar(const uint8_t* bytes, size_t length, size_t& used) {
  size_t pos = 0;
  const char32_t ch = length == 0 ? kBadUtf8 : DecodeUtf8({reinterpret_cast<const char*>(bytes), length}, pos);
  if (ch == kBadUtf8 || ch == kIncompleteUtf8) {
    used = 1;
    return kReplacementChar;
  }
  used = pos;
  return ch;
}

bool IsUnsafeChar(char32_t ch) {
  return ch < 32 || (ch >= 127 && ch < 160) || ch == 0x2028 || ch == 0x2029 || ch == 0x061C ||
         ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

int TextWidth(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int width = 0;
  for (size_t at = 0, used = 0; at < text.size(); at += used) {
    width += CharWidth(NextScalar(bytes + at, text.size() - at, used));
  }
  return width;
}

bool CheckLabel(std::string_view label, int columns, std::string& problem) {
  if (label.size() > 255) {
    problem = Cat("has ", label.size(), " bytes; at most 255");
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(label.data());
  for (size_t at = 0, used = 0; at < label.size(); at += used) {
    const char32_t ch = NextScalar(bytes + at, label.size() - at, used);
    if (ch == kReplacementChar && used == 1 && bytes[at] >= 0x80) {
      problem = Cat("holds byte ", at + 1, ", which is not UTF-8");
      return false;
    }
    if (IsUnsafeChar(ch)) {
      problem = Cat("holds the control character ", static_cast<uint32_t>(ch), " at byte ", at + 1);
      return false;
    }
  }
  if (const int width = TextWidth(label); width > columns) {
    problem = Cat("is ", width, " columns wide; at most ", columns, " fit");
    return false;
  }
  return true;
}

}  // namespace quire
