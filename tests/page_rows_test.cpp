// DrawLine's rows against the rows the placing routine gives item by item
// (DrawLineByItems, the way every line used to be drawn): on real texts of
// both kinds and on lines made to sit on each rule's edge, at several
// margins and sideways offsets, every cell the same (character, colour,
// width, marks) over whatever the row held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "guide.h"
#include "manuscript/unicode.h"
#include "support/harness.h"
#include "support/unicode_manuscript.h"
#include "viewer/colours.h"
#include "viewer/movements.h"
#include "viewer/page.h"

namespace quire {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Manuscript Bound(const std::string& source, bool compress) {
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  BindOptions options;
  options.compress = compress;
  EXPECT_TRUE(BindSource(source, "text", m, diagnostics, options));
  return m;
}

Manuscript Guide() {
  Manuscript m;
  std::string error;
  EXPECT_TRUE(LoadManuscriptImage(BuiltInManuscript(), m, error)) << error;
  return m;
}

// Stored classic lines on the edges: a line that fills column 80 and one
// that passes it by a character or by a word (dropped unscrolled), a TAB
// at column 73, '~', style switches, control codes, words whose letters
// are a TAB, '~' and a style code (a word's characters are plain), a word
// code whose entry is empty, a line whose words make it longer than 255.
Manuscript ClassicEdges() {
  FixtureOptions o;
  o.compressed = true;
  o.words = {"the", "ab\tc", "x~y", "s\x05t", ""};
  const std::string the = "\x7f", tab = "\x80", tilde = "\x81", style = "\x82", empty = "\x83";
  std::vector<std::string> lines = {
      std::string(80, 'a'),
      std::string(81, 'b'),
      std::string(77, 'c') + the,
      std::string(78, 'd') + the,
      std::string(72, 'e') + "\tf",
      "a~b",
      "plain \x05" "bold\x04 plain",
      "\x01\x02\x07\x0b control codes \xb0\xdb",
      the + " " + tab + " " + tilde + " " + style + " " + empty + " end",
      "",
      std::string(200, 'g') + the,
      std::string(250, 'h') + the + the,  // more than a plain line's 255 characters
      "\x06" + std::string(50, 'i') + "\x05" + std::string(50, 'j') + "\x03 to the end",
      std::string(76, 'k') + "\x06" + the + "\x05",
  };
  return MakeManuscript(lines, o);
}

// Unicode lines on the edges: printable ASCII that fills column 80, then a
// mark or a style switch and a mark right after column 80 (they join the
// character in 80), a control byte, a wide and a non-ASCII character
// before or past the edge, a long line, a TAB, an empty line.
std::string UnicodeEdges() {
  const std::string eighty(80, 'a'), acute = "\xcc\x81";
  const std::vector<std::string> lines = {
      eighty,
      eighty + acute,
      eighty + "\x05" + acute,
      eighty + "b" + acute,
      eighty + "\x05" "b",
      std::string(79, 'c') + acute,
      "\x01" + eighty,
      eighty + "\x01",
      "caf\xc3\xa9 " + eighty,
      eighty + "\xe6\x97\xa5",
      std::string(78, 'd') + "\xe6\x97\xa5" + "e",
      "\ttab",
      std::string(300, 'f'),
      "\x04" "bold\x05 plain",
      "\x06" + std::string(50, 'g') + "\x05" + std::string(50, 'h') + "\x03 to the end",
      std::string(79, 'i') + "\x06" "j\x05" "k",
      "",
  };
  std::string text;
  for (const std::string& line : lines) (text += line) += '\n';
  return text;
}

// Every line of m drawn both ways at each margin and offset, over a row
// that held other cells (a colour, a wide character, marks).
void ExpectSameRows(const char* what, const Manuscript& manuscript) {
  for (const uint8_t margin : {0, 4}) {
    Harness h{Manuscript(manuscript)};
    ApplyColourScheme(h.viewer, 0);
    h.manuscript.header.leftMargin = margin;
    for (const uint16_t offset : {0, 1, 3, 40, 79, 80, 81, 200}) {
      h.viewer.state.columnOffset = offset;
      for (LineNumber n = 1; n <= TotalLines(h.manuscript) + 1; ++n) {
        std::vector<Cell> rows[2];
        for (int way = 0; way < 2; ++way) {
          WriteAt(h.screen, 1, 2, 0x4F, std::string(80, '#'));
          WriteCharAt(h.screen, 40, 2, 0x4F, U'\u65e5');
          AddMark(h.screen, 10, 2, U'\u0301');
          if (way == 0) {
            DrawLine(h.viewer, n, 2);
          } else {
            DrawLineByItems(h.viewer, n, 2);
          }
          rows[way].assign(CellAt(h.screen, 1, 2), CellAt(h.screen, 1, 2) + kColumns);
        }
        ASSERT_TRUE(rows[0] == rows[1]) << what << ", line " << n << ", margin " << int{margin} << ", offset "
                                        << offset << ": \"" << RowText(h.screen, 2) << "\"";
      }
    }
  }
}

TEST(DrawLine, RowsAsThePlacingRoutineGivesThem) {
  const std::string licence = FileText("/usr/share/common-licenses/GPL-3");
  ASSERT_FALSE(licence.empty());
  const struct {
    const char* what;
    Manuscript manuscript;
  } texts[] = {
      {"GPL-3, compressed", Bound(licence, true)},
      {"GPL-3, its lines as characters", Bound(licence, false)},
      {"the guide", Guide()},
      {"classic edges", ClassicEdges()},
      {"GPL-3, Unicode", UnicodeManuscript(licence)},
      {"Unicode edges", UnicodeManuscript(UnicodeEdges())},
  };
  for (const auto& text : texts) ExpectSameRows(text.what, text.manuscript);
}

// The text rows' cells, row 2 first.
std::vector<Cell> TextRows(const Screen& screen) {
  std::vector<Cell> cells;
  for (int row = 2; row < screen.rows; ++row) cells.insert(cells.end(), RowCells(screen, row), RowCells(screen, row) + kColumns);
  return cells;
}

// A page moved from one top line to another leaves the rows DrawPage draws
// there, whatever happened to the rows in between: a highlight, a line
// step, another text colour, a sideways scroll, lines that came past the old
// end. The rows that stay and still show their lines are moved, not drawn
// again (they keep their stamps).
TEST(MovePage, LeavesThePageDrawPageDraws) {
  std::string text;
  for (int n = 1; n <= 60; ++n) text += "line " + std::to_string(n) + (n % 7 == 0 ? " \x06styled\x05 words\n" : "\n");
  const std::string more = "a line that came later\nand another\n";
  enum class Meanwhile { nothing, highlight, lineDown, lineUp, colours, sideways, grown };
  const struct {
    const char* what;
    LineNumber from, to;
    Meanwhile meanwhile;
    bool kept;  // the rows that stay keep their stamps
  } cases[] = {
      {"five rows on", 1, 6, Meanwhile::nothing, true},
      {"five rows back", 20, 15, Meanwhile::nothing, true},
      {"all but one row on", 1, 23, Meanwhile::nothing, true},
      {"a whole page on", 1, 24, Meanwhile::nothing, false},
      {"far on", 1, 40, Meanwhile::nothing, false},
      {"nowhere", 10, 10, Meanwhile::nothing, true},
      {"on, over a highlight", 1, 6, Meanwhile::highlight, true},
      {"on, after a line down", 1, 6, Meanwhile::lineDown, true},
      {"back, after a line up", 20, 15, Meanwhile::lineUp, true},
      {"on, after a colour change", 1, 6, Meanwhile::colours, false},
      {"on, after a sideways scroll", 1, 6, Meanwhile::sideways, false},
      {"near the end, after lines came", 40, 42, Meanwhile::grown, true},
  };
  for (const auto& c : cases) {
    Harness h{UnicodeManuscript(text)};
    ApplyColourScheme(h.viewer, 0);
    h.viewer.state.topLine = c.from;
    DrawPage(h.viewer);
    LineNumber from = c.from;
    switch (c.meanwhile) {
      case Meanwhile::nothing: break;
      case Meanwhile::highlight: ColourRun(h.screen, 1, 12, h.viewer.state.foundColour, 4); break;
      case Meanwhile::lineDown: LineDown(h.viewer), ++from; break;
      case Meanwhile::lineUp:
        ScrollTextArea(h.viewer, true);
        DrawLine(h.viewer, --h.viewer.state.topLine, 2);
        --from;
        break;
      case Meanwhile::colours: h.viewer.state.textColour = 0x1E; break;
      case Meanwhile::sideways: h.viewer.state.columnOffset = 2; break;
      case Meanwhile::grown: {
        std::string error;
        ASSERT_TRUE(AppendUnicodePiece(h.manuscript, 2, static_cast<uint32_t>(more.size()),
                                       CompressUnicodePiece(more, kViewCompressionLevel), error))
            << error;
        break;
      }
    }
    // A row of text that stays on the page on every move that keeps rows
    // (rows left blank share a stamp wherever they stand).
    const int staying = std::min<int>(c.to >= from ? 2 + static_cast<int>(c.to - from) : 2, h.screen.rows - 1);
    const uint64_t stayingStamp = h.screen.rowStamps[static_cast<size_t>(staying - 1)];
    h.viewer.state.topLine = c.to;
    MovePage(h.viewer, from);

    Harness drawn{Manuscript(h.manuscript)};
    drawn.viewer.state = h.viewer.state;
    DrawPage(drawn.viewer);
    EXPECT_TRUE(TextRows(h.screen) == TextRows(drawn.screen)) << c.what;
    const long shift = long{c.to} - long{from};
    const bool kept = std::find(h.screen.rowStamps.begin(), h.screen.rowStamps.end(), stayingStamp) !=
                      h.screen.rowStamps.end();
    EXPECT_EQ(kept, c.kept) << c.what << " (moved by " << shift << ")";
  }
}

}  // namespace
}  // namespace quire
