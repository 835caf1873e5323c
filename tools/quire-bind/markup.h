// The inline marks of the markup, shared by the binder and the wrapping:
// {b} {/b}, {i} {/i}, {u} {/u} switch a style on and off, {\} is a
// backslash, and a backslash before a mark makes the mark text.
#pragma once

#include <cstdint>
#include <string_view>

#include "manuscript/manuscript.h"

namespace quire {

struct Mark {
  std::string_view token;
  uint8_t code;  // a style code, or '\\'
};

inline constexpr Mark kMarks[] = {{"{b}", kBoldOn},      {"{/b}", kBoldOff},    {"{i}", kItalicOn},
                                  {"{/i}", kItalicOff},  {"{u}", kUnderlineOn}, {"{/u}", kUnderlineOff},
                                  {"{\\}", '\\'}};

// The mark that begins text at pos, or nullptr.
inline const Mark* MarkAt(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '{') return nullptr;  // every mark begins so
  for (const Mark& mark : kMarks) {
    if (text.substr(pos, mark.token.size()) == mark.token) return &mark;
  }
  return nullptr;
}

// The code that switches off the style that code switches on.
constexpr uint8_t StyleOff(uint8_t on) {
  return on == kBoldOn ? kBoldOff : on == kItalicOn ? kItalicOff : kUnderlineOff;
}

}  // namespace quire
