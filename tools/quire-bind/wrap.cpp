// Wrapping a line: the line cut into units (a character with the marks
// that join it, a mark, an escaped mark's backslash and brace), then pieces
// laid greedily, breaking at the last place that fits: a run of spaces, or
// by display widths the side of a wide character.
#include "wrap.h"

#include <algorithm>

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
  bool wide = false;          // by display widths: a line may break beside it
  bool noBreakBefore = false, noBreakAfter = false;  // closing and opening punctuation
};

// Punctuation that does not begin a line (closing marks, small kana, the
// prolonged sound mark) and that does not end one (opening marks).
constexpr std::u32string_view kNoBreakBefore =
    U".,:;!?)]}\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015"
    U"\u3009\u300B\u3017\u3019\u301B\u30FB\u30FC\u3005\u309D\u309E\u30FD\u30FE"
    U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E"
    U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6";
constexpr std::u32string_view kNoBreakAfter = U"([{\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\u3016\u3018\u301A";

bool AmongChars(std::u32string_view set, char32_t ch) { return set.find(ch) != std::u32string_view::npos; }

// True when a line may break between units a and b (b following a), by the
// side of a wide character: both characters, neither a space.
bool BreaksBeside(const Unit& a, const Unit& b) {
  const auto plain = [](const Unit& u) { return !u.tab && !u.space && u.style == 0 && u.width > 0; };
  return plain(a) && plain(b) && (a.wide || b.wide) && !a.noBreakAfter && !b.noBreakBefore;
}

// The styles on, as a bit per entry of kStyleOns.
unsigned Switch(unsigned on, uint8_t style) {
  for (unsigned i = 0; i < 3; ++i) {
    if (style == kStyleOns[i]) return on | 1u << i;
    if (style == StyleOff(kStyleOns[i])) return on & ~(1u << i);
  }
  return on;
}

// Whether the unit before pos ends in U+200D ZERO WIDTH JOINER right at pos.
bool AfterJoiner(const std::vector<Unit>& units, std::string_view line, size_t pos) {
  return !units.empty() && units.back().end == pos && pos >= 3 && line.substr(pos - 3, 3) == "\u200D";
}

std::vector<Unit> Units(std::string_view line, int column, WidthRule rule) {
  std::vector<Unit> units;
  units.reserve(line.size());
  for (size_t pos = 0; pos < line.size();) {
    Unit u{pos, pos + 1, 1, column};
    const char c = line[pos];
    if (c >= ' ' && c <= '~' && c != '{' && c != '\\') {
      // Printable ASCII other than a mark's brace or a backslash (most of
      // most lines): one column, never a mark, never joined to the
      // character before but, unless a space, after a joiner.
      ++column;
      u.space = c == ' ';
      if (rule == WidthRule::kDisplay && !u.space) {
        if (AfterJoiner(units, line, pos)) {
          units.back().end = u.end;
          units.back().width += u.width;
          ++pos;
          continue;
        }
        u.noBreakBefore = c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '?' || c == ')' ||
                          c == ']' || c == '}';
        u.noBreakAfter = c == '(' || c == '[';
      }
      units.push_back(u);
      ++pos;
      continue;
    }
    if (c == '\\' && MarkAt(line, pos + 1)) {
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
        u.width = line[pos] == '\f' ? 0 : BoundCharWidth(ch, rule);
      }
      u.end = next;
      ++column;
      if (rule == WidthRule::kDisplay) {
        // A mark or joiner of no columns stays with the character before it.
        const bool joins = u.width == 0 && !u.tab && line[pos] != '\f' && !units.empty() && units.back().width > 0 &&
                           !units.back().tab && units.back().style == 0 && units.back().end == pos;
        const bool afterJoiner = AfterJoiner(units, line, pos);
        if (joins || (afterJoiner && !u.space && !u.tab)) {
          units.back().end = u.end;
          units.back().width += u.width;
          pos = u.end;
          continue;
        }
        u.wide = u.width == 2;
        u.noBreakBefore = AmongChars(kNoBreakBefore, ch);
        u.noBreakAfter = AmongChars(kNoBreakAfter, ch);
      }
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

int BoundCharWidth(char32_t ch, WidthRule rule) {
  return rule == WidthRule::kDisplay ? CharWidth(ch) : BoundWidth(ch);
}

int BoundLineWidth(std::string_view line, WidthRule rule) {
  // Printable ASCII and marks (most lines of most texts) are measured
  // without their units, by either rule: a column a character, a mark none
  // ({\} one), an escaped mark's backslash and brace one.
  int width = 0;
  bool plain = true;
  for (size_t pos = 0; plain && pos < line.size();) {
    const char c = line[pos];
    if (c < ' ' || c > '~') {
      plain = false;
    } else if (const Mark* mark = c == '{' ? MarkAt(line, pos) : nullptr) {
      width += mark->code == '\\' ? 1 : 0;
      pos += mark->token.size();
    } else {
      ++width;
      pos += c == '\\' && MarkAt(line, pos + 1) ? 2 : 1;
    }
  }
  if (plain) return width;
  width = 0;
  for (const Unit& u : Units(line, 1, rule)) width = Advance(u, width);
  return width;
}

std::vector<WrappedLine> WrapLine(std::string_view line, int width, int firstColumn, WidthRule rule) {
  const std::vector<Unit> units = Units(line, firstColumn, rule);
  std::vector<unsigned> stylesBefore(units.size() + 1, 0);  // styles on before each unit
  for (size_t i = 0; i < units.size(); ++i) stylesBefore[i + 1] = Switch(stylesBefore[i], units[i].style);
  std::vector<WrappedLine> lines;
  size_t start = 0;
  while (start < units.size()) {
    // breakAt: the last place to break, the start of a run of spaces after
    // a word or a unit beside a wide character
    size_t end = start, breakAt = start;
    int at = 0;
    for (; end < units.size(); ++end) {
      const int next = Advance(units[end], at);
      const bool beside = end > start && BreaksBeside(units[end - 1], units[end]);
      if (next > width && !units[end].space && end > start) {
        if (beside) breakAt = end;
        break;
      }
      if ((units[end].space && end > start && !units[end - 1].space) || beside) breakAt = end;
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
