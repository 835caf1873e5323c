// Start-up, the page and the bars, on the headless screen.
#include <gtest/gtest.h>

#include <memory>

#include "manuscript/line_decoder.h"
#include "menu/section_menu.h"
#include "support/commands.h"
#include "support/harness.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

// Builds small manuscripts, draws them through the viewer and reads back the screen's characters
// and colours. DrawLine is checked in two ways: tables of hand-written rows go through LineHarness
// and CheckLineCases, and a sweep over the sideways offsets is compared with a row that EndlessRow
// works out from the expanded text. The tests of lines and pages apply the colour scheme
// themselves, while those of the bars and of scrolling run StartViewer first. Commands and the
// console colour have to be set before that call, since the first screen is drawn in it.
constexpr uint8_t kText = 0x07, kStyle = 0x0E;  // scheme 0

// DrawLine of one stored line on row 2, with margin and sideways offset.
struct LineCase {
  const char* what;
  // Bytes as the manuscript holds them, so style codes, '~' and word codes stand here undecoded.
  std::string stored;
  uint8_t margin;
  uint8_t offset;
  // Compared as a prefix; trailing blanks in it prove that nothing follows the text there.
  std::string shown;        // the row's first characters
  int styledFrom = 0;       // first column in styleColour (0: none)
  // Last styled column, itself included: 3 and 80 mean columns 3 to 80.
  int styledTo = 0;
};

// Words of the compressed cases: codes 127 and 128.
const std::vector<std::string> kWords = {"the", "quick"};

// Makes a one-line manuscript with a viewer on it, ready for DrawLine. The word list is set for
// compressed cases alone.
std::unique_ptr<Harness> LineHarness(const std::string& stored, uint8_t margin, bool compressed) {
  FixtureOptions o;
  o.leftMargin = margin;
  o.compressed = compressed;
  if (compressed) o.words = kWords;
  auto h = std::make_unique<Harness>(MakeManuscript({stored}, o));
  ApplyColourScheme(h->viewer, 0);
  // StartViewer is not run here, so the margin's blanks are put in by hand, as many as the
  // header's leftMargin.
  h->viewer.state.marginText.assign(margin, ' ');
  return h;
}

// Gives each case a harness of its own, so no style or offset carries over. The text checks go on
// after a failure, but ASSERT_EQ returns from this function at the first wrong column, and the
// cases after it are then not run.
void CheckLineCases(const std::vector<LineCase>& cases, bool compressed) {
  for (const LineCase& c : cases) {
    const std::unique_ptr<Harness> owner = LineHarness(c.stored, c.margin, compressed);
    Harness& h = *owner;
    h.viewer.state.columnOffset = c.offset;
    // 0x4F is neither kText nor kStyle and no stored line holds '#', so a cell that DrawLine
    // leaves alone fails on both its character and its colour.
    WriteAt(h.screen, 1, 2, 0x4F, std::string(80, '#'));  // stale content to cover
    DrawLine(h.viewer, 1, 2);
    EXPECT_EQ(h.Row(2).substr(0, c.shown.size()), c.shown) << c.what;
    EXPECT_EQ(h.Row(2).find('#'), std::string::npos) << c.what;
    for (int col = 1; col <= 80; ++col) {
      // With styledFrom 0 the whole row, blanks after the text included, must be in the text
      // colour.
      const bool styled = c.styledFrom && col >= c.styledFrom && col <= c.styledTo;
      ASSERT_EQ(h.Attr(col, 2), styled ? kStyle : kText) << c.what << " column " << col;
    }
  }
}

TEST(DrawLine, Unscrolled) {
  const std::string seventyOne(71, '.');
  const std::string seventyTwo(72, '.');
  // A TAB needs room for all its eight blanks: after 71 characters it fills 72 to 79 and Z lands
  // in 80; after 72 it would end in 80, is dropped, and Z takes column 73. The literals are split
  // after a style code because a hex escape would otherwise swallow a following letter from a to
  // f.
  CheckLineCases({
      {"margin puts text after blanks", "abc", 3, 0, "   abc "},
      {"a TAB is eight blanks wherever it stands", "a\tb", 0, 0, "a        b"},
      {"hidden ~ takes no column", "a~b", 0, 0, "ab "},
      {"TAB at column 72 fills 72..79", seventyOne + "\tZ", 0, 0, seventyOne + "        Z"},
      {"TAB at column 73 is dropped", seventyTwo + "\tZ", 0, 0, seventyTwo + "Z       "},
      {"character 81 is dropped", std::string(80, 'a') + "b", 0, 0, std::string(80, 'a')},
      {"bold left on runs to column 80", "ab\x06" "cd", 0, 0, "abcd", 3, 80},
      {"style off returns to text colour", "\x10" "ab\x11" "cd", 0, 0, "abcd", 1, 2},
      {"empty line with margin", "", 5, 0, "        "},
  }, false);
}

// Scrolled sideways the row shows the line's columns offset + 1 on, as the
// line stands on an endless row.
TEST(DrawLine, Sideways) {
  const std::string seventyTwo(72, '.');
  // Columns are counted on the whole line before the view is cut. In "\tx" the TAB takes columns 1
  // to 8 and x column 9, so offset 5 leaves three blanks and puts x in column 4. Style codes left
  // of the view still act: a style switched on there colours what shows, and also the blanks after
  // the line's end.
  CheckLineCases({
      {"offset 1 shows from the second character", "abc", 0, 1, "bc  "},
      {"offset 2 shows the last one", "abc", 0, 2, "c   "},
      {"offset 3 shows nothing", "abc", 0, 3, "    "},
      {"the margin scrolls like text", "abc", 4, 2, "  abc "},
      {"scrolled past the margin", "abc", 4, 5, "bc "},
      {"a TAB's remaining blanks", "\tx", 0, 5, "   x "},
      {"a TAB cut to one blank", "\tx", 0, 7, " x "},
      {"a TAB dropped unscrolled at 73 shows scrolled", seventyTwo + "\tZ", 0, 1,
       std::string(71, '.') + "        Z"},
      {"bold switched on before the offset", "\x06" "abcd", 0, 2, "cd  ", 1, 80},
      {"bold on and off before the offset", "\x06" "a\x05" "bcd", 0, 2, "cd  "},
      {"bold on before, off after the offset", "\x06" "ab\x05" "cd", 0, 1, "bcd ", 1, 1},
      {"a line wholly left of the view keeps its last style", "\x06" "ab", 0, 5, "    ", 1, 80},
      {"~ before the offset takes no column", "a~bc", 0, 1, "bc "},
  }, false);
}

TEST(DrawLine, SidewaysWordsAndLiteralLines) {
  const std::string dots78(78, '.');
  // Code 0x80 stands for "quick". After 78 dots it would need columns 79 to 83, so unscrolled it
  // is dropped whole; at offset 1 the dots end in column 77 and "qui" fills 78 to 80. In the
  // literal line the leading 0x01 takes no column, so offset 1 hides 0x80 and starts at 0x7F.
  CheckLineCases({
      {"a word cut by the left edge shows its end", "\x80" "!", 0, 2, "ick! "},
      {"a word cut by the left edge, with a margin", "\x80" "!", 3, 6, "ck! "},
      {"a styled word cut by the left edge", "\x10\x80\x11" "!", 0, 3, "ck! ", 1, 2},
      {"unscrolled, a word that would pass column 80 is dropped", dots78 + "\x80", 0, 0,
       dots78 + "  "},
      {"scrolled, a word cut by the right edge shows its start", dots78 + "\x80", 0, 1,
       std::string(77, '.') + "qui"},
      {"a literal line counts each byte as a column", "\x01\x80\x7F" "ab", 0, 1, "\x7F" "ab "},
  }, true);
}

// The line's endless row, worked out from its plain text with styles: a
// cell per character, styled between an on and an off code.
struct EndlessCell {
  char ch;
  bool styled;
};
// Gives the expected cells without using DrawLine. The loop has no case for a TAB, so it relies on
// ExpandLine to have turned TABs into blanks and word codes into letters. styledAtEnd tells the
// caller how to colour the columns past the row's end.
std::vector<EndlessCell> EndlessRow(const Manuscript& m, bool& styledAtEnd) {
  PlainLine plain;
  ExpandLine(m, 1, true, plain);
  // The margin counts as columns of the line, so its unstyled blanks come first and scroll away
  // with the text.
  std::vector<EndlessCell> row(m.header.leftMargin, EndlessCell{' ', false});
  bool styled = false;
  for (const char ch : plain.text()) {
    // Plain char may be signed; the cast keeps bytes from 0x80 up from turning negative.
    const auto b = static_cast<uint8_t>(ch);
    if (IsStyleCode(b)) {
      // One flag is enough, because styles do not nest: whichever code came last decides.
      styled = IsStyleOn(b);
    } else if (b != kHiddenChar) {
      row.push_back({ch, styled});
    }
  }
  styledAtEnd = styled;
  return row;
}

// Every offset against the endless row; at offset 0 the lines below hold
// nothing that the right edge drops, so the rule is the same there.
TEST(DrawLine, EveryOffsetShowsTheEndlessRow) {
  // Holds a TAB, a '~' and two pairs of style codes, so that the offsets cut through each of them.
  const std::string prose = "The \x06quick\x05 brown\tfox ~jumps \x03over\x04 the lazy dog. ";
  const struct {
    const char* what;
    std::string stored;
    uint8_t margin;
    bool compressed;
  } lines[] = {
      {"prose, margin 0", prose + prose + prose + prose, 0, false},
      {"prose, margin 3", prose + prose + prose, 3, false},
      {"words", "\x7F \x80 \x10\x7F\x80\x11 \t\x80\x80\x80!\x06\x7F" + prose + "\x80\x80\x80\x80", 2, true},
      {"a literal line", "\x01\x80\x81\x82\x06\x83 \t abc" + prose, 1, true},
      {"style left on", "ab\x06" "cd\tef", 80, false},
  };
  for (const auto& line : lines) {
    const std::unique_ptr<Harness> owner = LineHarness(line.stored, line.margin, line.compressed);
    Harness& h = *owner;
    bool styledAtEnd = false;
    // Worked out once for a line, since it does not depend on the offset.
    const std::vector<EndlessCell> endless = EndlessRow(h.manuscript, styledAtEnd);
    // Counted as an int, so the loop would end even with a greatest offset of 255, where a uint8_t
    // would wrap to 0.
    for (int offset = 0; offset <= kMaxColumnOffset; ++offset) {
      h.viewer.state.columnOffset = static_cast<uint8_t>(offset);
      // Draws over the row of the offset before, so a cell left over from it shows up as a
      // difference.
      DrawLine(h.viewer, 1, 2);
      for (int col = 1; col <= 80; ++col) {
        const size_t at = static_cast<size_t>(offset + col - 1);
        // Past the line's end a blank in the last style is expected. "style left on" has 80 margin
        // cells and 14 of text, so at offset 80 column 15 asks for cell 94, one past the end, and
        // must be a styled blank.
        const EndlessCell want = at < endless.size() ? endless[at] : EndlessCell{' ', styledAtEnd};
        ASSERT_EQ(h.Char(col, 2), want.ch) << line.what << " offset " << offset << " column " << col;
        ASSERT_EQ(h.Attr(col, 2), want.styled ? kStyle : kText)
            << line.what << " offset " << offset << " column " << col;
      }
    }
  }
}

TEST(DrawLine, WordsAndLiteralLines) {
  FixtureOptions o;
  o.compressed = true;
  o.words = {"the", "quick"};  // codes 127 and 128
  // Each name gives the column in which the word after the dots starts, one more than the number
  // of dots.
  const std::string at76(75, '.');
  const std::string at77(76, '.');
  Harness h(MakeManuscript({"\x7F \x80!", at76 + "\x80", at77 + "\x80" "x", "\x01\x80\x7F", "\x01\x80" "ab"}, o));
  ApplyColourScheme(h.viewer, 0);
  DrawPage(h.viewer);
  EXPECT_EQ(h.Row(2).substr(0, 12), "the quick!  ");
  EXPECT_EQ(h.Row(3).substr(70), ".....quick");    // five letters at 76 fill 76..80
  EXPECT_EQ(h.Row(4).substr(70), "......x   ");    // at 77 the word is dropped
  EXPECT_EQ(static_cast<uint8_t>(h.Char(1, 5)), 0x80);  // literal: bytes are characters
  EXPECT_EQ(static_cast<uint8_t>(h.Char(2, 5)), 0x7F);
}

TEST(DrawPage, RowsBeyondTheLastLineAreBlank) {
  for (int rows : {24, 25, 50}) {
    Harness h(MakeManuscript(NumberedLines(60)), rows);
    ApplyColourScheme(h.viewer, 0);
    h.viewer.state.topLine = 50;
    DrawPage(h.viewer);
    EXPECT_EQ(h.Row(2).substr(0, 8), "line 50 ") << rows;
    EXPECT_EQ(h.Row(12).substr(0, 8), "line 60 ") << rows;
    EXPECT_EQ(h.Row(13), std::string(80, ' ')) << rows;
    EXPECT_EQ(h.Row(rows - 1), std::string(80, ' ')) << rows;
    EXPECT_EQ(h.Row(rows), std::string(80, ' ')) << "the status row is not a text row";
  }
}

TEST(ScrollTextArea, KeepsTheBars) {
  Harness h(MakeManuscript(NumberedLines(40)));
  StartViewer(h.viewer, {});
  const std::string top = h.Row(1), bottom = h.Row(25);
  ScrollTextArea(h.viewer, false);
  EXPECT_EQ(h.Row(2).substr(0, 7), "line 2 ");
  EXPECT_EQ(h.Row(24), std::string(80, ' '));
  ScrollTextArea(h.viewer, true);
  EXPECT_EQ(h.Row(2), std::string(80, ' '));
  EXPECT_EQ(h.Row(3).substr(0, 7), "line 2 ");
  EXPECT_EQ(h.Row(1), top);
  EXPECT_EQ(h.Row(25), bottom);
}

// The title row is 64 columns for the title and 16 for the hints. The status row gives the last
// line on the page, not the top one: rows 2 to 24 show 23 lines, and 23 of 100 is 23%.
TEST(StartViewer, FirstScreen) {
  FixtureOptions o;
  o.title = "My Book";
  o.schemeNumber = 4;
  o.outputOptions = 2;
  Harness h(MakeManuscript(NumberedLines(100), o));
  SaveFileState save;
  h.viewer.commands = AllCommands(save);
  StartViewer(h.viewer, {});
  EXPECT_EQ(h.Row(1), "My Book" + std::string(57, ' ') + "         <I>nfo ");
  EXPECT_EQ(h.Row(25),
            " L:   23  23% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <T>o file,          <Q>uit ");
  EXPECT_EQ(h.Row(2).substr(0, 7), "line 1 ");
  EXPECT_EQ(h.Row(24).substr(0, 8), "line 23 ");
  EXPECT_EQ(h.Attr(1, 1), 0x1E);
  EXPECT_EQ(h.Attr(80, 25), 0x1E);
  EXPECT_EQ(h.Attr(1, 2), 0x07);
  EXPECT_EQ(h.screen.consoleColour, 0x07);
  EXPECT_FALSE(CursorVisible(h.screen));
  EXPECT_TRUE(h.screen.brightBackgrounds);
}

TEST(ShowPosition, FiguresAndSectionName) {
  FixtureOptions o;
  o.sections = {{"Intro", 10}, {"Middle part", 50}, {"End", 90}};
  Harness h(MakeManuscript(NumberedLines(1622), o));
  // StartViewer runs this step, which is why "Intro" is expected filled up to the 11 characters of
  // "Middle part".
  h.viewer.commands.push_back({.name = "pad the section names", .prepare = PadSectionNames});
  StartViewer(h.viewer, {});
  EXPECT_EQ(h.Row(25).substr(3, 10), "   23   1%");
  EXPECT_EQ(h.Row(1).substr(22, 42), std::string(14, ' ') + "\x15-Intro      " + std::string(15, ' '));
  struct Case {
    uint16_t topLine;
    const char* name;
  };
  for (const Case& c : {Case{5, "Intro      "}, Case{49, "Intro      "}, Case{50, "Middle part"},
                        Case{95, "End        "}}) {
    h.viewer.state.topLine = c.topLine;
    ShowPosition(h.viewer);
    EXPECT_EQ(h.Row(1).substr(36, 13), std::string("\x15-") + c.name) << c.topLine;
  }
  h.viewer.state.topLine = 1600;
  ShowPosition(h.viewer);
  EXPECT_EQ(h.Row(25).substr(3, 10), " 1622 100%");
}

// One section is enough for the <M>enu hint, which shares the 16 columns at the right of the title
// row. Output option 1 gives <P>rint where FirstScreen's option 2 gives <T>o file, and blanks fill
// the rest of that space.
TEST(ShowBars, MenuHintFollowsTheSectionCount) {
  FixtureOptions one;
  one.sections = {{"Only", 1}};
  one.outputOptions = 1;
  Harness h(MakeManuscript(NumberedLines(3), one));
  SaveFileState save;
  h.viewer.commands = AllCommands(save);
  StartViewer(h.viewer, {});
  EXPECT_EQ(h.Row(1).substr(64), " <I>nfo, <M>enu ");
  EXPECT_EQ(h.Row(25).substr(53, 19), "<P>rint,           ");
}

TEST(StopViewer, GivesTheScreenBack) {
  Harness h(MakeManuscript(NumberedLines(3)));
  // Set before the start, because StartViewer puts its own colour there; StopViewer has to bring
  // this one back and clear the screen in it.
  h.screen.consoleColour = 0x1E;
  StartViewer(h.viewer, {});
  StopViewer(h.viewer);
  EXPECT_TRUE(CursorVisible(h.screen));
  EXPECT_FALSE(h.screen.brightBackgrounds);
  EXPECT_EQ(h.screen.consoleColour, 0x1E);
  EXPECT_EQ(h.Attr(40, 12), 0x1E);
  EXPECT_EQ(CursorRow(h.screen), 1);
}

// Blanks at a name's end do not count towards the width: "Apple  " counts as 5, not 7. Shorter
// names are filled up to that width, and a name of blanks alone becomes five blanks.
TEST(PadSectionNames, OneWidthForAll) {
  FixtureOptions o;
  o.sections = {{"Apple  ", 1}, {"Axe", 2}, {"   ", 3}};
  Harness h(MakeManuscript(NumberedLines(3), o));
  PadSectionNames(h.viewer);
  EXPECT_EQ(h.viewer.state.sectionNameWidth, 5);
  EXPECT_EQ(h.manuscript.header.sectionNames[0].text(), "Apple");
  EXPECT_EQ(h.manuscript.header.sectionNames[1].text(), "Axe  ");
  EXPECT_EQ(h.manuscript.header.sectionNames[2].text(), "     ");
}

}  // namespace
}  // namespace quire
