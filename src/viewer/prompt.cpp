// Prompt line routines.
#include "viewer/prompt.h"

namespace quire {

void CentreText(Viewer& viewer, int left, int right, int row, uint8_t attr,
                std::string_view text) {
  const int span = right - left + 1;
  const int length = static_cast<int>(text.size());
  const int start = length < span ? left + (span - length) / 2 : left;
  WriteAt(*viewer.screen, start, row, attr, text);
}

std::string NumberText(uint16_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace quire
