// Wrapping a line: the line cut into units (a character, a mark, an escaped
// mark's backslash and brace), then pieces laid greedily, breaking at the
// last run of spaces that fits.
#include "wrap.h"

#include "manuscript/manuscript.h"
#include "markup.h"
#include "screen/charset.h"
#include "stand_in.h"

namespace quire {

namespace {

constexpr uint8_t kStyleOns[] = {kBoldOn, kItalicOn, kUnderlineOn};

// A piece of the line that is never split.
struct Unit {
  size_t begin = 0, end = 0;  // bytes of the line
  int width = 0;              // columns, for all but a tab
  int column = 1;             // source column
  bool tab = false, space = false;
  uint8_t style = 0;          // the style code of a style mark
};

// The styles on, as a bit per entry of kStyleOns.
unsigned Switch(unsigned on, uint8_t style) {
  for (unsigned i = 0; i < 3; ++i) {
    if (style == kStyleOns[i]) return on | 1u << i;
    if (style == StyleOff(kStyleOns[i])) return on & ~(1u << i);
  }
  return on;
}

std::vector<Unit> Units(std::string_view line, int column) {
  std::vector<Unit> units;
  for (size_t pos = 0; pos < line.size();) {
    Unit u{pos, pos + 1, 1, column};
    if (line[pos] == '\\' && MarkAt(line, pos + 1)) {
      u.end = pos + 2;  // the backslash shows nothing, the brace is text
      column += 2;
    } else if (const Mark* mark = MarkAt(line, pos)) {
      u.end = pos + mark->token.size();
      u.width = mark->code == '\\' ? 1 : 0;
      u.style = IsStyleCode(mark->code) ? mark->code : 0;
      column += static_cast<int>(mark->token.size());
    } else {
      u.tab = line[pos] == '\t';
      u.space = line[pos] == ' ';
      if (line[pos] == '\f') u.width = 0;
      size_t next = pos;
      const char32_t ch = DecodeWholeUtf8(line, next);
      if (ch != kBadUtf8) {
        u.width = line[pos] == '\f' ? 0 : BoundWidth(ch);
      }
      u.end = next;
      ++column;
    }
    units.push_back(u);
    pos = u.end;
  }
  return units;
}

// Columns after unit u placed at column `at` of its line.
int Advance(const Unit& u, int at) { return u.tab ? (at / 8 + 1) * 8 : at + u.width; }

std::string Marks(unsigned on, bool off) {
  std::string marks;
  for (unsigned i = 0; i < 3; ++i) {
    const unsigned bit = off ? 2 - i : i;  // off in the reverse order
    if (!(on & 1u << bit)) continue;
    for (const Mark& mark : kMarks) {
      if (mark.code == (off ? StyleOff(kStyleOns[bit]) : kStyleOns[bit])) marks += mark.token;
    }
  }
  return marks;
}

}  // namespace

int BoundLineWidth(std::string_view line) {
  int width = 0;
  for (const Unit& u : Units(line, 1)) width = Advance(u, width);
  return width;
}

std::vector<WrappedLine> WrapLine(std::string_view line, int width, int firstColumn) {
  const std::vector<Unit> units = Units(line, firstColumn);
  std::vector<unsigned> stylesBefore(units.size() + 1, 0);  // styles on before each unit
  for (size_t i = 0; i < units.size(); ++i) stylesBefore[i + 1] = Switch(stylesBefore[i], units[i].style);
  std::vector<WrappedLine> lines;
  size_t start = 0;
  while (start < units.size()) {
    size_t end = start, breakAt = start;  // breakAt: start of the last run of spaces after a word
    int at = 0;
    for (; end < units.size(); ++end) {
      const int next = Advance(units[end], at);
      if (next > width && !units[end].space && end > start) break;
      if (units[end].space && end > start && !units[end - 1].space) breakAt = end;
      at = next;
    }
    size_t resume = end;  // the first unit of the next line
    if (end < units.size() && breakAt > start) {
      end = breakAt;
      for (resume = breakAt; resume < units.size() && units[resume].space;) ++resume;
    }
    if (end == units.size()) {  // the rest fits: trailing spaces stay as they were
      resume = end;
    }
    WrappedLine piece;
    piece.text = Marks(stylesBefore[start], false);
    piece.reopened = piece.text.size();
    piece.column = units[start].column;
    piece.text += line.substr(units[start].begin, units[end - 1].end - units[start].begin);
    if (resume < units.size()) piece.text += Marks(stylesBefore[end], true);
    lines.push_back(std::move(piece));
    start = resume;
  }
  if (lines.empty()) lines.push_back(WrappedLine{std::string(line), firstColumn, 0});
  return lines;
}

}  // namespace quire
