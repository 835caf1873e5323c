// The menu library's entries in the command table.
#include "menu/commands.h"

#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "viewer/viewer.h"

namespace quire {

std::vector<Command> MenuCommands() {
  return {
      // The hint shows for a single section too, though M opens the menu
      // only for two or more.
      {.name = "section menu",
       .keys = {{{false, 'M'}}},
       .boxKeys = "M",
       .boxEffect = "section menu",
       .allowed = [](const Viewer& v) { return SectionCount(*v.manuscript) > 1; },
       .act = SectionMenu,
       .hint = {HintSlot::top, 2, "<M>enu", [](const Viewer& v) { return SectionCount(*v.manuscript) > 0; }},
       .prepare = PadSectionNames,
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
