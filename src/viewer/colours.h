// The 19 colour schemes and the colour roles they set: textColour,
// styleColour and barColour from the table, promptColour and foundColour
// from the display kind and the current scheme.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/viewer.h"

namespace quire {

struct ColourScheme {
  uint8_t textColour;
  uint8_t styleColour;
  uint8_t barColour;
};

inline constexpr int kLastScheme = 18;

// The row of scheme n; n above 18 gives the row of scheme 18.
const ColourScheme& SchemeRow(int n);

// Reads the command line (the parameters after the program's name): one
// parameter names a scheme 0..18 by its first six characters; any other
// single parameter is refused; none or several are not looked at.
ColourParameter ReadColourParameter(std::span<const std::string_view> parameters);

// Sets textColour, styleColour and barColour from row n; draws nothing.
void ApplyColourScheme(Viewer& viewer, uint8_t n);
// promptColour for currentScheme on a colour display.
void SetPromptColour(Viewer& viewer);
// consoleColour := textColour.
void UseTextColour(Viewer& viewer);
// Chooses and applies the scheme at start-up and sets the prompt and
// highlight colours.
void StartColours(Viewer& viewer, const ColourParameter& parameter);
// The Alt-C step to the next scheme, after 18 back to 0.
void NextColourScheme(Viewer& viewer);

}  // namespace quire
