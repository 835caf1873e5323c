// The search's entries in the command table.
#include "search/commands.h"

#include "search/search.h"
#include "viewer/viewer.h"

namespace quire {

std::vector<Command> SearchCommands() {
  return {
      {.name = "find",
       .keys = {{{false, 'F'}, {false, '/'}}},
       .boxKeys = "F, /",
       .boxEffect = "find a text",
       .act = [](Viewer& v) { SearchManuscript(v, false); },
       .hint = {HintSlot::keys, 4, "<F>ind, "},
       .jumps = true},
      // Before any search there is nothing to repeat: the key does nothing.
      {.name = "repeat the search",
       .keys = {{{false, 'R'}, {false, 'N'}}},
       .boxKeys = "R, N",
       .boxEffect = "repeat the search",
       .act = [](Viewer& v) { if (!v.state.searchText.empty()) SearchManuscript(v, true); },
       .hint = {HintSlot::keys, 5, "<R>epeat, "},
       .jumps = true},
  };
}

}  // namespace quire
