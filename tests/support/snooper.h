// Looks at the screen each time the program waits for a key: the grid and
// the cursor as the reader would see them then. Sits between the screen and
// its device.
#pragma once

#include <string>
#include <vector>

#include "screen/screen.h"

namespace quire {

struct KeyWait {
  std::vector<Cell> cells;
  int cursorColumn = 0;
  int cursorRow = 0;
  bool cursorShown = false;
  const Cell& At(int column, int row) const { return cells[(row - 1) * kColumns + column - 1]; }
  // The code page 437 code of a cell's character.
  int Code(int column, int row) const { return CellCode(At(column, row).ch); }
  // The characters (code page 437 codes) of length columns of a row from
  // column on (fewer where the row ends first).
  std::string Text(int column, int row, size_t length) const {
    std::string text;
    for (int c = column; c <= kColumns && static_cast<size_t>(c - column) < length; ++c) {
      text += static_cast<char>(CellCode(At(c, row).ch));
    }
    return text;
  }
  // The characters of a whole row.
  std::string Row(int row) const { return Text(1, row, kColumns); }
};

struct Snooper {
  Device inner;
  std::vector<KeyWait> waits;
};

inline Key SnoopKey(void* context, const Screen& screen) {
  Snooper& s = *static_cast<Snooper*>(context);
  s.waits.push_back(KeyWait{GridCells(screen), screen.cursorColumn, screen.cursorRow,
                            CursorVisible(screen)});
  return s.inner.readKey(s.inner.context, screen);
}

inline Device& Inner(void* context) { return static_cast<Snooper*>(context)->inner; }

// From now on every key read of screen is recorded in snooper; the rest goes
// through to the device as before.
inline void Snoop(Screen& screen, Snooper& snooper) {
  snooper.inner = screen.device;
  Device& d = screen.device;
  d.context = &snooper;
  d.readKey = SnoopKey;
  d.present = [](void* c, const Screen& s) { Inner(c).present(Inner(c).context, s); };
  d.keyWaiting = [](void* c, const Screen& s) { return Inner(c).keyWaiting(Inner(c).context, s); };
  d.bell = [](void* c) { Inner(c).bell(Inner(c).context); };
  d.pause = [](void* c, const Screen& s, int ms) { return Inner(c).pause(Inner(c).context, s, ms); };
  d.takeResize = [](void* c, int& rows) {
    return Inner(c).takeResize != nullptr && Inner(c).takeResize(Inner(c).context, rows);
  };
}

}  // namespace quire
