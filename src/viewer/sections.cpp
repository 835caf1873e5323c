// Which section holds a line, computed in one place for all its users.
#include "viewer/sections.h"

namespace quire {

namespace {

// The section starts: a classic manuscript's header holds them (their count
// may differ from the names'); a Unicode one has one per section, beyond
// the lines a header can count too.
int StartCount(const Manuscript& m) {
  return m.kind == ManuscriptKind::Unicode ? SectionCount(m) : m.header.sectionStartCount;
}

LineNumber Start(const Manuscript& m, int section) {
  return m.kind == ManuscriptKind::Unicode ? SectionStart(m, section) : m.header.sectionStarts[section - 1];
}

}  // namespace

int SectionHolding(const Manuscript& manuscript, LineNumber line) {
  const int count = StartCount(manuscript);
  if (count == 0) return 0;
  int section = 1;
  while (section < count && Start(manuscript, section + 1) <= line) ++section;
  return section;
}

LineNumber SectionFirstLine(const Viewer& viewer) {
  const Manuscript& m = *viewer.manuscript;
  const int section = SectionHolding(m, viewer.state.topLine);
  return section == 0 ? 1 : Start(m, section);
}

LineNumber SectionLastLine(const Viewer& viewer) {
  const Manuscript& m = *viewer.manuscript;
  const int section = SectionHolding(m, viewer.state.topLine);
  if (section == 0 || section == StartCount(m)) return TotalLines(m);
  return Start(m, section + 1) - 1;
}

}  // namespace quire
