// UTF-8 scalars and widths by libutf8proc, never by tables of our own.
#include "manuscript/utf8_text.h"

#include <utf8proc.h>

#include "message/message.h"

namespace quire {

char32_t NextScalar(const uint8_t* bytes, size_t length, size_t& used) {
  utf8proc_int32_t ch = 0;
  const utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(length), &ch);
  if (n <= 0) {
    used = 1;
    return kReplacementChar;
  }
  used = static_cast<size_t>(n);
  return static_cast<char32_t>(ch);
}

int CharWidth(char32_t ch) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch)); }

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
