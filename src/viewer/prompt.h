// The prompt line: the bottom row, shared by the status line and every
// question, text prompt and message, and the small routines that write it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/viewer.h"

namespace quire {

// Writes text on row in attr, centred between columns left and right; an odd
// spare column falls to the right; a text as wide as the span or wider
// starts at left. The cursor does not move.
void CentreText(Viewer& viewer, int left, int right, int row, uint8_t attr,
                std::string_view text);
// The decimal digits of value padded on the left with spaces to width; never cut.
std::string NumberText(uint16_t value, int width);

}  // namespace quire
