// Which section holds a line, computed in one place for all its users.
#include "viewer/sections.h"

namespace quire {

int SectionHolding(const ManuscriptHeader& header, uint16_t line) {
  const int count = header.sectionStartCount;
  if (count == 0) return 0;
  int section = 1;
  while (section < count && header.sectionStarts[section] <= line) ++section;
  return section;
}

uint16_t SectionFirstLine(const Viewer& viewer) {
  const ManuscriptHeader& h = viewer.manuscript->header;
  const int section = SectionHolding(h, viewer.state.topLine);
  return section == 0 ? 1 : h.sectionStarts[section - 1];
}

uint16_t SectionLastLine(const Viewer& viewer) {
  const ManuscriptHeader& h = viewer.manuscript->header;
  const int section = SectionHolding(h, viewer.state.topLine);
  if (section == 0 || section == h.sectionStartCount) return h.lineCount;
  return static_cast<uint16_t>(h.sectionStarts[section] - 1);
}

}  // namespace quire
