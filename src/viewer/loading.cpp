// Taking more of a growing text and waiting for its end. The lines come
// only here, from the key loop and from commands that wait before they
// read, so no line changes while a command reads it.
#include "viewer/loading.h"

#include <string>
#include <utility>

#include "manuscript/unicode.h"
#include "message/message.h"
#include "screen/keyboard.h"
#include "viewer/bars.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

std::string LoadingNotice(LineNumber lines) {
  return Cat(" Loading: ", Grouped(lines), " lines (Esc stops) ");
}

// Sections that came (with the end, or those found before a cut): the
// menu's names are set up for them, the section of a kept place is given
// back, and the bars name the section shown.
void TakeSections(Viewer& viewer, int sectionsBefore) {
  const int sections = SectionCount(*viewer.manuscript);
  if (sections == sectionsBefore) return;
  const uint32_t kept = std::exchange(viewer.places.sectionToCome, 0);
  viewer.state.currentSection = static_cast<uint8_t>(kept >= 1 && kept <= static_cast<uint32_t>(sections) ? kept : 1);
  PrepareSectionCommands(viewer);
  ShowBars(viewer);
}

}  // namespace

void TakeMoreText(Viewer& viewer) {
  if (!MoreComing(viewer)) return;
  const LineNumber before = TotalLines(*viewer.manuscript);
  const int sectionsBefore = SectionCount(*viewer.manuscript);
  TakeArrivals(*viewer.growing, *viewer.manuscript);
  const LineNumber pageLast = viewer.state.topLine + viewer.state.screenRows - 3;
  if (TotalLines(*viewer.manuscript) != before && before < pageLast) DrawPage(viewer);
  TakeSections(viewer, sectionsBefore);
  ShowPosition(viewer);
}

void AwaitWholeText(Viewer& viewer) { AwaitLines(viewer, kMaxUnicodeLines); }

void AwaitLines(Viewer& viewer, LineNumber lines) {
  if (!MoreComing(viewer) || TotalLines(*viewer.manuscript) >= lines) return;
  Screen& screen = *viewer.screen;
  std::string notice = LoadingNotice(TotalLines(*viewer.manuscript));
  HeldPrompt held{&viewer, notice, viewer.state.promptColour};
  HoldPrompt(held);
  while (MoreComing(viewer) && TotalLines(*viewer.manuscript) < lines) {
    ClearPromptLine(viewer);
    notice = LoadingNotice(TotalLines(*viewer.manuscript));
    held.text = notice;
    WriteAt(screen, 1, viewer.state.screenRows, viewer.state.promptColour, notice);
    // Keys typed ahead wait for the end of the wait; Esc cuts it short.
    if (AwaitEscOrInput(screen, viewer.growing->fd)) {
      const int sectionsBefore = SectionCount(*viewer.manuscript);
      StopGrowing(*viewer.growing, *viewer.manuscript);
      TakeSections(viewer, sectionsBefore);
    } else {
      TakeMoreText(viewer);
    }
  }
  ReleasePrompt(held);
  ShowBars(viewer);
}

}  // namespace quire
