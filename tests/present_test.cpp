// Presenting the grid: after every present a terminal emulator fed the bytes
// shows exactly the grid (glyphs and colours), on terminals with and without
// line insertion, scroll regions, background erase and colours; and the
// steps people repeat send few bytes.
#include <gtest/gtest.h>

#include <vterm.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
      const Cell cell = RowCells(screen, row + 1)[column];
      const VTermScreenCell shown = emulator.At(row, column);
      const std::string expected = CellBytes(p, cell);
      std::string glyph;
      if (shown.chars[0] == 0) {
        glyph = " ";
      } else if (shown.chars[0] != static_cast<uint32_t>(-1)) {  // -1: the right half of a wide character
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && shown.chars[i] != 0; ++i) AppendUtf8(glyph, shown.chars[i]);
      }
      const Pen pen = PenFor(cell.attr, screen.brightBackgrounds, p.colours);
      const bool blank = expected == " ";
      // The right half of a wide character has its colours from the left.
      const bool padding = cell.width == 0 && glyph.empty();
      const bool same = padding || (glyph == expected && Index(shown.bg, false) == pen.bg &&
                                    (blank || Index(shown.fg, true) == pen.fg) &&
                                    static_cast<bool>(shown.attrs.reverse) == pen.reverse &&
                                    (blank || static_cast<bool>(shown.attrs.bold) == pen.bold) &&
                                    (blank && !pen.underline ? true : (shown.attrs.underline != 0) == pen.underline));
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
    {"no line erase", 16, [](TerminalStrings& s) { s.el.clear(); }},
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
    // Unicode pages: wide characters (one at the last columns), marks, a
    // control character stored raw, then writes over their halves.
    {"a Unicode page", [](Screen& s) {
       for (int row = 2; row < s.rows; ++row) {
         FillArea(s, 1, row, kColumns, row, 7, 1, ' ');
         WriteUtf8At(s, 1 + row % 3, row, 0x17, "漢字 e\u0301 Ж ~ " + std::to_string(row) + " 中文中文中文");
       }
       WriteUtf8At(s, 79, 5, 0x1E, "字");
       WriteCharAt(s, 40, 6, 0x1E, U'\x1b');
       WriteCharAt(s, 41, 6, 0x1E, U'\u009b');
     }},
    {"narrow over halves", [](Screen& s) {
       WriteAt(s, 3, 3, 0x70, "x");
       WriteAt(s, 80, 5, 0x70, "y");
       WriteUtf8At(s, 5, 7, 0x4F, "a中");
     }},
    {"wide over narrow, a line down", [](Screen& s) {
       ScrollBand(s, 2, s.rows - 1, true);
       WriteUtf8At(s, 10, s.rows - 1, 0x17, "新しい行 " + std::to_string(s.rows));
       WriteUtf8At(s, 2, 1, 0x70, "題名");
     }},
    {"the cursor over a wide character", [](Screen& s) { ShowCursor(s), MoveCursor(s, 5, 4); }},
    {"one cell after the cursor", [](Screen& s) { HideCursor(s), WriteUtf8At(s, 8, 4, 0x17, "q"); }},
    // Blanks that look alike without being the same cells, a line step over
    // them, and cells that only seem blank (a mark on a space) or are sent
    // as blanks (control characters) at a row's end.
    {"blanks in another foreground", [](Screen& s) { DrawReaderPage(s, topLine), ColourArea(s, 1, 3, kColumns, 6, 15, 1); }},
    {"a line down over them", [](Screen& s) { DrawReaderPage(s, ++topLine); }},
    {"a mark on a blank, controls at a row's end", [](Screen& s) {
       AddMark(s, 30, 4, U'\u0301');
       WriteCharAt(s, 79, 7, 0x17, U'\x07');
       WriteCharAt(s, 80, 7, 0x17, U'\x1b');
     }},
    {"a page down from there", [](Screen& s) { topLine += s.rows - 3, DrawReaderPage(s, topLine); }},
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
    const Cell cell = RowCells(screen, row)[column];
    bytes += CellBytes(p, cell).size();
    if (CellBytes(p, cell) != " ") upTo = bytes;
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


// Real texts paged through as the reader shows them (bars, text rows in the
// text colour): after every step the terminal shows the grid, and a page
// step never sends more than a repaint of the same grid would: the choice
// among drawing over, scrolling and clearing the band is weighed by
// counting cells, and counting must never lead it past a repaint.
std::vector<std::string> TextLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void DrawTextPage(Screen& screen, const std::vector<std::string>& lines, int top) {
  FillArea(screen, 1, 1, kColumns, 1, 0, 7, ' ');
  WriteAt(screen, 2, 1, 0x70, "Title of the text");
  for (int row = 2; row < screen.rows; ++row) {
    FillArea(screen, 1, row, kColumns, row, 7, 1, ' ');
    const size_t line = static_cast<size_t>(top + row - 2);
    if (line < lines.size()) WriteUtf8At(screen, 1, row, 0x17, lines[line].substr(0, kColumns));
  }
  FillArea(screen, 1, screen.rows, kColumns, screen.rows, 0, 7, ' ');
  WriteAt(screen, 2, screen.rows, 0x70, "L: " + std::to_string(top + screen.rows - 3));
}

TEST(PresentGrid, PageStepsOnRealTextsSendNoMoreThanARepaint) {
  const struct {
    const char* path;
    const char* what;
  } texts[] = {
      {"/usr/share/common-licenses/GPL-3", "a licence"},
      {"/usr/share/common-licenses/Apache-2.0", "another, indented"},
      {QUIRE_SOURCE_DIR "/guide/guide.txt", "the guide"},
  };
  for (const auto& text : texts) {
    const std::vector<std::string> lines = TextLines(text.path);
    if (lines.empty()) continue;  // a licence missing from this system
    for (int rows : {25, 50}) {
      SCOPED_TRACE(std::string(text.what) + ", " + std::to_string(rows) + " rows");
      Presenter presenter = MakePresenter(kKinds[0], rows);
      Emulator emulator(rows, kColumns);
      Screen screen;
      StartScreen(screen, rows, true, true);
      HideCursor(screen);
      const int page = rows - 3;
      // Down page by page to the end, then up again, with line steps between.
      std::vector<int> tops;
      for (int top = 0; top < static_cast<int>(lines.size()); top += page) tops.push_back(top);
      for (int i = static_cast<int>(tops.size()) - 1; i >= 0; --i) tops.push_back(tops[static_cast<size_t>(i)] + 1);
      bool first = true;
      for (const int top : tops) {
        DrawTextPage(screen, lines, top);
        Presenter repainting = presenter;
        ForgetShown(repainting);
        std::string repaint;
        PresentGrid(repainting, screen, repaint);
        std::string out;
        PresentGrid(presenter, screen, out);
        emulator.Feed(out);
        ASSERT_EQ(Difference(emulator, screen, presenter), "") << "top " << top;
        if (!first) {
          EXPECT_LE(out.size(), repaint.size()) << "top " << top;
        }
        first = false;
      }
    }
  }
}

// A reading session on a real text as the reader's keys make it: line and
// page steps both ways, the end and the start, sideways steps, a style
// colour, a box over the page and the cursor at a prompt, in a fixed
// random order. After every present the terminal shows the grid, and the
// bytes are those a presenter sends that works out every row's hash
// afresh: the hashes kept between presents never lead it another way.
TEST(PresentGrid, AnyRunOfStepsOnRealTextsShowsTheGrid) {
  const std::vector<std::string> lines = TextLines("/usr/share/common-licenses/GPL-3");
  const std::vector<std::string> guide = TextLines(QUIRE_SOURCE_DIR "/guide/guide.txt");
  for (const TerminalKind& kind : kKinds) {
    for (int rows : {25, 50}) {
      const std::vector<std::string>& text = rows == 25 || lines.empty() ? guide : lines;
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(rows) + " rows");
      Presenter presenter = MakePresenter(kind, rows);
      Emulator emulator(rows + kind.extraRows, kColumns + kind.extraColumns);
      Screen screen;
      StartScreen(screen, rows, kind.colours > 0, kind.colours >= 16);
      HideCursor(screen);
      std::mt19937 random(static_cast<unsigned>(rows));
      const int page = rows - 3, last = std::max(0, static_cast<int>(text.size()) - page);
      int top = 0, offset = 0;
      uint8_t attr = 0x17;
      for (int step = 0; step < 150; ++step) {
        const int choice = static_cast<int>(random() % 13);
        if (choice < 3) top += 1;
        else if (choice < 5) top -= 1;
        else if (choice < 7) top += page;
        else if (choice < 8) top -= page;
        else if (choice < 9) top = last;
        else if (choice < 10) top = 0;
        else if (choice < 11) offset = (offset + 8) % 24;
        else attr = attr == 0x17 ? 0x1E : 0x17;
        top = std::clamp(top, 0, last);
        std::vector<std::string> shifted;
        for (int row = 0; row < page && top + row < static_cast<int>(text.size()); ++row) {
          const std::string& line = text[static_cast<size_t>(top + row)];
          shifted.push_back(line.size() > static_cast<size_t>(offset) ? line.substr(static_cast<size_t>(offset)) : "");
        }
        DrawTextPage(screen, shifted, 0);
        if (attr != 0x17) ColourArea(screen, 1, 2, kColumns, rows - 1, 14, 1);
        if (step % 17 == 5) FillArea(screen, 20, 5, 60, 12, 15, 4, '\xB1');
        if (step % 23 == 7) ShowCursor(screen), MoveCursor(screen, 15, rows);
        if (step % 23 == 9) HideCursor(screen);
        Presenter afresh = presenter;
        std::fill(afresh.shownHashed.begin(), afresh.shownHashed.end(), 0);
        std::string out, expected;
        PresentGrid(presenter, screen, out);
        PresentGrid(afresh, screen, expected);
        emulator.Feed(out);
        ASSERT_EQ(Difference(emulator, screen, presenter), "") << "step " << step;
        ASSERT_EQ(out, expected) << "step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// What a cell is sent as, in UTF-8 and in a Latin-1 locale: a character the
// set lacks as its stand-in (a wide one with a blank, to keep its two
// columns), controls as blanks, marks in UTF-8 only, padding as nothing.
// One text row as DrawTextPage draws it.
void DrawTextRow(Screen& screen, const std::vector<std::string>& lines, int top, int row) {
  FillArea(screen, 1, row, kColumns, row, 7, 1, ' ');
  const size_t line = static_cast<size_t>(top + row - 2);
  if (line < lines.size()) WriteUtf8At(screen, 1, row, 0x17, lines[line].substr(0, kColumns));
}

// Line steps as the reader makes them: the text rows scrolled in the grid,
// then the new line and the status line drawn (one step or several before
// a present, as keys typed ahead give), between page steps, a box over the
// page, a colour, a repaint and blank stretches. The rows' stamps spare the
// presenter comparing the rows that moved or stayed; they must never lead
// it another way: after every present the terminal shows the grid, and the
// bytes are those of a presenter that compares every row (its stamps and
// kept hashes forgotten).
TEST(PresentGrid, ScrolledLineStepsSendWhatComparingEveryRowSends) {
  std::vector<std::string> lines = TextLines(QUIRE_SOURCE_DIR "/guide/guide.txt");
  for (int i = 0; i < 30; ++i) lines.insert(lines.begin() + 40, "");  // rows that all look alike
  for (const TerminalKind& kind : kKinds) {
    for (int rows : {25, 50}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(rows) + " rows");
      Presenter presenter = MakePresenter(kind, rows);
      Emulator emulator(rows + kind.extraRows, kColumns + kind.extraColumns);
      Screen screen;
      StartScreen(screen, rows, kind.colours > 0, kind.colours >= 16);
      HideCursor(screen);
      std::mt19937 random(static_cast<unsigned>(rows) + 3);
      int top = 0;
      DrawTextPage(screen, lines, top);
      for (int step = 0; step < 160; ++step) {
        const int choice = static_cast<int>(random() % 12);
        const int last = std::max(0, static_cast<int>(lines.size()) - (screen.rows - 3));
        if (choice < 8) {
          // Down (or up) by one to three lines, each scrolled on its own.
          const bool down = choice < 5;
          for (int n = 1 + choice % 3; n > 0 && (down ? top < last : top > 0); --n) {
            top += down ? 1 : -1;
            ScrollBand(screen, 2, screen.rows - 1, down);
            DrawTextRow(screen, lines, top, down ? screen.rows - 1 : 2);
          }
          FillArea(screen, 1, screen.rows, kColumns, screen.rows, 0, 7, ' ');
          WriteAt(screen, 2, screen.rows, 0x70, "L: " + std::to_string(top + screen.rows - 3));
          WriteAt(screen, 2, 1, 0x70, "Title of the text");
        } else if (choice == 8) {
          top = std::min(top + screen.rows - 3, last);
          DrawTextPage(screen, lines, top);
        } else if (choice == 9) {
          FillArea(screen, 20, 5, 60, 12, 15, 4, '\xB1');
        } else if (choice == 10) {
          ColourArea(screen, 1, 3, kColumns, 6, 15, 1);
        } else {
          top = 0;
          DrawTextPage(screen, lines, top);
        }
        if (step == 100) {
          // A repaint, as after a suspension, on a garbled screen.
          emulator.Feed("\x1b[2J\x1b[3;3Hgarbage");
          ForgetShown(presenter);
        }
        Presenter comparing = presenter;
        std::fill(comparing.shownHashed.begin(), comparing.shownHashed.end(), 0);
        std::fill(comparing.shownStamps.begin(), comparing.shownStamps.end(), 0);
        std::string out, expected;
        PresentGrid(presenter, screen, out);
        PresentGrid(comparing, screen, expected);
        emulator.Feed(out);
        ASSERT_EQ(Difference(emulator, screen, presenter), "") << "step " << step;
        ASSERT_EQ(out, expected) << "step " << step;
      }
    }
  }
}

TEST(CellBytes, InUtf8AndInALocaleThatLacksCharacters) {
  Presenter utf8;
  Presenter latin1;
  latin1.inLocale = [](char32_t ch) { return ch < 0x100 ? std::string(1, static_cast<char>(ch)) : std::string(); };
  const struct {
    Cell cell;
    std::string inUtf8, inLatin1;
    const char* what;
  } cases[] = {
      {Cell{U'a', 7}, "a", "a", "ASCII"},
      {Cell{U'\u00E9', 7}, "\xC3\xA9", "\xE9", "a letter Latin-1 has"},
      {Cell{U'\u0101', 7}, "\xC4\x81", "a", "one it lacks: its base letter"},
      {Cell{U'\u2502', 7}, "\xE2\x94\x82", "|", "a PC box line: its ASCII stand-in"},
      {Cell{U'\u0416', 7}, "\xD0\x96", "?", "Cyrillic: '?'"},
      {Cell{U'\u4E2D', 7, 2}, "\xE4\xB8\xAD", "? ", "a wide character keeps its two columns"},
      {Cell{0, 7, 0}, "", "", "the padding of a wide character"},
      {Cell{U'e', 7, 1, {U'\u0301', 0}}, "e\xCC\x81", "e", "a mark goes with its character"},
      {Cell{U'\x1B', 7}, " ", " ", "ESC never reaches the terminal"},
      {Cell{U'\u009B', 7}, " ", " ", "nor does a C1 control"},
      {Cell{0, 7}, " ", " ", "code 0 shows blank"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CellBytes(utf8, c.cell), c.inUtf8) << c.what;
    EXPECT_EQ(CellBytes(latin1, c.cell), c.inLatin1) << c.what;
  }
}

}  // namespace
}  // namespace quire
