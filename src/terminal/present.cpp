// Presenting the grid: scrolls, cursor moves, pens and glyphs, each chosen
// for the fewest bytes. See present.h.
#include "terminal/present.h"

#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <charconv>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <functional>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "screen/charset.h"

namespace quire {

namespace {

// Leaves out a terminfo string's padding ("$<5>", a delay for terminals of old).
std::string WithoutPadding(const char* text) {
  std::string bytes;
  for (const char* p = text; *p != 0; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr) {
      p = end;
    } else {
      bytes += *p;
    }
  }
  return bytes;
}

// Fills in the parameters of the forms that most terminals' cursor moves
// take (text, %i, %p1 or %p2 with %d, %%), where most of the time spent
// presenting would otherwise go; false for any other form.
bool FillSimple(const std::string& cap, int a, int b, std::string& out) {
  int params[2] = {a, b};
  int pushed = -1;
  for (size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<' && cap.find('>', i) != std::string::npos) {
      i = cap.find('>', i);
      continue;
    }
    if (cap[i] != '%') {
      out += cap[i];
      continue;
    }
    const char code = ++i < cap.size() ? cap[i] : 0;
    if (code == '%') {
      out += '%';
    } else if (code == 'i') {
      ++params[0], ++params[1];
    } else if (code == 'p' && i + 1 < cap.size() && (cap[i + 1] == '1' || cap[i + 1] == '2')) {
      pushed = cap[++i] - '1';
    } else if (code == 'd' && pushed >= 0) {
      char digits[12];
      const auto end = std::to_chars(digits, digits + sizeof digits, params[pushed]).ptr;
      out.append(digits, end);
      pushed = -1;
    } else {
      return false;
    }
  }
  return true;
}

// A capability of the presenter's strings (cap: one of p.strings) with its
// parameters filled in, kept by the string and the parameters: the presents
// fill in the same few again and again, and a fill reads the capability a
// character at a time.
const std::string& Param(Presenter& p, const std::string& cap, int a, int b = 0) {
  const auto mix = reinterpret_cast<uintptr_t>(&cap) / alignof(std::string) * 0x9E3779B97F4A7C15u +
                   static_cast<uint64_t>(a) * 31 + static_cast<uint64_t>(b);
  Presenter::FilledCap& kept = p.filledCaps[(mix ^ mix >> 32) % p.filledCaps.size()];
  if (kept.cap != &cap || kept.a != a || kept.b != b) {
    kept = {&cap, a, b, CapWith(cap, a, b)};
  }
  return kept.bytes;
}

// A colour's sequence, worked out once (the usual forms are conditional).
const std::string& ColourBytes(Presenter& p, bool foreground, int colour) {
  std::string& cached = (foreground ? p.setafBytes : p.setabBytes)[static_cast<size_t>(colour & 15)];
  if (cached.empty()) cached = Param(p, foreground ? p.strings.setaf : p.strings.setab, colour);
  return cached;
}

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
void WorkOutPen(Presenter& p, const Pen& want, std::string& out) {
  const TerminalStrings& s = p.strings;
  const bool reset = !p.penKnown || (p.pen.bold && !want.bold) || (p.pen.reverse && !want.reverse) ||
                     (p.pen.underline && !want.underline) || (want.fg < 0 && p.pen.fg >= 0) ||
                     (want.bg < 0 && p.pen.bg >= 0);
  const Pen from = reset ? Pen{} : p.pen;
  std::string sgr = reset ? s.sgr0 : std::string();
  if (want.bold && !from.bold) sgr += s.bold;
  if (want.reverse && !from.reverse) sgr += s.rev;
  if (want.underline && !from.underline) sgr += s.smul;
  if (want.fg >= 0 && want.fg != from.fg) sgr += ColourBytes(p, true, want.fg);
  if (want.bg >= 0 && want.bg != from.bg) sgr += ColourBytes(p, false, want.bg);
  out += JoinSgr(sgr);
  p.pen = want;
  p.penKnown = true;
}

// A pen as a number: its colours and attributes in 13 bits.
uint32_t PenCode(const Pen& pen) {
  return static_cast<uint32_t>(pen.fg + 1) | static_cast<uint32_t>(pen.bg + 1) << 5 |
         static_cast<uint32_t>(pen.bold) << 10 | static_cast<uint32_t>(pen.reverse) << 11 |
         static_cast<uint32_t>(pen.underline) << 12;
}

// The same, its bytes kept for the changes made before (a page changes
// between a few pens over and over, and working the bytes out builds and
// joins strings).
void ChangePen(Presenter& p, const Pen& want, std::string& out) {
  const uint32_t key = (p.penKnown ? PenCode(p.pen) << 13 | 1u << 26 : 0) | PenCode(want);
  Presenter::PenChange& kept = p.penChanges[(key ^ key >> 7 ^ key >> 15) % p.penChanges.size()];
  if (kept.key != key + 1) {
    kept.bytes.clear();
    WorkOutPen(p, want, kept.bytes);
    kept.key = key + 1;
  }
  out += kept.bytes;
  p.pen = want;
  p.penKnown = true;
}

// The same, where most calls find the pen set already (every cell sent).
inline void SetPen(Presenter& p, const Pen& want, std::string& out) {
  if (!p.penKnown || !(p.pen == want)) ChangePen(p, want, out);
}

const Pen& CellPen(const Presenter& p, const Cell& cell) { return p.pens[cell.attr]; }

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// Appends the bytes a cell is sent as (CellBytes) to out; in UTF-8 without
// a string of its own, as every cell sent comes through here.
void AppendCellBytes(const Presenter& p, const Cell& cell, std::string& out) {
  if (p.inLocale != nullptr || cell.width == 0 || IsControl(cell.ch) || cell.ch >= 0x80 || cell.marks[0] != 0) {
    out += CellBytes(p, cell);
  } else {
    out += static_cast<char>(cell.ch);
  }
}

// The cell is sent as a blank. (Asked of most cells at every present: in
// UTF-8 without building the bytes, and always inlined, as are the other
// questions asked of every cell.)
[[gnu::always_inline]] inline bool IsBlank(const Presenter& p, const Cell& cell) {
  if (cell.width != 1) return false;
  if (p.inLocale == nullptr) return cell.ch == U' ' ? cell.marks[0] == 0 : IsControl(cell.ch);
  return CellBytes(p, cell) == " ";
}

size_t RowStart(int row) { return static_cast<size_t>(row) * kColumns; }

// The cells of grid row `row` (0-based, as the presenter counts rows).
const Cell* GridRow(const Screen& screen, int row) { return RowCells(screen, row + 1); }

// A grid row's stamp (screen.h), 0 where the grid has none.
uint64_t GridStamp(const Screen& screen, int row) {
  const auto r = static_cast<size_t>(row);
  return r < screen.rowStamps.size() ? screen.rowStamps[r] : 0;
}

// Shown row from holds grid row `row` cell for cell, as their stamps say.
bool StampsEqual(const Presenter& p, const Screen& screen, int row, int from) {
  const uint64_t stamp = p.shownStamps[static_cast<size_t>(from)];
  return stamp != 0 && stamp == GridStamp(screen, row);
}

// The cells and keys shown on a row, wherever in shown they are kept.
Cell* ShownCells(Presenter& p, int row) { return &p.shown[RowStart(p.shownSlots[static_cast<size_t>(row)])]; }
const Cell* ShownCells(const Presenter& p, int row) {
  return &p.shown[RowStart(p.shownSlots[static_cast<size_t>(row)])];
}
uint8_t* ShownKeys(Presenter& p, int row) { return &p.shownKeys[RowStart(p.shownSlots[static_cast<size_t>(row)])]; }

// Two cells' differing bits, none when they are equal: the character, the
// attribute and the width in the first eight bytes (less their two bytes of
// padding), the marks in the other eight. Cheaper than comparing field by
// field, and rows of cells are compared at every present.
static_assert(sizeof(Cell) == 16 && offsetof(Cell, width) == 5 && offsetof(Cell, marks) == 8);
[[gnu::always_inline]] inline uint64_t CellDifference(const Cell& a, const Cell& b) {
  if constexpr (std::endian::native != std::endian::little) return a == b ? 0 : 1;
  uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, &a, 8);
  std::memcpy(&a1, reinterpret_cast<const char*>(&a) + 8, 8);
  std::memcpy(&b0, &b, 8);
  std::memcpy(&b1, reinterpret_cast<const char*>(&b) + 8, 8);
  constexpr uint64_t kWithoutPadding = 0x0000FFFFFFFFFFFFu;
  return ((a0 ^ b0) & kWithoutPadding) | (a1 ^ b1);
}

[[gnu::always_inline]] inline bool SameCell(const Cell& a, const Cell& b) { return CellDifference(a, b) == 0; }

// A grid row and a shown row hold the same cells. Asked of most rows at
// every present, most often of rows that are equal: each cell as one
// 16-byte word less its padding, eight cells at a time.
bool RowsEqual(const Presenter& p, const Screen& screen, int newRow, int shownRow) {
  if (!p.shownRow[shownRow]) return false;
  if (StampsEqual(p, screen, newRow, shownRow)) return true;
  const Cell* a = GridRow(screen, newRow);
  const Cell* b = ShownCells(p, shownRow);
  if constexpr (std::endian::native != std::endian::little) return std::equal(a, a + kColumns, b);
  using Word = uint64_t __attribute__((vector_size(16)));
  constexpr Word kWithoutPadding = {0x0000FFFFFFFFFFFFu, ~uint64_t{0}};
  constexpr int kAtOnce = 8;
  static_assert(kColumns % kAtOnce == 0);
  for (int c = 0; c < kColumns; c += kAtOnce) {
    Word difference = {0, 0};
    for (int i = c; i < c + kAtOnce; ++i) {
      Word x, y;
      std::memcpy(&x, &a[i], sizeof x);
      std::memcpy(&y, &b[i], sizeof y);
      difference |= x ^ y;
    }
    difference &= kWithoutPadding;
    if ((difference[0] | difference[1]) != 0) return false;
  }
  return true;
}

// Cells that show the same: equal, or blanks on the same background without
// a line or reverse video that would show on a blank.
[[gnu::always_inline]] inline bool LooksAlike(const Presenter& p, const Cell& shown, const Cell& wanted) {
  if (SameCell(shown, wanted)) return true;
  if (!IsBlank(p, shown) || !IsBlank(p, wanted)) return false;
  const int8_t look = p.blankLooks[shown.attr];
  return look != kNoBlankLook && look == p.blankLooks[wanted.attr];
}

// --- Blank keys and column masks
//
// Each cell's blank key says how it shows where only blanks could pass for
// each other: a blank's look plus one (0..16), kMarkedBlankKey for a blank
// that shows its reverse video or line, and for any other cell a key drawn
// from its bits above those (so that text over other text mostly differs
// in its keys). Cells that look alike have equal keys, and equal keys up to
// kMaxLookKey look alike; so a row's keys, worked out once, answer most of
// the questions asked of its cells as a few vector compares, and only cells
// whose keys are equal above kMaxLookKey are compared in full. The shown rows keep
// their keys (a drawn row takes the grid row's), the grid rows' are worked
// out when first asked for in a present.
constexpr uint8_t kMaxLookKey = 16, kMarkedBlankKey = 0xFE;
constexpr uint32_t kTextKeyBits = 0x7F;  // text keys: kMaxLookKey + 1 on, below kMarkedBlankKey
static_assert(kMaxLookKey + 1 + kTextKeyBits < kMarkedBlankKey);

uint8_t BlankKey(int8_t look) { return look == kNoBlankLook ? kMarkedBlankKey : static_cast<uint8_t>(look + 1); }

[[gnu::always_inline]] inline uint8_t CellKey(const Presenter& p, const Cell& cell) {
  if (IsBlank(p, cell)) return p.blankKeys[cell.attr];
  // The character's low bits tell most text apart; the attribute's and
  // a mark's are mixed in.
  return static_cast<uint8_t>(kMaxLookKey + 1 + ((cell.ch ^ (cell.attr << 3) ^ (cell.marks[0] << 5)) & kTextKeyBits));
}

// One bit a column, column 0 the lowest.
using Columns = unsigned __int128;
constexpr Columns kAllColumns = (Columns{1} << kColumns) - 1;
static_assert(kColumns <= 128 && kColumns % 16 == 0);

constexpr Columns Below(int column) { return column <= 0 ? 0 : (Columns{1} << column) - 1; }
// (Not "columns": the terminal description's header takes that name.)
// Bits counted in the word, as the baseline processor has no instruction
// for it (the library's routine is a call each time).
inline int CountWord(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}
inline int Count(Columns set) {
#if defined(__POPCNT__)
  return std::popcount(static_cast<uint64_t>(set)) + std::popcount(static_cast<uint64_t>(set >> 64));
#else
  return CountWord(static_cast<uint64_t>(set)) + CountWord(static_cast<uint64_t>(set >> 64));
#endif
}
inline int Lowest(Columns set) {
  const auto low = static_cast<uint64_t>(set);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<uint64_t>(set >> 64));
}
inline int Highest(Columns set) {
  const auto high = static_cast<uint64_t>(set >> 64);
  return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<uint64_t>(set));
}

// The columns where two rows' keys differ, and where a row's keys are key.
Columns KeysDiffer(const uint8_t* a, const uint8_t* b) {
  Columns differ = 0;
#if defined(__SSE2__)
  for (int c = 0; c < kColumns; c += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    differ |= static_cast<Columns>(~equal & 0xFFFFu) << c;
  }
#else
  for (int c = 0; c < kColumns; ++c) differ |= static_cast<Columns>(a[c] != b[c]) << c;
#endif
  return differ;
}

Columns KeysEqual(const uint8_t* a, uint8_t key) {
  Columns equal = 0;
#if defined(__SSE2__)
  const __m128i y = _mm_set1_epi8(static_cast<char>(key));
  for (int c = 0; c < kColumns; c += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    equal |= static_cast<Columns>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << c;
  }
#else
  for (int c = 0; c < kColumns; ++c) equal |= static_cast<Columns>(a[c] == key) << c;
#endif
  return equal;
}

// The columns whose keys leave it open whether the cells look alike.
Columns KeysAboveLooks(const uint8_t* a) {
  Columns above = 0;
#if defined(__SSE2__)
  const __m128i most = _mm_set1_epi8(static_cast<char>(kMaxLookKey));
  for (int c = 0; c < kColumns; c += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const auto within = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, most), x)));
    above |= static_cast<Columns>(~within & 0xFFFFu) << c;
  }
#else
  for (int c = 0; c < kColumns; ++c) above |= static_cast<Columns>(a[c] > kMaxLookKey) << c;
#endif
  return above;
}

// A pen whose background an erase may fill a blank with.
bool ErasesLike(const Presenter& p, const Pen& pen) {
  return p.strings.bce && pen.bg >= 0 && !pen.reverse && !pen.underline;
}

// A grid row's keys, worked out the first time a present asks for them.
const uint8_t* WantedKeys(Presenter& p, const Screen& screen, int row) {
  uint8_t* keys = &p.wantedKeys[RowStart(row)];
  if (!p.wantedKeyed[static_cast<size_t>(row)]) {
    const Cell* cells = GridRow(screen, row);
    if (p.inLocale != nullptr) {
      for (int c = 0; c < kColumns; ++c) keys[c] = CellKey(p, cells[c]);
    } else {
      // CellKey in UTF-8 without a branch: text and blanks alternate at
      // every word.
      for (int c = 0; c < kColumns; ++c) {
        const Cell& cell = cells[c];
        const uint32_t ch = cell.ch;
        const bool blank = (cell.width == 1) & (((ch == U' ') & (cell.marks[0] == 0)) | (ch < 0x20) | (ch - 0x7F < 0x21));
        const auto text =
            static_cast<uint8_t>(kMaxLookKey + 1 + ((ch ^ (cell.attr << 3) ^ (cell.marks[0] << 5)) & kTextKeyBits));
        keys[c] = blank ? p.blankKeys[cell.attr] : text;
      }
    }
    p.wantedKeyed[static_cast<size_t>(row)] = 1;
  }
  return keys;
}

// The columns where grid row `row` would not show over shown row `from`
// as it stands (every column where that row is not known).
Columns Differing(Presenter& p, const Screen& screen, int row, int from) {
  if (!p.shownRow[static_cast<size_t>(from)]) return kAllColumns;
  const uint8_t* keys = WantedKeys(p, screen, row);
  Columns differ = KeysDiffer(keys, ShownKeys(p, from));
  const Cell* want = GridRow(screen, row);
  const Cell* shown = ShownCells(p, from);
  for (Columns open = ~differ & KeysAboveLooks(keys) & kAllColumns; open != 0; open &= open - 1) {
    const int c = Lowest(open);
    if (!SameCell(shown[c], want[c])) differ |= Columns{1} << c;
  }
  return differ;
}

// The same over a row of blank cells (every column where erased is false:
// nothing of that row is known).
Columns DifferingFromBlank(Presenter& p, const Screen& screen, int row, const Cell& blank, bool erased) {
  if (!erased) return kAllColumns;
  const uint8_t key = CellKey(p, blank);
  if (key <= kMaxLookKey) return ~KeysEqual(WantedKeys(p, screen, row), key) & kAllColumns;
  const Cell* want = GridRow(screen, row);
  Columns differ = 0;
  for (int c = 0; c < kColumns; ++c) differ |= static_cast<Columns>(!LooksAlike(p, blank, want[c])) << c;
  return differ;
}

// --- Cursor moves

// The cheapest bytes that take the cursor to (row, column). On its own row
// a column move is never longer than a full cursor address.
std::string MoveBytes(Presenter& p, int row, int column) {
  if (p.cursorRow == row && p.cursorColumn == column) return {};
  const TerminalStrings& s = p.strings;
  std::string best;
  const auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
  };
  if (p.cursorRow == row && p.cursorColumn >= 0) {
    if (column > p.cursorColumn) consider(Param(p, s.cuf, column - p.cursorColumn));
    if (column == 0) consider(s.cr);
    consider(Param(p, s.hpa, column));
    if (best.empty() && column > 0 && !s.cuf.empty()) consider(s.cr + Param(p, s.cuf, column));
  }
  if (best.empty()) best = Param(p, s.cup, row, column);
  // The start of the next row: a carriage return and a line feed, which
  // cannot scroll as the cursor is not on the last row. Checked last, so a
  // line feed goes out only where it saves bytes.
  if (p.cursorRow >= 0 && row == p.cursorRow + 1 && !s.cr.empty() && !s.cud1.empty()) {
    if (column == 0) consider(s.cr + s.cud1);
    if (column > 0 && !s.cuf.empty()) consider(s.cr + s.cud1 + Param(p, s.cuf, column));
  }
  return best;
}

// Moves the cursor; over the cells between by sending them again where that
// is cheaper: they show the same already and take the current pen.
void MoveCursorTo(Presenter& p, const Screen& screen, int row, int column, std::string& out) {
  // A few cells cost fewer bytes than any cursor move ("\e[C" is three);
  // more are weighed against the move.
  constexpr size_t kShortestMove = 3;
  std::string over;
  bool sendOver = p.cursorRow == row && p.cursorColumn >= 0 && column > p.cursorColumn && p.penKnown &&
                  p.shownRow[row];
  // A wide character is sent whole: the run may neither start on its
  // padding nor end inside it.
  const Cell* shown = sendOver ? ShownCells(p, row) : nullptr;
  const Cell* want = GridRow(screen, row);
  for (int c = p.cursorColumn; sendOver && c < column; c += std::max<int>(want[c].width, 1)) {
    const Cell& cell = want[c];
    AppendCellBytes(p, cell, over);
    sendOver = shown[c] == cell && CellPen(p, cell) == p.pen && over.size() <= 2 * kShortestMove &&
               cell.width != 0 && c + cell.width <= column;
  }
  if (sendOver && over.size() > kShortestMove) sendOver = over.size() < MoveBytes(p, row, column).size();
  out += sendOver ? over : MoveBytes(p, row, column);
  p.cursorRow = row;
  p.cursorColumn = column;
}

// The same, where most calls find the cursor there already (every cell sent).
inline void MoveTo(Presenter& p, const Screen& screen, int row, int column, std::string& out) {
  if (p.cursorRow != row || p.cursorColumn != column) MoveCursorTo(p, screen, row, column, out);
}

// Sends one cell (a wide character with its padding); the cursor goes on by
// its width, or is unknown after the last column (terminals differ about
// where it then stands).
void SendCell(Presenter& p, const Screen& screen, int row, int column, std::string& out) {
  const Cell* want = GridRow(screen, row);
  const Cell& cell = want[column];
  SetPen(p, CellPen(p, cell), out);
  AppendCellBytes(p, cell, out);
  Cell* shown = ShownCells(p, row);
  shown[column] = cell;
  if (cell.width == 2) shown[column + 1] = want[column + 1];
  p.cursorColumn += cell.width;
  if (p.cursorColumn >= p.terminalColumns) p.cursorRow = p.cursorColumn = -1;
}

// --- Rows

constexpr int kTailUnknown = -2;

// A cell sent as its one byte, in the pen of attr: most of a page.
inline bool IsPlainByte(const Cell& cell, uint8_t attr) {
  return cell.attr == attr && cell.width == 1 && cell.ch >= 0x20 && cell.ch < 0x7F && cell.marks[0] == 0;
}

// Sends the cells from column on that follow a cell just sent, as long as
// they do not show yet and are plain bytes in its pen, as SendCell would,
// without a pen or a move between them; also up to three that show already
// before one that does not, as MoveTo sends them over in place of a move
// (the gaps between words). Gives the column after them.
int SendRun(Presenter& p, const Screen& screen, int row, int column, int end, bool known, Columns differ,
            std::string& out) {
  if (p.inLocale != nullptr || column >= end || p.cursorColumn != column) return column;
  const Cell* want = GridRow(screen, row);
  Cell* shown = ShownCells(p, row);
  const uint8_t attr = want[column - 1].attr;
  const auto sent = [&](int c) {
    return c < end && IsPlainByte(want[c], attr) && ((differ >> c) & 1) != 0;
  };
  const auto passedOver = [&](int c) { return IsPlainByte(want[c], attr) && known && SameCell(shown[c], want[c]); };
  constexpr int kMostPassed = 3;
  char bytes[kColumns];
  int n = 0;
  while (column < end) {
    int gap = 0;
    while (gap < kMostPassed && column + gap < end && passedOver(column + gap)) ++gap;
    if (!sent(column + gap)) break;
    for (const int last = column + gap; column <= last; ++column) {
      bytes[n++] = static_cast<char>(want[column].ch);
      shown[column] = want[column];
    }
  }
  out.append(bytes, static_cast<size_t>(n));
  p.cursorColumn += n;
  if (p.cursorColumn >= p.terminalColumns) p.cursorRow = p.cursorColumn = -1;
  return column;
}

// Where a row ends in blanks of one pen that an erase can make, the first
// of them; else -1.
int ErasableTail(Presenter& p, const Screen& screen, int row) {
  if (p.strings.el.empty() || p.terminalColumns != kColumns) return -1;
  const Cell& last = GridRow(screen, row)[kColumns - 1];
  if (!IsBlank(p, last) || !ErasesLike(p, CellPen(p, last))) return -1;
  // Such a blank's key is a look: the cells that look like it have its key.
  const uint8_t* keys = WantedKeys(p, screen, row);
  const Columns other = ~KeysEqual(keys, keys[kColumns - 1]) & Below(kColumns - 1);
  return other == 0 ? 0 : Highest(other) + 1;
}

// Sends the cells of a row that do not show yet; trailing blanks by an
// erase where that is shorter (tail: the row's ErasableTail, or
// kTailUnknown where it is worked out only if needed). True when shown
// then holds the row cell for cell (not only cells that look alike); the
// row then takes the grid row's stamp.
bool DrawRow(Presenter& p, const Screen& screen, int row, int width, int tail, std::string& out) {
  if (RowsEqual(p, screen, row, row)) {
    p.shownStamps[static_cast<size_t>(row)] = GridStamp(screen, row);
    return true;
  }
  const Columns differ = Differing(p, screen, row, row);
  if (tail == kTailUnknown) tail = differ != 0 ? ErasableTail(p, screen, row) : -1;
  const bool known = p.shownRow[row];
  const Cell* want = GridRow(screen, row);
  const bool erase = tail >= 0 && Count(differ & ~Below(tail)) > static_cast<int>(p.strings.el.size());
  const int end = erase ? tail : width;
  Columns send = differ & Below(end);
  for (int column = 0; (send &= ~Below(column)) != 0;) {
    column = Lowest(send);
    // A padding cell goes with its wide character; one that the terminal's
    // width cuts is not sent.
    const int cellWidth = want[column].width;
    if (cellWidth == 0 || column + cellWidth > width) {
      ++column;
      continue;
    }
    MoveTo(p, screen, row, column, out);
    SendCell(p, screen, row, column, out);
    column = SendRun(p, screen, row, column + cellWidth, end, known, differ, out);
  }
  if (erase) {
    const Cell blank = want[kColumns - 1];
    MoveTo(p, screen, row, tail, out);
    SetPen(p, CellPen(p, blank), out);
    out += p.strings.el;
    std::fill(ShownCells(p, row) + tail, ShownCells(p, row) + kColumns, blank);
  }
  // What was left showed alike, and what was sent is the grid's: the row
  // has the grid row's keys. Cells beyond the terminal's width were not sent.
  std::memcpy(ShownKeys(p, row), WantedKeys(p, screen, row), kColumns);
  p.shownKeyCosts[p.shownSlots[static_cast<size_t>(row)]] = -1;
  p.shownRow[row] = width == kColumns;
  p.shownStamps[static_cast<size_t>(row)] = 0;
  const bool exact = RowsEqual(p, screen, row, row);
  if (exact) p.shownStamps[static_cast<size_t>(row)] = GridStamp(screen, row);
  return exact;
}

// --- Scrolling


// About what sending a row that differs from what shows would cost: its
// cells up to the last that is not a blank, and a cursor move; from the
// row's keys (a blank's is a look or kMarkedBlankKey).
constexpr int kBlankRowCost = 8;
int RowCost(const uint8_t* keys) {
  const Columns text = KeysAboveLooks(keys) & ~KeysEqual(keys, kMarkedBlankKey);
  return (text == 0 ? 0 : Highest(text) + 1) + kBlankRowCost;
}

// The RowCost of a shown row's keys, worked out once while they stand
// (kBlankRowCost: the row holds blanks only).
[[gnu::always_inline]] inline int ShownRowCost(Presenter& p, int row) {
  int16_t& cost = p.shownKeyCosts[p.shownSlots[static_cast<size_t>(row)]];
  if (cost < 0) cost = static_cast<int16_t>(RowCost(ShownKeys(p, row)));
  return cost;
}

// The row holds blanks only. Most such rows are one blank over: the cells
// are compared with the first as 16-byte words (as in RowsEqual), and only
// a row that differs from it is looked at cell by cell.
bool BlankRow(const Presenter& p, const Screen& screen, int row) {
  const Cell* cells = GridRow(screen, row);
  if (!IsBlank(p, cells[0])) return false;
  if constexpr (std::endian::native == std::endian::little) {
    using Word = uint64_t __attribute__((vector_size(16)));
    constexpr Word kWithoutPadding = {0x0000FFFFFFFFFFFFu, ~uint64_t{0}};
    Word first, difference = {0, 0};
    std::memcpy(&first, &cells[0], sizeof first);
    for (int c = 1; c < kColumns; ++c) {
      Word x;
      std::memcpy(&x, &cells[c], sizeof x);
      difference |= x ^ first;
    }
    difference &= kWithoutPadding;
    if ((difference[0] | difference[1]) == 0) return true;
  }
  for (int c = 1; c < kColumns; ++c) {
    if (!IsBlank(p, cells[c])) return false;
  }
  return true;
}

// A row's cells as one number, to find rows that moved; equal numbers are
// checked cell by cell, so every third cell is enough to tell rows apart.
// Each cell is mixed in apart from the others (a sum of products, not a
// chain), so that the processor works on many at once.
uint64_t RowHash(const Cell* cells) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15u;
  constexpr int kStride = 3;
  uint64_t hash = 0;
  for (int c = 0; c < kColumns; c += kStride) {
    // The character, the attribute and the width, less the padding (as
    // CellDifference reads them), the column, and the marks.
    uint64_t first, marks;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&first, &cells[c], 8);
      first &= 0x0000FFFFFFFFFFFFu;
      std::memcpy(&marks, &cells[c].marks, 8);
    } else {
      first = cells[c].ch | static_cast<uint64_t>(cells[c].attr) << 32 | static_cast<uint64_t>(cells[c].width) << 40;
      marks = cells[c].marks[0] | static_cast<uint64_t>(cells[c].marks[1]) << 32;
    }
    const uint64_t value = (first | static_cast<uint64_t>(c) << 48) + marks * 31;
    hash += (value ^ (value >> 29)) * kMix;
  }
  return hash ^ (hash >> 32);
}

// Each grid row's hash: that of the shown row with its stamp (in sameAs; -1
// where none has), where one has it and its hash is kept (most rows of a
// line step), else worked out. The shown row is looked for where the row
// before found its own, first.
void WantedHashes(const Presenter& p, const Screen& screen, int height, std::vector<uint64_t>& wanted,
                  std::vector<int>& sameAs) {
  uint64_t newest = 0;  // a stamp above every shown one is a row written since
  for (int row = 0; row < height; ++row) newest = std::max(newest, p.shownStamps[static_cast<size_t>(row)]);
  const uint64_t* const shownStamps = p.shownStamps.data();
  const auto* const hashed = p.shownHashed.data();
  int by = 0;
  for (int row = 0; row < height; ++row) {
    const uint64_t stamp = GridStamp(screen, row);
    // Shown row `from` holds this row (its stamp; never 0) and its hash is kept.
    const auto kept = [&](int from) {
      return from >= 0 && from < height && hashed[from] && shownStamps[from] == stamp;
    };
    int from = -1;
    if (stamp != 0 && stamp <= newest) {
      from = kept(row + by) ? row + by : -1;
      for (int r = 0; r < height && from < 0; ++r) from = kept(r) ? r : -1;
    }
    if (from >= 0) by = from - row;
    sameAs[static_cast<size_t>(row)] = from;
    wanted[static_cast<size_t>(row)] =
        from >= 0 ? p.shownHash[static_cast<size_t>(from)] : RowHash(GridRow(screen, row));
  }
}

// Bands of rows whose contents moved together by some rows up or down,
// those that would spare the most bytes first. A page step is such a move
// too: the rows that come free are blank, so only their text is sent.
void FindScrolls(Presenter& p, const Screen& screen, int height, const std::vector<uint64_t>& wanted,
                 const std::vector<int>& sameAs, std::vector<Scroll>& found) {
  // The shown rows' hashes are kept from the present before where it drew
  // them exactly (most rows); the rest are worked out here.
  for (int row = 0; row < height; ++row) {
    const size_t r = static_cast<size_t>(row);
    if (p.shownRow[r] && !p.shownHashed[r]) {
      p.shownHash[r] = RowHash(ShownCells(p, row));
      p.shownHashed[r] = 1;
    }
  }
  const std::vector<uint64_t>& shown = p.shownHash;
  const auto moved = [&](int row, int from) {
    return wanted[static_cast<size_t>(row)] == shown[static_cast<size_t>(from)] && RowsEqual(p, screen, row, from);
  };
  // Whether each row stands where it is wanted already.
  constexpr int kMostRows = 256;
  static_assert(kMostRows > std::numeric_limits<decltype(Screen::rows)>::max());
  bool kept[kMostRows];
  for (int row = 0; row < height; ++row) kept[row] = moved(row, row);
  // The distances worth looking at: where a changed row with text shows now.
  // The shown rows by their hashes, in a table of open addressing: a slot
  // holds a hash and the first row with it, and each row the next row with
  // its hash (-1 after the last), so that the rows of a hash come in order.
  constexpr int kSlots = 2 * kMostRows;
  int slotMask = 1;
  while (slotMask < 2 * height) slotMask <<= 1;
  --slotMask;
  uint64_t slotHash[kSlots];
  int16_t slotFirst[kSlots], nextRow[kMostRows];
  std::fill(slotFirst, slotFirst + slotMask + 1, int16_t{-1});
  const auto slotOf = [&](uint64_t hash) {
    auto i = static_cast<size_t>(hash) & static_cast<size_t>(slotMask);
    while (slotFirst[i] >= 0 && slotHash[i] != hash) i = (i + 1) & static_cast<size_t>(slotMask);
    return i;
  };
  for (int row = height - 1; row >= 0; --row) {
    if (!p.shownRow[static_cast<size_t>(row)]) continue;
    const size_t i = slotOf(shown[static_cast<size_t>(row)]);
    slotHash[i] = shown[static_cast<size_t>(row)];
    nextRow[row] = slotFirst[i];
    slotFirst[i] = static_cast<int16_t>(row);
  }
  // A blank row matches every blank row, so blank rows only add the first
  // few distances they suggest (a page step's shared row may be blank).
  constexpr int kBlankDistances = 4;
  std::vector<int>& distances = p.distances;
  distances.clear();
  bool counted[2 * kMostRows] = {};
  int blankDistances = 0;
  for (int row = 0; row < height; ++row) {
    if (kept[row]) continue;
    const int first = slotFirst[slotOf(wanted[static_cast<size_t>(row)])];
    if (first < 0) continue;
    // A row that a shown row holds has that row's keys (a blank's are looks).
    const int from = sameAs[static_cast<size_t>(row)];
    const bool blank = from >= 0 ? ShownRowCost(p, from) == kBlankRowCost : BlankRow(p, screen, row);
    for (int r = first; r >= 0 && (!blank || blankDistances < kBlankDistances); r = nextRow[r]) {
      const int by = r - row;
      if (!counted[by + kMostRows]) distances.push_back(by);
      counted[by + kMostRows] = true;
      blankDistances += blank;
    }
  }
  std::sort(distances.begin(), distances.end());
  found.clear();
  for (int by : distances) {
    int start = -1, gain = 0;
    // Only the rows whose contents could come from a shown row by rows away.
    const int first = std::max(0, -by), end = std::min(height, height - by);
    for (int row = first; by != 0 && row <= end; ++row) {
      const int from = row + by;
      if (row < end && moved(row, from)) {
        if (start < 0) start = row, gain = 0;
        // The row is the shown row it moves from: its keys are that row's.
        if (!kept[row]) gain += ShownRowCost(p, from);
        continue;
      }
      if (start >= 0 && gain > 0) {
        // Rows start..row-1 came from start+by..row-1+by: the band spans both.
        found.push_back({std::min(start, start + by), std::max(row - 1, row - 1 + by), by, gain});
      }
      start = -1;
    }
  }
  // Only the most promising is tried: more cost a page's drawing each for
  // a few bytes at most.
  constexpr size_t kTried = 1;
  std::sort(found.begin(), found.end(), [](const Scroll& a, const Scroll& b) { return a.gain > b.gain; });
  if (found.size() > kTried) found.resize(kTried);
}

// count times a string, or the parameterised form once where that is shorter.
// (The repeated form is built only when it wins: a page step's would be
// 140 bytes, whose room musl's allocator mapped and unmapped each time.)
std::string Repeated(Presenter& p, const std::string& once, const std::string& counted, int count) {
  const std::string& param = Param(p, counted, count);
  const size_t timesSize = once.size() * static_cast<size_t>(std::max(count, 0));
  if (!param.empty() && (timesSize == 0 || param.size() < timesSize)) return param;
  std::string times;
  for (int i = 0; i < count; ++i) times += once;
  return times;
}

// Scrolls the band on the terminal and in shown. The rows that come free are
// blank in the pen of the rows that will stand there where the terminal
// erases with its pen, else unknown. False when the terminal cannot.
bool SendScroll(Presenter& p, const Screen& screen, const Scroll& scroll, std::string& out) {
  const TerminalStrings& s = p.strings;
  const int by = std::abs(scroll.by);
  const bool up = scroll.by > 0;
  const int freed = up ? scroll.bottom - by + 1 : scroll.top;  // first row that comes free
  const std::string dl = Repeated(p, s.dl1, s.dl, by), il = Repeated(p, s.il1, s.il, by);
  const bool byLines = !dl.empty() && !il.empty();
  const std::string forth = byLines ? std::string() : Repeated(p, up ? s.ind : s.ri, up ? s.indn : s.rin, by);
  if (!byLines && (s.csr.empty() || forth.empty())) return false;
  const Cell blank = GridRow(screen, freed)[kColumns - 1];
  const Pen pen = CellPen(p, blank);
  if (ErasesLike(p, pen)) SetPen(p, pen, out);
  if (byLines) {
    // Delete rows at one end of the band and insert as many at the other;
    // the rows below the band go back where they were.
    MoveTo(p, screen, up ? scroll.top : scroll.bottom - by + 1, 0, out);
    out += dl;
    if (!up || scroll.bottom < p.terminalRows - 1) {
      MoveTo(p, screen, freed, 0, out);
      out += il;
    }
  } else {
    out += Param(p, s.csr, scroll.top, scroll.bottom);
    p.cursorRow = p.cursorColumn = -1;
    MoveTo(p, screen, up ? scroll.bottom : scroll.top, 0, out);
    out += forth;
    out += Param(p, s.csr, 0, p.terminalRows - 1);
    p.cursorRow = p.cursorColumn = -1;
  }
  // The rows' facts move with them: where their cells and keys are kept,
  // known, and their hashes; the rows that come free take the places of
  // those scrolled away.
  const auto slot = p.shownSlots.begin();
  if (up) {
    std::rotate(slot + scroll.top, slot + scroll.top + by, slot + scroll.bottom + 1);
  } else {
    std::rotate(slot + scroll.top, slot + scroll.bottom - by + 1, slot + scroll.bottom + 1);
  }
  const auto move = [&](auto at) {
    if (up) {
      std::copy(at(scroll.top + by), at(scroll.bottom + 1), at(scroll.top));
    } else {
      std::copy_backward(at(scroll.top), at(scroll.bottom - by + 1), at(scroll.bottom + 1));
    }
  };
  move([&p](int r) { return p.shownRow.begin() + r; });
  move([&p](int r) { return p.shownHash.begin() + r; });
  move([&p](int r) { return p.shownHashed.begin() + r; });
  move([&p](int r) { return p.shownStamps.begin() + r; });
  const bool erased = ErasesLike(p, pen) && p.penKnown && p.pen == pen;
  // One row filled, the others copied from it (a page step frees most).
  Cell* first = ShownCells(p, freed);
  std::fill(first, first + kColumns, blank);
  const uint8_t key = CellKey(p, blank);
  std::memset(ShownKeys(p, freed), key, kColumns);
  p.shownKeyCosts[p.shownSlots[static_cast<size_t>(freed)]] = -1;
  for (int r = freed + 1; r < freed + by; ++r) {
    std::memcpy(ShownCells(p, r), first, sizeof(Cell) * kColumns);
    std::memset(ShownKeys(p, r), key, kColumns);
    p.shownKeyCosts[p.shownSlots[static_cast<size_t>(r)]] = -1;
  }
  std::fill(p.shownRow.begin() + freed, p.shownRow.begin() + freed + by, erased);
  std::fill(p.shownHashed.begin() + freed, p.shownHashed.begin() + freed + by, 0);
  std::fill(p.shownStamps.begin() + freed, p.shownStamps.begin() + freed + by, 0);
  return true;
}

// Draws every row. With the grid's row hashes (wanted), a row that then
// shows cell for cell as the grid has keeps its hash as the shown row's.
// The rows a scroll sent (moved) brought where they are wanted are known
// to be the grid's: FindScrolls compared them.
void DrawRows(Presenter& p, const Screen& screen, int height, int width, const std::vector<int>* tails,
              const std::vector<uint64_t>* wanted, const Scroll* moved, std::string& out) {
  for (int row = 0; row < height; ++row) {
    const size_t r = static_cast<size_t>(row);
    if (moved != nullptr && row >= moved->top && row <= moved->bottom && row + moved->by >= moved->top &&
        row + moved->by <= moved->bottom) {
      p.shownStamps[r] = GridStamp(screen, row);
      continue;
    }
    const bool exact = DrawRow(p, screen, row, width, tails != nullptr ? (*tails)[r] : kTailUnknown, out);
    p.shownHashed[r] = exact && wanted != nullptr;
    if (p.shownHashed[r]) p.shownHash[r] = (*wanted)[r];
  }
}

// The rows from the first that changed to the last, scrolled away as a
// whole: they all come free, blank, and only their text is sent (what a
// new page needs, where no row moved).
// Rows where no more than a figure or two changed (a status line) are left
// out at its ends: sending their few cells is cheaper than the whole row.
Scroll ClearedBand(const Presenter& p, const Screen& screen, int height) {
  constexpr int kFewCells = 4;
  const auto changed = [&](int row) {
    if (!p.shownRow[static_cast<size_t>(row)]) return kColumns;
    if (RowsEqual(p, screen, row, row)) return 0;
    int cells = 0;
    for (int c = 0; c < kColumns && cells <= kFewCells; ++c) {
      cells += !LooksAlike(p, ShownCells(p, row)[c], GridRow(screen, row)[c]);
    }
    return cells;
  };
  int first = 0, last = height - 1;
  while (first < height && changed(first) <= kFewCells) ++first;
  while (last > first && changed(last) <= kFewCells) --last;
  return first < last ? Scroll{first, last, last - first + 1, 0} : Scroll{};
}

// --- Choosing the way to present

// About the bytes DrawRow sends for a row where the columns differ show
// something else: a byte for each such cell, the cells passed over or a
// cursor move before it, and an erase for a blank end (tail: the row's
// ErasableTail). Pens are left out: they cost about alike in every way of
// presenting the same grid. Counting is far cheaper than building the
// bytes, so each way is weighed this way and only the cheapest is drawn.
constexpr int kMoveCost = 5;   // a cursor move, about ("\e[12;40H" less its longest forms)
constexpr int kScrollCost = 14;  // two moves, a line deleted and one inserted, about

// A byte for each cell, and before it one for each cell passed over since
// the last sent, at most a move's cost (a move's for the first): a cell
// counts once, and once more for each k = 1..kMoveCost where none of the k
// cells before it is sent. Those sets (alone[k]) shrink as k grows, so a
// cell's count is the first k it is missing from; its bits, worked out from
// them, are counted instead of each set.
int GapCost(Columns sent) {
  static_assert(kMoveCost == 5, "the count's bits below are for counts 1..6");
  Columns alone[kMoveCost + 1], near = 0;
  alone[0] = sent;
  for (int k = 1; k <= kMoveCost; ++k) {
    near |= sent << k;
    alone[k] = sent & ~near;
  }
  const Columns ones = alone[0] ^ alone[1] ^ alone[2] ^ alone[3] ^ alone[4] ^ alone[5];
  const Columns twos = (alone[1] & ~alone[3]) | alone[5];
  const Columns fours = alone[3];
  return Count(ones) + 2 * Count(twos) + 4 * Count(fours);
}

int SendCost(const Presenter& p, Columns differ, int tail) {
  const int erase = static_cast<int>(p.strings.el.size());
  if (tail >= 0 && Count(differ & ~Below(tail)) > erase) return GapCost(differ & Below(tail)) + erase + kMoveCost;
  return GapCost(differ);
}

// Each row's cost drawn over what shows, and drawn on a blank row (as a
// scroll leaves the rows that come free), each worked out once: every way
// of presenting is made of these but for the few rows a scroll keeps.
struct RowCosts {
  std::vector<int> tails;  // each row's ErasableTail, or kTailUnknown
  std::vector<int> over, fresh;
  Cell blank;          // the blank the fresh costs are for
  bool erased = false;  // whether the terminal leaves that blank, or nothing known
};

int Tail(Presenter& p, const Screen& screen, RowCosts& costs, int row) {
  int& tail = costs.tails[static_cast<size_t>(row)];
  if (tail == kTailUnknown) tail = ErasableTail(p, screen, row);
  return tail;
}

// The cost of a grid row drawn over shown row from (the same row, or the
// one it would be scrolled from).
int MovedRowCost(Presenter& p, const Screen& screen, int row, int from, RowCosts& costs) {
  if (RowsEqual(p, screen, row, from)) return 0;
  return SendCost(p, Differing(p, screen, row, from), Tail(p, screen, costs, row));
}

// The cost of presenting the grid after scrolling the band (as SendScroll
// leaves the rows: moved, or blank where the terminal erases with the pen
// of the rows to come, else unknown), or without scrolling (by 0); counting
// stops past limit, where that way has lost.
int PresentCost(Presenter& p, const Screen& screen, int height, const Scroll& scroll, int limit,
                RowCosts& costs) {
  const int by = scroll.by;
  const int freed = by > 0 ? scroll.bottom - by + 1 : scroll.top;
  const Cell blank = by != 0 ? GridRow(screen, freed)[kColumns - 1] : Cell{};
  const bool erased = by != 0 && ErasesLike(p, CellPen(p, blank));
  if (by != 0 && (costs.fresh.empty() || !(blank == costs.blank) || erased != costs.erased)) {
    costs.fresh.assign(static_cast<size_t>(height), -1);
    costs.blank = blank;
    costs.erased = erased;
  }
  int cost = by != 0 ? kScrollCost : 0;
  for (int row = 0; row < height && cost <= limit; ++row) {
    if (by == 0 || row < scroll.top || row > scroll.bottom) {
      int& over = costs.over[static_cast<size_t>(row)];
      if (over < 0) over = MovedRowCost(p, screen, row, row, costs);
      cost += over;
    } else if (const int from = row + by; from >= scroll.top && from <= scroll.bottom) {
      cost += MovedRowCost(p, screen, row, from, costs);
    } else {
      int& fresh = costs.fresh[static_cast<size_t>(row)];
      if (fresh < 0) {
        fresh = SendCost(p, DifferingFromBlank(p, screen, row, blank, erased), Tail(p, screen, costs, row));
      }
      cost += fresh;
    }
  }
  return cost;
}

// Sends the rows that changed: drawn over what shows, or after scrolling
// the rows that moved, or after scrolling away the band that changed,
// whichever is weighed the cheapest.
void SendChanges(Presenter& p, const Screen& screen, int height, int width, std::string& out) {
  std::vector<uint64_t>& wanted = p.wantedHashes;
  wanted.resize(static_cast<size_t>(height));
  p.sameAs.resize(static_cast<size_t>(height));
  WantedHashes(p, screen, height, wanted, p.sameAs);
  std::vector<Scroll>& scrolls = p.scrolls;
  FindScrolls(p, screen, height, wanted, p.sameAs, scrolls);
  // Sparing many rows (a line step) the scroll is sure to be shorter.
  constexpr int kSureGain = 160;
  if (!scrolls.empty() && scrolls.front().gain > kSureGain && SendScroll(p, screen, scrolls.front(), out)) {
    DrawRows(p, screen, height, width, nullptr, &wanted, &scrolls.front(), out);
    return;
  }
  if (const Scroll cleared = ClearedBand(p, screen, height); cleared.by != 0) scrolls.push_back(cleared);
  RowCosts costs;
  costs.tails.assign(static_cast<size_t>(height), kTailUnknown);
  costs.over.assign(static_cast<size_t>(height), -1);
  // The cleared band first (the likely way for a new page), so that the
  // others are counted only as long as they might still win.
  const Scroll* best = nullptr;
  int bestCost = std::numeric_limits<int>::max();
  for (auto it = scrolls.rbegin(); it != scrolls.rend(); ++it) {
    const int cost = PresentCost(p, screen, height, *it, bestCost, costs);
    if (cost < bestCost) best = &*it, bestCost = cost;
  }
  if (PresentCost(p, screen, height, Scroll{}, bestCost, costs) <= bestCost) best = nullptr;
  const bool scrolled = best != nullptr && SendScroll(p, screen, *best, out);
  DrawRows(p, screen, height, width, &costs.tails, &wanted, scrolled ? best : nullptr, out);
}

// --- The whole screen

// The attribute most cells have: the screen is cleared in it.
uint8_t CommonAttribute(const Screen& screen) {
  std::array<int, 256> count{};
  for (const Cell& cell : screen.slotCells) ++count[cell.attr];
  return static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Clears the terminal. Where the grid fills it and the terminal erases with
// its pen, in the most common pen, so that its blanks need not be sent.
void ClearAll(Presenter& p, const Screen& screen, std::string& out) {
  const uint8_t attr = CommonAttribute(screen);
  const Pen pen = p.pens[attr];
  const bool filled = p.terminalColumns == kColumns && p.terminalRows == screen.rows && ErasesLike(p, pen);
  p.penKnown = false;
  SetPen(p, filled ? pen : Pen{}, out);
  out += p.strings.clear;
  p.cursorRow = p.cursorColumn = 0;
  std::fill(p.shown.begin(), p.shown.end(), Cell{' ', attr});
  std::fill(p.shownRow.begin(), p.shownRow.end(), filled);
  std::fill(p.shownKeys.begin(), p.shownKeys.end(), p.blankKeys[attr]);
  std::fill(p.shownKeyCosts.begin(), p.shownKeyCosts.end(), -1);
  std::fill(p.shownHashed.begin(), p.shownHashed.end(), 0);
  std::fill(p.shownStamps.begin(), p.shownStamps.end(), 0);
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

std::string CellBytes(const Presenter& p, const Cell& cell) {
  if (cell.width == 0) return {};
  if (IsControl(cell.ch)) return " ";
  std::string bytes;
  if (p.inLocale == nullptr) {
    AppendUtf8(bytes, cell.ch);
    for (char32_t mark : cell.marks) {
      if (mark != 0 && !IsControl(mark)) AppendUtf8(bytes, mark);
    }
    return bytes;
  }
  // Marks are left out: the character alone, or its stand-in, is the base letter.
  bytes = p.inLocale(cell.ch);
  if (bytes.empty()) bytes = std::string(1, AsciiStandIn(cell.ch)) + (cell.width == 2 ? " " : "");
  return bytes;
}

std::string CapWith(const std::string& cap, int a, int b) {
  std::string bytes;
  if (cap.empty() || FillSimple(cap, a, b, bytes)) return bytes;
  const char* filled = tiparm(cap.c_str(), a, b);
  return filled != nullptr ? WithoutPadding(filled) : std::string();
}

TerminalStrings ReadTerminalStrings() {
  const auto cap = [](const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? std::string() : std::string(value);
  };
  // The strings without parameters are kept ready to send.
  const auto plain = [&cap](const char* name) { return WithoutPadding(cap(name).c_str()); };
  TerminalStrings s;
  s.cup = cap("cup");
  s.hpa = cap("hpa");
  s.cuf = cap("cuf");
  s.cr = plain("cr");
  s.cud1 = plain("cud1");
  s.il1 = plain("il1");
  s.dl1 = plain("dl1");
  s.il = cap("il");
  s.dl = cap("dl");
  s.indn = cap("indn");
  s.rin = cap("rin");
  s.csr = cap("csr");
  s.ind = plain("ind");
  s.ri = plain("ri");
  s.el = plain("el");
  s.clear = plain("clear");
  s.sgr0 = plain("sgr0");
  s.bold = plain("bold");
  s.rev = plain("rev");
  s.smul = plain("smul");
  s.setaf = cap("setaf");
  s.setab = cap("setab");
  s.civis = plain("civis");
  s.cnorm = plain("cnorm");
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
  presenter.shownRow.clear();
  presenter.shownKeys.clear();
  presenter.shownKeyCosts.clear();
  for (Presenter::PenChange& change : presenter.penChanges) change.key = 0;
  for (Presenter::FilledCap& filled : presenter.filledCaps) filled.cap = nullptr;
  presenter.shownSlots.clear();
  presenter.shownHash.clear();
  presenter.shownHashed.clear();
  presenter.shownStamps.clear();
  presenter.penKnown = false;
  presenter.cursorRow = presenter.cursorColumn = -1;
  presenter.cursorVisible = -1;
}

void PresentGrid(Presenter& p, const Screen& screen, std::string& out) {
  const int height = std::min<int>(screen.rows, p.terminalRows);
  const int width = std::min(kColumns, p.terminalColumns);
  out.reserve(out.size() + static_cast<size_t>(height) * kColumns);
  const bool fresh = p.shown.size() != screen.slotCells.size() || p.shownRows != screen.rows ||
                     p.shownBright != screen.brightBackgrounds;
  p.shownRows = screen.rows;
  p.shownBright = screen.brightBackgrounds;
  if (fresh) {
    for (size_t i = 0; i < 256; ++i) {
      const Pen pen = PenFor(static_cast<uint8_t>(i), p.shownBright, p.colours);
      p.pens[i] = pen;
      p.blankLooks[i] = pen.reverse || pen.underline ? kNoBlankLook : static_cast<int8_t>(pen.bg);
      p.blankKeys[i] = BlankKey(p.blankLooks[i]);
    }
  }
  p.wantedKeys.resize(screen.slotCells.size());
  p.wantedKeyed.assign(screen.rows, 0);
  if (fresh) {
    p.shown.assign(screen.slotCells.size(), Cell{});
    p.shownKeys.assign(screen.slotCells.size(), 0);
    p.shownKeyCosts.assign(screen.rows, -1);
    p.shownSlots.resize(screen.rows);
    std::iota(p.shownSlots.begin(), p.shownSlots.end(), uint8_t{0});
    p.shownRow.assign(screen.rows, 0);
    p.shownHash.assign(screen.rows, 0);
    p.shownHashed.assign(screen.rows, 0);
    p.shownStamps.assign(screen.rows, 0);
    ClearAll(p, screen, out);
    DrawRows(p, screen, height, width, nullptr, nullptr, nullptr, out);
  } else {
    SendChanges(p, screen, height, width, out);
  }
  const int visible = CursorVisible(screen) ? 1 : 0;
  if (visible != p.cursorVisible) {
    out += visible ? p.strings.cnorm : p.strings.civis;
    p.cursorVisible = visible;
  }
  if (visible) MoveTo(p, screen, screen.cursorRow - 1, screen.cursorColumn - 1, out);
}

}  // namespace quire
