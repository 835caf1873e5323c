// The jump stack. The place to go back to is checked against the page as it
// is now: a window made taller since may have moved the last page's top.
#include "viewer/jumps.h"

#include <algorithm>

#include "viewer/page.h"

namespace quire {

PagePlace PlaceOf(const Viewer& viewer) {
  return PagePlace{viewer.state.topLine, viewer.state.columnOffset};
}

void NoteJump(Viewer& viewer, const PagePlace& before) {
  if (PlaceOf(viewer) == before) return;
  JumpStack& jumps = viewer.jumps;
  if (jumps.count == kMaxJumps) {
    std::copy(jumps.places + 1, jumps.places + kMaxJumps, jumps.places);
    --jumps.count;
  }
  jumps.places[jumps.count++] = before;
}

void GoBack(Viewer& viewer) {
  JumpStack& jumps = viewer.jumps;
  if (jumps.count == 0) return;
  const PagePlace back = jumps.places[--jumps.count];
  viewer.state.topLine = static_cast<LineNumber>(std::clamp<int64_t>(back.topLine, 1, LastPageTop(viewer)));
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  viewer.state.columnOffset = unicode ? back.columnOffset : std::min<uint16_t>(back.columnOffset, kMaxColumnOffset);
  DrawPage(viewer);
}

}  // namespace quire
