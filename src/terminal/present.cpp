// Presenting the grid: scrolls, cursor moves, pens and glyphs, each chosen
// for the fewest bytes. See present.h.
#include "terminal/present.h"

#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "screen/charset.h"

namespace quire {

namespace {

uint32_t Packed(const Cell& cell) { return cell.ch | static_cast<uint32_t>(cell.attr) << 8; }

// A terminfo string with its parameters filled in and its padding ("$<5>",
// a delay for terminals of old) left out.
std::string Param(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return {};
  const char* filled = tiparm(cap.c_str(), a, b);
  std::string bytes;
  for (const char* p = filled ? filled : ""; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

std::string Plain(const std::string& cap) { return Param(cap, 0); }

// Where an "ESC [ digits ; ... m" sequence starting at i ends (its m), or npos.
size_t SgrEnd(const std::string& bytes, size_t i) {
  if (bytes.compare(i, 2, "\x1b[") != 0) return std::string::npos;
  size_t end = i + 2;
  while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
    ++end;
  }
  return end < bytes.size() && bytes[end] == 'm' ? end : std::string::npos;
}

// Joins neighbouring "ESC [ ... m" sequences into one: "\e[30m\e[47m" and
// "\e[30;47m" set the same, in fewer bytes.
std::string JoinSgr(const std::string& bytes) {
  std::string out, params;
  const auto flush = [&] {
    if (!params.empty()) out += "\x1b[" + params + "m";
    params.clear();
  };
  for (size_t i = 0; i < bytes.size();) {
    const size_t end = SgrEnd(bytes, i);
    if (end == std::string::npos) {
      flush();
      out += bytes[i++];
      continue;
    }
    const std::string these = bytes.substr(i + 2, end - i - 2);
    params += (params.empty() ? "" : ";") + (these.empty() ? std::string("0") : these);
    i = end + 1;
  }
  flush();
  return out;
}

// Sets the terminal's pen to want, changing only what differs.
void SetPen(Presenter& p, const Pen& want, std::string& out) {
  if (p.penKnown && p.pen == want) return;
  const TerminalStrings& s = p.strings;
  const bool reset = !p.penKnown || (p.pen.bold && !want.bold) || (p.pen.reverse && !want.reverse) ||
                     (p.pen.underline && !want.underline) || (want.fg < 0 && p.pen.fg >= 0) ||
                     (want.bg < 0 && p.pen.bg >= 0);
  const Pen from = reset ? Pen{} : p.pen;
  std::string sgr = reset ? Plain(s.sgr0) : std::string();
  if (want.bold && !from.bold) sgr += Plain(s.bold);
  if (want.reverse && !from.reverse) sgr += Plain(s.rev);
  if (want.underline && !from.underline) sgr += Plain(s.smul);
  if (want.fg >= 0 && want.fg != from.fg) sgr += Param(s.setaf, want.fg);
  if (want.bg >= 0 && want.bg != from.bg) sgr += Param(s.setab, want.bg);
  out += JoinSgr(sgr);
  p.pen = want;
  p.penKnown = true;
}

Pen CellPen(const Presenter& p, uint32_t cell) {
  return PenFor(static_cast<uint8_t>(cell >> 8), p.shownBright, p.colours);
}

bool IsBlank(const Presenter& p, uint32_t cell) {
  return p.glyphs[cell & 0xFF] == " ";
}

// Cells that show the same: equal, or blanks on the same background without
// a line or reverse video that would show on a blank.
bool LooksAlike(const Presenter& p, uint32_t shown, uint32_t wanted) {
  if (shown == wanted) return true;
  if (shown == kUnknownCell || !IsBlank(p, shown) || !IsBlank(p, wanted)) return false;
  const Pen a = CellPen(p, shown), b = CellPen(p, wanted);
  return a.bg == b.bg && !a.reverse && !b.reverse && !a.underline && !b.underline;
}

// A pen whose background an erase may fill a blank with.
bool ErasesLike(const Presenter& p, const Pen& pen) {
  return p.strings.bce && pen.bg >= 0 && !pen.reverse && !pen.underline;
}

// --- Cursor moves

// The cheapest bytes that take the cursor to (row, column).
std::string MoveBytes(const Presenter& p, int row, int column) {
  if (p.cursorRow == row && p.cursorColumn == column) return {};
  const TerminalStrings& s = p.strings;
  std::string best = Param(s.cup, row, column);
  const auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
  };
  if (p.cursorRow == row && p.cursorColumn >= 0) {
    const int by = column - p.cursorColumn;
    if (by > 0) consider(Param(s.cuf, by));
    consider(Param(s.hpa, column));
    if (column == 0) consider(Plain(s.cr));
    if (column > 0 && !s.cuf.empty()) consider(Plain(s.cr) + Param(s.cuf, column));
  }
  return best;
}

// Moves the cursor; over the cells between by sending them again where that
// is cheaper: they show the same already and take the current pen.
void MoveTo(Presenter& p, const Screen& screen, int row, int column, std::string& out) {
  std::string move = MoveBytes(p, row, column);
  if (p.cursorRow == row && p.cursorColumn >= 0 && column > p.cursorColumn && p.penKnown) {
    std::string over;
    bool cheaper = true;
    for (int c = p.cursorColumn; c < column && cheaper; ++c) {
      const size_t i = static_cast<size_t>(row) * kColumns + c;
      const uint32_t cell = Packed(screen.cells[i]);
      over += p.glyphs[cell & 0xFF];
      cheaper = p.shown[i] == cell && CellPen(p, cell) == p.pen && over.size() < move.size();
    }
    if (cheaper) move = over;
  }
  out += move;
  p.cursorRow = row;
  p.cursorColumn = column;
}

// Sends one cell; the cursor goes one on, or is unknown after the last column
// (terminals differ about where it then stands).
void SendCell(Presenter& p, size_t i, uint32_t cell, std::string& out) {
  SetPen(p, CellPen(p, cell), out);
  out += p.glyphs[cell & 0xFF];
  p.shown[i] = cell;
  if (++p.cursorColumn >= p.terminalColumns) p.cursorRow = p.cursorColumn = -1;
}

// --- Rows

// Where from column on a row holds only blanks of one pen that an erase can
// make, the column; else -1.
int ErasableTail(const Presenter& p, const Screen& screen, int row, int from) {
  if (p.strings.el.empty() || p.terminalColumns != kColumns) return -1;
  const size_t base = static_cast<size_t>(row) * kColumns;
  const uint32_t last = Packed(screen.cells[base + kColumns - 1]);
  if (!IsBlank(p, last) || !ErasesLike(p, CellPen(p, last))) return -1;
  int start = kColumns - 1;
  while (start > from && LooksAlike(p, last, Packed(screen.cells[base + start - 1]))) --start;
  return start;
}

void DrawRow(Presenter& p, const Screen& screen, int row, int width, std::string& out) {
  const size_t base = static_cast<size_t>(row) * kColumns;
  const int tail = ErasableTail(p, screen, row, 0);
  int differing = 0;  // blanks past tail that do not show yet
  if (tail >= 0) {
    for (int c = tail; c < width; ++c) {
      differing += !LooksAlike(p, p.shown[base + c], Packed(screen.cells[base + c]));
    }
  }
  const bool erase = tail >= 0 && differing > static_cast<int>(p.strings.el.size());
  const int end = erase ? tail : width;
  for (int column = 0; column < end; ++column) {
    const uint32_t cell = Packed(screen.cells[base + column]);
    if (LooksAlike(p, p.shown[base + column], cell)) continue;
    MoveTo(p, screen, row, column, out);
    SendCell(p, base + column, cell, out);
  }
  if (!erase) return;
  const uint32_t blank = Packed(screen.cells[base + kColumns - 1]);
  MoveTo(p, screen, row, tail, out);
  SetPen(p, CellPen(p, blank), out);
  out += Plain(p.strings.el);
  for (int c = tail; c < kColumns; ++c) p.shown[base + c] = blank;
}

// --- Scrolling

bool RowsEqual(const Presenter& p, const Screen& screen, int newRow, int shownRow) {
  const size_t a = static_cast<size_t>(newRow) * kColumns, b = static_cast<size_t>(shownRow) * kColumns;
  for (int c = 0; c < kColumns; ++c) {
    if (p.shown[b + c] != Packed(screen.cells[a + c])) return false;
  }
  return true;
}

struct Scroll {
  int top = 0, bottom = -1;  // the band of rows that moves
  int by = 0;                // +1: up one row, -1: down one row
  int gain = 0;              // rows that need not be drawn again
};

// The band of rows whose contents moved one row up or down, and how many
// rows that spares.
Scroll FindScroll(const Presenter& p, const Screen& screen, int height) {
  Scroll best;
  for (int by : {1, -1}) {
    int start = -1, gain = 0;
    for (int row = 0; row <= height; ++row) {
      const int from = row + by;
      const bool moved = row < height && from >= 0 && from < height && RowsEqual(p, screen, row, from);
      if (moved) {
        if (start < 0) start = row, gain = 0;
        gain += !RowsEqual(p, screen, row, row);
        continue;
      }
      if (start >= 0 && gain > best.gain) {
        best = by > 0 ? Scroll{start, row, 1, gain} : Scroll{start - 1, row - 1, -1, gain};
      }
      start = -1;
    }
  }
  return best;
}

// Scrolls the band on the terminal and in shown. The row that comes free is
// blank in the pen of the row that will stand there where the terminal
// erases with its pen, else unknown.
bool SendScroll(Presenter& p, const Screen& screen, const Scroll& scroll, std::string& out) {
  const TerminalStrings& s = p.strings;
  const int freed = scroll.by > 0 ? scroll.bottom : scroll.top;
  const uint32_t blank = Packed(screen.cells[static_cast<size_t>(freed) * kColumns + kColumns - 1]);
  const bool byLines = !s.il1.empty() && !s.dl1.empty();
  if (!byLines && (s.csr.empty() || s.ind.empty() || s.ri.empty())) return false;
  const Pen pen = CellPen(p, blank);
  if (ErasesLike(p, pen)) SetPen(p, pen, out);
  if (byLines) {
    // Delete a row at one end of the band and insert one at the other; the
    // rows below the band go back where they were.
    const int gone = scroll.by > 0 ? scroll.top : scroll.bottom;
    MoveTo(p, screen, gone, 0, out);
    out += Plain(s.dl1);
    if (scroll.by < 0 || scroll.bottom < p.terminalRows - 1) {
      MoveTo(p, screen, freed, 0, out);
      out += Plain(s.il1);
    }
  } else {
    out += Param(s.csr, scroll.top, scroll.bottom);
    p.cursorRow = p.cursorColumn = -1;
    MoveTo(p, screen, freed, 0, out);
    out += Plain(scroll.by > 0 ? s.ind : s.ri);
    out += Param(s.csr, 0, p.terminalRows - 1);
    p.cursorRow = p.cursorColumn = -1;
  }
  const auto row = [&p](int r) { return p.shown.begin() + static_cast<std::ptrdiff_t>(r) * kColumns; };
  if (scroll.by > 0) {
    std::copy(row(scroll.top + 1), row(scroll.bottom + 1), row(scroll.top));
  } else {
    std::copy_backward(row(scroll.top), row(scroll.bottom), row(scroll.bottom + 1));
  }
  const bool erased = ErasesLike(p, pen) && p.penKnown && p.pen == pen;
  std::fill(row(freed), row(freed + 1), erased ? blank : kUnknownCell);
  return true;
}

// --- The whole screen

// The attribute most cells have: the screen is cleared in it.
uint8_t CommonAttribute(const Screen& screen) {
  std::array<int, 256> count{};
  for (const Cell& cell : screen.cells) ++count[cell.attr];
  return static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Clears the terminal. Where the grid fills it and the terminal erases with
// its pen, in the most common pen, so that its blanks need not be sent.
void ClearAll(Presenter& p, const Screen& screen, std::string& out) {
  const uint8_t attr = CommonAttribute(screen);
  const Pen pen = PenFor(attr, p.shownBright, p.colours);
  const bool filled = p.terminalColumns == kColumns && p.terminalRows == screen.rows && ErasesLike(p, pen);
  p.penKnown = false;
  SetPen(p, filled ? pen : Pen{}, out);
  out += Plain(p.strings.clear);
  p.cursorRow = p.cursorColumn = 0;
  std::fill(p.shown.begin(), p.shown.end(), filled ? Packed(Cell{' ', attr}) : kUnknownCell);
}

}  // namespace

Pen PenFor(uint8_t attr, bool brightBackgrounds, int colours) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & (brightBackgrounds ? 0x0F : 0x07);
  Pen pen;
  if (colours == 0) {
    // Monochrome: a lit background is reverse video, a bright foreground bold.
    pen.reverse = (bg & 7) != 0;
    pen.bold = (fg & 8) != 0;
    pen.underline = fg == 1 && bg == 0;
    return pen;
  }
  if (colours < 16) {
    // Eight colours: a bright foreground is bold, a bright background its
    // dark colour. Where that puts text on its own colour (black on dark
    // grey, the bars of schemes 1, 3 and 6), the background turns light
    // grey under black text and black under any other.
    const bool hidden = (bg & 8) != 0 && fg != bg && (fg & 7) == (bg & 7);
    pen.bold = (fg & 8) != 0;
    fg &= 7;
    bg = hidden ? (fg == 0 ? 7 : 0) : bg & 7;
  }
  // PC colour order (blue first) to the terminal's (red first).
  static constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  pen.fg = kTerminalColour[fg & 7] + (fg & 8);
  pen.bg = kTerminalColour[bg & 7] + (bg & 8);
  return pen;
}

std::array<std::string, 256> Utf8Glyphs() {
  std::array<std::string, 256> glyphs;
  for (int code = 0; code < 256; ++code) {
    char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(code));
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) ch = U' ';
    AppendUtf8(glyphs[static_cast<size_t>(code)], ch);
  }
  return glyphs;
}

TerminalStrings ReadTerminalStrings() {
  const auto cap = [](const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? std::string() : std::string(value);
  };
  TerminalStrings s;
  s.cup = cap("cup");
  s.hpa = cap("hpa");
  s.cuf = cap("cuf");
  s.cr = cap("cr");
  s.il1 = cap("il1");
  s.dl1 = cap("dl1");
  s.csr = cap("csr");
  s.ind = cap("ind");
  s.ri = cap("ri");
  s.el = cap("el");
  s.clear = cap("clear");
  s.sgr0 = cap("sgr0");
  s.bold = cap("bold");
  s.rev = cap("rev");
  s.smul = cap("smul");
  s.setaf = cap("setaf");
  s.setab = cap("setab");
  s.civis = cap("civis");
  s.cnorm = cap("cnorm");
  s.bce = tigetflag("bce") > 0;
  return s;
}

bool DescribeTerminal(const char* name, TerminalStrings& strings) {
  int error = 0;
  if (setupterm(name, STDOUT_FILENO, &error) != 0) return false;  // 0: OK
  strings = ReadTerminalStrings();
  return true;
}

void ForgetShown(Presenter& presenter) {
  presenter.shown.clear();
  presenter.penKnown = false;
  presenter.cursorRow = presenter.cursorColumn = -1;
  presenter.cursorVisible = -1;
}

void PresentGrid(Presenter& p, const Screen& screen, std::string& out) {
  const int height = std::min<int>(screen.rows, p.terminalRows);
  const int width = std::min(kColumns, p.terminalColumns);
  const bool fresh = p.shown.size() != screen.cells.size() || p.shownRows != screen.rows ||
                     p.shownBright != screen.brightBackgrounds;
  p.shownRows = screen.rows;
  p.shownBright = screen.brightBackgrounds;
  if (fresh) {
    p.shown.assign(screen.cells.size(), kUnknownCell);
    ClearAll(p, screen, out);
  } else {
    const Scroll scroll = FindScroll(p, screen, height);
    // A scroll costs a few cursor moves: worth it from one row spared.
    if (scroll.gain > 0) SendScroll(p, screen, scroll, out);
  }
  for (int row = 0; row < height; ++row) DrawRow(p, screen, row, width, out);
  const int visible = CursorVisible(screen) ? 1 : 0;
  if (visible != p.cursorVisible) {
    out += Plain(visible ? p.strings.cnorm : p.strings.civis);
    p.cursorVisible = visible;
  }
  if (visible) MoveTo(p, screen, screen.cursorRow - 1, screen.cursorColumn - 1, out);
}

}  // namespace quire
