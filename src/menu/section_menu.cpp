// The section menu.
#include "menu/section_menu.h"

#include <algorithm>

namespace quire {

void PadSectionNames(Viewer& viewer) {
  ManuscriptHeader& header = viewer.manuscript->header;
  size_t width = 0;
  for (int k = 0; k < header.sectionCount; ++k) {
    std::string_view name = header.sectionNames[k].text();
    const size_t end = name.find_last_not_of(' ');
    name = end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
    header.sectionNames[k].length = static_cast<uint8_t>(name.size());
    width = std::max(width, name.size());
  }
  viewer.state.sectionNameWidth = static_cast<uint8_t>(width);
  for (int k = 0; k < header.sectionCount; ++k) {
    TextField<kNameCapacity>& name = header.sectionNames[k];
    std::fill(name.chars.begin() + name.length, name.chars.begin() + width, ' ');
    name.length = static_cast<uint8_t>(width);
  }
}

}  // namespace quire
