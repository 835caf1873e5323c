// The rules, restated plainly: a line's plain text is its items' characters
// in order (a TAB eight blanks, a word its entry, '~' itself, style codes
// only when kept), cut at 255. Its endless row is the margin's blanks, then
// every shown character in the style in force, then blanks in the style at
// the line's end. Scrolled, the screen shows the endless row's columns
// offset + 1 to offset + 80; unscrolled it shows the line as drawn by the
// old rule (a TAB from column 73 and a word that would pass column 80 are
// dropped, and what follows takes their place).
#include "line_checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "manuscript/line_decoder.h"
#include "search/highlight.h"
#include "terminal/headless.h"
#include "viewer/page.h"

namespace quire {

namespace {

constexpr uint8_t kText = 0x07, kStyle = 0x0E, kStale = 0x4F;

[[noreturn]] void Broken(const char* rule, int line, int offset, int column) {
  std::fprintf(stderr, "broken: %s (line %d, offset %d, column %d)\n", rule, line, offset, column);
  std::abort();
}

struct Shown {
  uint8_t ch;
  bool styled;
};

// The characters of a stored line, as ExpandLine gives them before the cut.
std::string PlainOf(const Manuscript& m, const StoredLine& line, bool keepStyles) {
  std::string plain;
  for (size_t i = 0; i < line.length; ++i) {
    const uint8_t b = line.bytes[i];
    if (b == kTabCode) {
      plain += "        ";
    } else if (IsWordCode(m, line, b)) {
      plain += WordFor(m, b);
    } else if (keepStyles || !IsStyleCode(b)) {
      plain += static_cast<char>(b);
    }
  }
  return plain;
}

// The endless row from column 1, and the style at the line's end.
std::vector<Shown> EndlessRow(const Manuscript& m, const StoredLine& line, bool& styledAtEnd) {
  std::vector<Shown> row(m.header.leftMargin, Shown{' ', false});
  bool styled = false;
  for (size_t i = 0; i < line.length; ++i) {
    const uint8_t b = line.bytes[i];
    if (IsStyleCode(b)) {
      styled = IsStyleOn(b);
    } else if (b == kTabCode) {
      row.insert(row.end(), 8, Shown{' ', styled});
    } else if (IsWordCode(m, line, b)) {
      for (const char ch : WordFor(m, b)) row.push_back({static_cast<uint8_t>(ch), styled});
    } else if (b != kHiddenChar) {
      row.push_back({b, styled});
    }
  }
  styledAtEnd = styled;
  return row;
}

// The unscrolled row by the old rule, columns 1..80.
std::vector<Shown> UnscrolledRow(const Manuscript& m, const StoredLine& line) {
  std::vector<Shown> row(80, Shown{' ', false});
  int c = m.header.leftMargin + 1;
  bool styled = false;
  for (size_t i = 0; i < line.length; ++i) {
    const uint8_t b = line.bytes[i];
    if (IsStyleCode(b)) {
      styled = IsStyleOn(b);
    } else if (b == kTabCode) {
      if (c < 73) {
        for (int k = 0; k < 8; ++k) row[static_cast<size_t>(c - 1 + k)] = {' ', styled};
        c += 8;
      }
    } else if (IsWordCode(m, line, b)) {
      const std::string_view word = WordFor(m, b);
      if (c + static_cast<int>(word.size()) <= 81) {
        for (const char ch : word) row[static_cast<size_t>(c++ - 1)] = {static_cast<uint8_t>(ch), styled};
      }
    } else if (b != kHiddenChar && c <= 80) {
      row[static_cast<size_t>(c++ - 1)] = {b, styled};
    }
  }
  for (int k = c; k <= 80; ++k) row[static_cast<size_t>(k - 1)] = {' ', styled};
  return row;
}

void CheckExpanded(const Manuscript& m, uint16_t n, const StoredLine& line) {
  for (const bool keepStyles : {false, true}) {
    PlainLine plain;
    ExpandLine(m, n, keepStyles, plain);
    std::string want = PlainOf(m, line, keepStyles);
    if (want.size() > kPlainLineCapacity) want.resize(kPlainLineCapacity);
    if (plain.text() != want) Broken("ExpandLine gives the line's characters", n, 0, 0);
  }
}

// The row that DrawLine drew, and the highlight's columns for the same offset.
void CheckRow(const Viewer& viewer, uint16_t n, int offset, const std::vector<Shown>& want) {
  const Screen& screen = *viewer.screen;
  for (int column = 1; column <= 80; ++column) {
    const Cell* cell = CellAt(screen, column, 2);
    const Shown& w = want[static_cast<size_t>(column - 1)];
    if (CellCode(cell->ch) != w.ch || cell->attr != (w.styled ? kStyle : kText)) {
      Broken("DrawLine shows the row's columns", n, offset, column);
    }
  }
  ShownColumns columns;
  FindShownColumns(viewer, n, static_cast<uint8_t>(offset), columns);
  PlainLine plain;
  ExpandLine(*viewer.manuscript, n, false, plain);
  // The columns cover the whole line; the plain text, and so the search,
  // stops at its capacity.
  const bool cut = plain.length == kPlainLineCapacity;
  for (size_t e = 0; e < columns.size(); ++e) {
    const int column = columns[e];
    if (column == 0) continue;
    if ((e >= plain.length && !cut) || column > 80) Broken("a highlight column lies outside", n, offset, column);
    if (e < plain.length && CellCode(CellAt(screen, column, 2)->ch) != plain.chars[e]) {
      Broken("the highlight covers its character", n, offset, column);
    }
  }
}

void CheckDrawn(Viewer& viewer, uint16_t n, const StoredLine& line) {
  const Manuscript& m = *viewer.manuscript;
  bool styledAtEnd = false;
  const std::vector<Shown> endless = EndlessRow(m, line, styledAtEnd);
  const std::vector<Shown> unscrolled = UnscrolledRow(m, line);
  std::vector<Shown> want(80);
  for (int offset = 0; offset <= kMaxColumnOffset; ++offset) {
    viewer.state.columnOffset = static_cast<uint8_t>(offset);
    WriteAt(*viewer.screen, 1, 2, kStale, std::string(80, '#'));
    DrawLine(viewer, n, 2);
    for (int column = 1; column <= 80; ++column) {
      const size_t at = static_cast<size_t>(offset + column - 1);
      want[static_cast<size_t>(column - 1)] =
          offset == 0 ? unscrolled[static_cast<size_t>(column - 1)]
                      : at < endless.size() ? endless[at] : Shown{' ', styledAtEnd};
    }
    CheckRow(viewer, n, offset, want);
  }
}

}  // namespace

void CheckLines(Manuscript& manuscript, int lines) {
  static Screen screen;
  static Headless headless;
  static bool started = false;
  if (!started) StartHeadless(screen, headless, 25, true);
  started = true;
  Viewer viewer;
  viewer.screen = &screen;
  viewer.manuscript = &manuscript;
  viewer.state.textColour = kText;
  viewer.state.styleColour = kStyle;
  viewer.state.marginText.assign(manuscript.header.leftMargin, ' ');
  const int last = std::min<int>(manuscript.header.lineCount, lines);
  for (int n = 1; n <= last; ++n) {
    const StoredLine line = OpenLine(manuscript, static_cast<uint16_t>(n));
    CheckExpanded(manuscript, static_cast<uint16_t>(n), line);
    CheckDrawn(viewer, static_cast<uint16_t>(n), line);
  }
  // A line past the end is empty and blank.
  const auto beyond = static_cast<uint16_t>(manuscript.header.lineCount + 1);
  PlainLine plain;
  ExpandLine(manuscript, beyond, true, plain);
  if (plain.length != 0) Broken("a line past the end is empty", beyond, 0, 0);
  DrawLine(viewer, beyond, 2);
  for (int column = 1; column <= 80; ++column) {
    if (CellAt(screen, column, 2)->ch != U' ') Broken("a line past the end is blank", beyond, 0, column);
  }
}

}  // namespace quire
