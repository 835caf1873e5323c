// A viewer on the headless backend: a manuscript, a screen of some rows and
// a key script. Tests drive it and read the grid back. Its command table
// holds the viewer's own commands; a test adds those of the libraries it
// links, or takes the program's whole table (support/commands.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"
#include "terminal/headless.h"
#include "viewer/keyloop.h"
#include "viewer/movements.h"
#include "viewer/viewer.h"

namespace quire {

struct Harness {
  Screen screen;
  Headless headless;
  Manuscript manuscript;
  Viewer viewer;

  explicit Harness(Manuscript m, int rows = 25, bool colour = true) : manuscript(std::move(m)) {
    StartHeadless(screen, headless, rows, colour);
    viewer.screen = &screen;
    viewer.manuscript = &manuscript;
    viewer.state.screenRows = screen.rows;
    viewer.commands = JoinCommands({MovementCommands(), SessionCommands()});
  }
  // Adds a library's entries to the table, before the viewer's session
  // commands as the program has them.
  void AddCommands(const std::vector<Command>& table) {
    const auto session = viewer.commands.end() - static_cast<std::ptrdiff_t>(SessionCommands().size());
    viewer.commands.insert(session, table.begin(), table.end());
  }
  Harness(const Harness&) = delete;

  // Runs the key loop over keys and a final q, which it must reach.
  void Run(const std::vector<Key>& keys) {
    for (const Key& k : keys) PushKey(headless, k);
    PushKey(headless, Key{'q', false});
    KeyLoop(viewer);
    EXPECT_TRUE(headless.keys.empty()) << "the loop left before its last key";
  }

  std::string Row(int row) const { return RowText(screen, row); }
  uint8_t Attr(int column, int row) const { return CellAt(screen, column, row)->attr; }
  // The code page 437 code of the cell's character.
  char Char(int column, int row) const { return static_cast<char>(CellCode(CellAt(screen, column, row)->ch)); }
};

}  // namespace quire
