// Stand-ins: what a text shows for a character that the PC set lacks (a
// curly quote, a dash, an ellipsis, an odd space, a letter with an accent
// the set has not), and for '~', which the manuscript format hides.
#pragma once

#include <optional>
#include <string_view>

namespace quire {

// The character that stands for '~' unless the caller chooses another:
// U+2248 '≈', the set's wave that reads most like a tilde.
inline constexpr char32_t kTildeStandIn = 0x2248;

// The stand-in for ch in UTF-8: one or more characters that the PC set has,
// or none (a zero-width character is left out); nullopt when ch has none.
// Gives nothing for a character that the set has, except the no-break
// space, which shows as a plain space.
std::optional<std::string_view> StandInFor(char32_t ch);

// The columns ch takes once bound: its stand-in's length, else one.
int BoundWidth(char32_t ch);

}  // namespace quire
