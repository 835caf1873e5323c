// The menu library's entries in the command table.
#include "menu/commands.h"

#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "viewer/loading.h"
#include "viewer/viewer.h"

namespace quire {

namespace {

// The menu of a text whose sections are still to come opens once they
// have come: it waits for the end as the last page does (Esc stops the
// wait, and the menu then stays shut).
void OpenSectionMenu(Viewer& v) {
  if (SectionsComing(v)) AwaitWholeText(v);
  if (SectionCount(*v.manuscript) > 1) SectionMenu(v);
}

bool SectionsOrComing(const Viewer& v) { return SectionCount(*v.manuscript) > 0 || SectionsComing(v); }

}  // namespace

std::vector<Command> MenuCommands() {
  return {
      // The hint shows for a single section too, though M opens the menu
      // only for two or more.
      {.name = "section menu",
       .keys = {{{false, 'M'}}},
       .boxKeys = "M",
       .boxEffect = "section menu",
       .allowed = [](const Viewer& v) { return SectionCount(*v.manuscript) > 1 || SectionsComing(v); },
       .act = OpenSectionMenu,
       .hint = {HintSlot::top, 2, "<M>enu", SectionsOrComing},
       .prepare = PadSectionNames,
       .readsSections = true,
       .opensFirst = true,
       .jumps = true},
      {.name = "info box",
       .keys = {{{false, 'I'}}},
       .boxKeys = "I",
       .boxEffect = "info box",
       .act = ShowInfoBox,
       .hint = {HintSlot::top, 1, "<I>nfo"}},
  };
}

}  // namespace quire
