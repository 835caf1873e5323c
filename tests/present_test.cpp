// Presenting the grid: after every present a terminal emulator fed the bytes
// shows exactly the grid (glyphs and colours), on terminals with and without
// line insertion, scroll regions, background erase and colours; and the
// steps people repeat send few bytes.
#include <gtest/gtest.h>

#include <vterm.h>

#include <memory>
#include <string>

#include "screen/charset.h"
#include "screen/screen.h"
#include "terminal/present.h"

namespace quire {
namespace {

// An emulator of rows x 80 that bytes are fed into.
struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  Emulator(int rows, int columns) : vt(vterm_new(rows, columns)) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell At(int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
    return cell;
  }
};

int Index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// The first cell where the emulator does not show the grid as the pens say,
// as text; empty when all agree. A blank's foreground cannot be seen.
std::string Difference(Emulator& emulator, const Screen& screen, const Presenter& p) {
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell cell = screen.cells[static_cast<size_t>(row) * kColumns + column];
      const VTermScreenCell shown = emulator.At(row, column);
      const std::string expected = p.glyphs[cell.ch];
      std::string glyph;
      if (shown.chars[0] == 0) {
        glyph = " ";
      } else {
        AppendUtf8(glyph, shown.chars[0]);
      }
      const Pen pen = PenFor(cell.attr, screen.brightBackgrounds, p.colours);
      const bool blank = expected == " ";
      const bool same = glyph == expected && Index(shown.bg, false) == pen.bg &&
                        (blank || Index(shown.fg, true) == pen.fg) &&
                        static_cast<bool>(shown.attrs.reverse) == pen.reverse &&
                        (blank || static_cast<bool>(shown.attrs.bold) == pen.bold) &&
                        (blank && !pen.underline ? true : (shown.attrs.underline != 0) == pen.underline);
      if (!same) {
        return "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + ": shows '" +
               glyph + "' fg " + std::to_string(Index(shown.fg, true)) + " bg " +
               std::to_string(Index(shown.bg, false)) + ", wanted '" + expected + "' attr " +
               std::to_string(cell.attr);
      }
    }
  }
  return {};
}

// The first cell outside the grid (on a bigger terminal) that shows a
// glyph, as text; empty when there is none: nothing is drawn there.
std::string Outside(Emulator& emulator, const Screen& screen, int rows, int columns) {
  for (int row = 0; row < rows; ++row) {
    for (int column = row < screen.rows ? kColumns : 0; column < columns; ++column) {
      const VTermScreenCell shown = emulator.At(row, column);
      if (shown.chars[0] != 0 && shown.chars[0] != ' ') {
        return "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1);
      }
    }
  }
  return {};
}

TerminalStrings Xterm() {
  static const TerminalStrings strings = [] {
    TerminalStrings s;
    EXPECT_TRUE(DescribeTerminal("xterm-256color", s));
    return s;
  }();
  return strings;
}

struct TerminalKind {
  const char* name;
  int colours;
  void (*change)(TerminalStrings&);
  int extraRows = 0, extraColumns = 0;  // the terminal is bigger than the grid
};

const TerminalKind kKinds[] = {
    {"xterm, 16 colours", 16, [](TerminalStrings&) {}},
    {"scroll regions only", 16, [](TerminalStrings& s) { s.il1.clear(), s.dl1.clear(); }},
    {"no scrolling", 16, [](TerminalStrings& s) { s.il1.clear(), s.dl1.clear(), s.csr.clear(); }},
    {"no background erase", 16, [](TerminalStrings& s) { s.bce = false; }},
    {"no column moves", 16, [](TerminalStrings& s) { s.hpa.clear(), s.cuf.clear(); }},
    {"8 colours", 8, [](TerminalStrings&) {}},
    {"monochrome", 0, [](TerminalStrings&) {}},
    {"wider than the grid", 16, [](TerminalStrings&) {}, 0, 20},
    {"taller than the grid", 16, [](TerminalStrings&) {}, 5, 0},
};

Presenter MakePresenter(const TerminalKind& kind, int rows) {
  Presenter p;
  p.strings = Xterm();
  kind.change(p.strings);
  p.colours = kind.colours;
  p.terminalRows = rows + kind.extraRows;
  p.terminalColumns = kColumns + kind.extraColumns;
  p.glyphs = Utf8Glyphs();
  return p;
}

// A page like the viewer's: bars in one colour, text rows in another.
void DrawReaderPage(Screen& screen, int top) {
  const int rows = screen.rows;
  FillArea(screen, 1, 1, kColumns, 1, 0, 7, ' ');
  WriteAt(screen, 2, 1, 0x70, "Title of the text");
  for (int row = 2; row < rows; ++row) {
    FillArea(screen, 1, row, kColumns, row, 7, 1, ' ');
    const int line = top + row - 2;
    if (line % 7 != 3) WriteAt(screen, 1 + line % 5, row, 0x17, "Line " + std::to_string(line) + " of the text \x18\xB3\xC4");
  }
  FillArea(screen, 1, rows, kColumns, rows, 0, 7, ' ');
  WriteAt(screen, 2, rows, 0x70, "L: " + std::to_string(top + rows - 3));
}

// The steps of a reading session; after each, what the terminal must show.
struct Step {
  const char* name;
  void (*draw)(Screen&);
};

int topLine = 1;

const Step kSteps[] = {
    {"first page", [](Screen& s) { topLine = 1, DrawReaderPage(s, topLine); }},
    {"line down", [](Screen& s) { DrawReaderPage(s, ++topLine); }},
    {"line down again", [](Screen& s) { DrawReaderPage(s, ++topLine); }},
    {"line up", [](Screen& s) { DrawReaderPage(s, --topLine); }},
    {"page down", [](Screen& s) { topLine += s.rows - 3, DrawReaderPage(s, topLine); }},
    {"a box over the page", [](Screen& s) { FillArea(s, 20, 5, 60, 12, 15, 4, '\xB1'); }},
    {"page again", [](Screen& s) { DrawReaderPage(s, topLine); }},
    {"bright backgrounds", [](Screen& s) { s.brightBackgrounds = true, FillArea(s, 1, 3, 80, 4, 14, 9, 'x'); }},
    {"cursor shown", [](Screen& s) { ShowCursor(s), MoveCursor(s, 15, s.rows); }},
    {"cursor hidden, line down", [](Screen& s) { HideCursor(s), DrawReaderPage(s, ++topLine); }},
    {"every attribute", [](Screen& s) {
       for (int i = 0; i < 256; ++i) WriteAt(s, 1 + i % 80, 2 + i / 80, static_cast<uint8_t>(i), "A");
     }},
};

TEST(PresentGrid, TheTerminalShowsTheGridAfterEveryStep) {
  for (const TerminalKind& kind : kKinds) {
    for (int rows : {25, 50}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(rows) + " rows");
      Presenter presenter = MakePresenter(kind, rows);
      Emulator emulator(rows + kind.extraRows, kColumns + kind.extraColumns);
      Screen screen;
      StartScreen(screen, rows, kind.colours > 0, kind.colours >= 16);
      for (const Step& step : kSteps) {
        step.draw(screen);
        std::string out;
        PresentGrid(presenter, screen, out);
        emulator.Feed(out);
        EXPECT_EQ(Difference(emulator, screen, presenter), "") << step.name;
        EXPECT_EQ(Outside(emulator, screen, presenter.terminalRows, presenter.terminalColumns), "") << step.name;
        std::string again;
        PresentGrid(presenter, screen, again);
        EXPECT_EQ(again, "") << step.name << ": an unchanged grid sends nothing";
      }
      // What a repaint (after a suspension) sends shows the grid on a garbled screen.
      emulator.Feed("\x1b[2J\x1b[3;3Hgarbage");
      ForgetShown(presenter);
      std::string out;
      PresentGrid(presenter, screen, out);
      emulator.Feed(out);
      EXPECT_EQ(Difference(emulator, screen, presenter), "") << "repaint";
    }
  }
}

// The bytes of the glyphs of one text row, up to its last non-blank.
size_t RowGlyphBytes(const Presenter& p, const Screen& screen, int row) {
  size_t bytes = 0, upTo = 0;
  for (int column = 0; column < kColumns; ++column) {
    const Cell cell = screen.cells[static_cast<size_t>(row - 1) * kColumns + column];
    bytes += p.glyphs[cell.ch].size();
    if (p.glyphs[cell.ch] != " ") upTo = bytes;
  }
  return upTo;
}

TEST(PresentGrid, ALineStepSendsTheScrollTheNewLineAndTheChangedFigure) {
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    Presenter presenter = MakePresenter(kKinds[0], rows);
    Screen screen;
    StartScreen(screen, rows, true, true);
    HideCursor(screen);
    DrawReaderPage(screen, 1);
    std::string out;
    PresentGrid(presenter, screen, out);
    out.clear();
    DrawReaderPage(screen, 2);
    PresentGrid(presenter, screen, out);
    // Scrolling costs two cursor moves with a line deleted and one inserted;
    // the status figure a move, a pen and its digits; the new line a pen.
    const size_t newLine = RowGlyphBytes(presenter, screen, rows - 1);
    EXPECT_LE(out.size(), newLine + 48) << testing::PrintToString(out);
    EXPECT_NE(out.find("\x1b[M"), std::string::npos) << "no line deleted: " << testing::PrintToString(out);
  }
}

TEST(PresentGrid, AChangedFigureSendsOnlyItself) {
  Presenter presenter = MakePresenter(kKinds[0], 25);
  Screen screen;
  StartScreen(screen, 25, true, true);
  HideCursor(screen);
  DrawReaderPage(screen, 1);
  std::string out;
  PresentGrid(presenter, screen, out);
  out.clear();
  WriteAt(screen, 6, 25, 0x70, "9");
  PresentGrid(presenter, screen, out);
  EXPECT_EQ(out, "\x1b[6G9") << "the cursor is on the row and the pen is the bar's already";
}

TEST(PresentGrid, PensJoinIntoOneSequence) {
  Presenter presenter = MakePresenter(kKinds[0], 25);
  Screen screen;
  StartScreen(screen, 25, true, true);
  HideCursor(screen);
  std::string out;
  PresentGrid(presenter, screen, out);
  out.clear();
  WriteAt(screen, 1, 1, 0x4E, "A");
  PresentGrid(presenter, screen, out);
  EXPECT_EQ(out, "\x1b[93;41mA");
}

}  // namespace
}  // namespace quire
