// Colour schemes: the table, the command-line choice and the step.
#include "viewer/colours.h"

namespace quire {

static constexpr ColourScheme kSchemes[kLastScheme + 1] = {
    {0x07, 0x0E, 0x70},  // 0  light grey, yellow, black on light grey
    {0x07, 0x0C, 0x80},  // 1
    {0x07, 0x0C, 0x40},  // 2
    {0x07, 0x0E, 0x80},  // 3
    {0x07, 0x0F, 0x1E},  // 4  bars yellow on blue
    {0x0F, 0x0E, 0x4F},  // 5
    {0x02, 0x03, 0x80},  // 6
    {0x0E, 0x0F, 0x1F},  // 7  bars white on blue
    {0x03, 0x0F, 0x90},  // 8
    {0x03, 0x0F, 0x30},  // 9
    {0x1F, 0x1E, 0x90},  // 10
    {0x1F, 0x1E, 0x70},  // 11
    {0x1F, 0x1E, 0x30},  // 12
    {0x1E, 0x1F, 0x70},  // 13
    {0x1A, 0x1F, 0x90},  // 14
    {0x9F, 0x9E, 0x70},  // 15 text on light blue: needs bright backgrounds
    {0x5E, 0x5F, 0x40},  // 16
    {0x8F, 0x8E, 0x70},  // 17
    {0x6E, 0x6F, 0x40},  // 18
};

const ColourScheme& SchemeRow(int n) {
  return kSchemes[n < 0 || n > kLastScheme ? kLastScheme : n];
}

// A whole number from text: decimal after an optional sign, or '$' and
// hexadecimal digits. False when the text is anything else.
static bool ReadWholeNumber(std::string_view text, long& value) {
  size_t i = 0;
  int base = 10;
  bool negative = false;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    i = 1;
  } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
  }
  if (negative) value = -value;
  return true;
}

ColourParameter ReadColourParameter(std::span<const std::string_view> parameters) {
  ColourParameter parameter;
  if (parameters.size() != 1) return parameter;
  long value = 0;
  if (ReadWholeNumber(parameters[0].substr(0, 6), value) && value >= 0 && value <= kLastScheme) {
    parameter.given = true;
    parameter.scheme = static_cast<uint8_t>(value);
  } else {
    parameter.refused = true;
  }
  return parameter;
}

void ApplyColourScheme(Viewer& viewer, uint8_t n) {
  const ColourScheme& row = SchemeRow(n);
  viewer.state.textColour = row.textColour;
  viewer.state.styleColour = row.styleColour;
  viewer.state.barColour = row.barColour;
}

// Schemes 4 and 7 have blue bars, so their prompts stand on black.
void SetPromptColour(Viewer& viewer) {
  const uint8_t scheme = viewer.state.currentScheme;
  viewer.state.promptColour = (scheme == 4 || scheme == 7) ? 0x0F : 0x1F;
}

void UseTextColour(Viewer& viewer) { viewer.screen->consoleColour = viewer.state.textColour; }

void StartColours(Viewer& viewer, const ColourParameter& parameter) {
  ViewState& state = viewer.state;
  const bool colour = IsColourDisplay(*viewer.screen);
  state.currentScheme = viewer.manuscript->header.schemeNumber;
  ApplyColourScheme(viewer, colour ? state.currentScheme : 0);
  if (parameter.given) ApplyColourScheme(viewer, parameter.scheme);
  if (colour) {
    state.foundColour = 0x30;
    SetPromptColour(viewer);
  } else {
    state.foundColour = 0x70;
    state.promptColour = 0x0F;
  }
}

void NextColourScheme(Viewer& viewer) {
  ViewState& state = viewer.state;
  state.currentScheme = state.currentScheme >= kLastScheme ? 0 : state.currentScheme + 1;
  ApplyColourScheme(viewer, state.currentScheme);
  SetPromptColour(viewer);
}

}  // namespace quire
