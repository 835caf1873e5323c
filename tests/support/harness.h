// A viewer on the headless backend: a manuscript, a screen of some rows and
// a key script. Tests drive it and read the grid back.
#pragma once

#include <string>

#include "support/fixture.h"
#include "terminal/headless.h"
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
  }
  Harness(const Harness&) = delete;

  std::string Row(int row) const { return RowText(screen, row); }
  uint8_t Attr(int column, int row) const { return CellAt(screen, column, row)->attr; }
  char Char(int column, int row) const { return static_cast<char>(CellAt(screen, column, row)->ch); }
};

}  // namespace quire
