// Stand-ins: what stands for a character that the PC set lacks (a curly
// quote, a dash, an ellipsis, an odd space, a letter with an accent the set
// has not), in characters that it has. The binder puts them into a classic
// manuscript; the printer, which takes only the PC set, sends them for a
// Unicode manuscript's characters.
#pragma once

#include <optional>
#include <string_view>

namespace quire {

// The stand-in for ch in UTF-8: one or more characters that the PC set has,
// or none (a zero-width character is left out); nullopt when ch has none.
// Gives nothing for a character that the set has, except the no-break
// space, which shows as a plain space.
std::optional<std::string_view> StandInFor(char32_t ch);

}  // namespace quire
