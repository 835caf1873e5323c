// The cell grid, console output and the character set.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screen/charset.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "support/blank_screen.h"
#include "terminal/headless.h"

namespace quire {
namespace {

TEST(WriteAt, EmptyTextChangesNoCell) {
  Screen s = Blank();
  const std::vector<Cell> before = GridCells(s);
  WriteAt(s, 10, 3, 0x1F, "");
  EXPECT_EQ(GridCells(s), before);
}

TEST(WriteAt, RunPastColumn80GoesOnAtTheNextRow) {
  Screen s = Blank();
  WriteAt(s, 78, 3, 0x1F, "abcde");
  EXPECT_EQ(RowText(s, 3).substr(77), "abc");
  EXPECT_EQ(RowText(s, 4).substr(0, 3), "de ");
  EXPECT_EQ(CellAt(s, 2, 4)->attr, 0x1F);
  EXPECT_EQ(CellAt(s, 3, 4)->attr, 0x07);
}

// Nothing may be stored outside the grid, at either end.
TEST(WriteAt, StoresNothingOutsideTheGrid) {
  Screen s = Blank(24);
  WriteAt(s, 78, 24, 0x70, "abcdefgh");
  EXPECT_EQ(RowText(s, 24).substr(77), "abc");
  EXPECT_EQ(s.slotCells.size(), 24u * 80);
  WriteAt(s, 1, 0, 0x70, std::string(85, 'x'));  // row 0: the first 80 fall before the grid
  EXPECT_EQ(RowText(s, 1).substr(0, 6), "xxxxx ");
}

TEST(WriteChars, KeepsAttributes) {
  Screen s = Blank();
  ColourRun(s, 1, 2, 0x4E, 3);
  WriteChars(s, 1, 2, "xyz");
  EXPECT_EQ(RowText(s, 2).substr(0, 3), "xyz");
  EXPECT_EQ(CellAt(s, 3, 2)->attr, 0x4E);
  EXPECT_EQ(CellAt(s, 4, 2)->attr, 0x07);
}

TEST(ColourArea, LeavesCharactersAndSkipsAnEmptyRectangle) {
  Screen s = Blank();
  WriteAt(s, 5, 5, 0x07, "hello");
  ColourArea(s, 5, 5, 7, 6, 15, 1);
  EXPECT_EQ(RowText(s, 5).substr(4, 5), "hello");
  EXPECT_EQ(CellAt(s, 7, 6)->attr, 0x1F);
  EXPECT_EQ(CellAt(s, 8, 5)->attr, 0x07);
  const std::vector<Cell> before = GridCells(s);
  ColourArea(s, 1, 9, 80, 8, 0, 7);  // top below bottom
  EXPECT_EQ(GridCells(s), before);
}

TEST(FillArea, WholeScreen) {
  Screen s = Blank(50);
  WriteAt(s, 1, 1, 0x4F, "junk");
  FillArea(s, 1, 1, 80, 50, 7, 0, ' ');
  for (const Cell& cell : GridCells(s)) ASSERT_EQ(cell, (Cell{' ', 7}));
}

TEST(ScreenHelpers, MakeAttrRepeatCharCharString) {
  EXPECT_EQ(MakeAttr(7, 0), 7);
  EXPECT_EQ(MakeAttr(15, 1), 31);
  EXPECT_EQ(MakeAttr(0, 7), 112);
  EXPECT_EQ(RepeatChar(80, ' '), std::string(80, ' '));
  EXPECT_EQ(RepeatChar(0, ' '), "");
  EXPECT_EQ(RepeatChar(81, ' '), " ");
  EXPECT_EQ(CharString(' ', 200), std::string(200, ' '));
}

TEST(Display, MonochromeFacts) {
  Screen s;
  StartScreen(s, 25, false, false);
  EXPECT_FALSE(IsColourDisplay(s));
  EXPECT_EQ(GetVideoMode(s), 7);
  ShowCursor(s);
  EXPECT_EQ(s.cursorFirstLine, 12);
  EXPECT_EQ(s.cursorLastLine, 13);
  BlinkOff(s, DisplayKind::Monochrome);
  EXPECT_FALSE(s.brightBackgrounds);
  HideCursor(s);
  EXPECT_FALSE(CursorVisible(s));
}

TEST(Display, BlinkSwitchOnColour) {
  Screen s = Blank();
  BlinkOff(s, DisplayKind::ColourEga);
  EXPECT_TRUE(s.brightBackgrounds);
  BlinkOn(s, DisplayKind::ColourEga);
  EXPECT_FALSE(s.brightBackgrounds);
}

TEST(Console, ControlCodesAndWrap) {
  Screen s = Blank();
  s.consoleColour = 0x1E;
  MoveCursor(s, 79, 2);
  WriteConsole(s, "ab");  // fills 79 and 80, cursor wraps to the next row
  EXPECT_EQ(CursorColumn(s), 1);
  EXPECT_EQ(CursorRow(s), 3);
  WriteConsole(s, "xy\b\bZ");  // backspace twice, then overwrite x
  EXPECT_EQ(RowText(s, 3).substr(0, 2), "Zy");
  WriteConsole(s, "\r\nq");
  EXPECT_EQ(CellAt(s, 1, 4)->ch, 'q');
  EXPECT_EQ(CellAt(s, 1, 4)->attr, 0x1E);
  MoveCursor(s, 1, 4);
  WriteConsole(s, "\b");  // not past column 1
  EXPECT_EQ(CursorColumn(s), 1);
}

TEST(Console, LineFeedOnTheLastRowScrollsInConsoleColour) {
  Screen s = Blank();
  WriteAt(s, 1, 1, 7, "first");
  WriteAt(s, 1, 2, 7, "second");
  s.consoleColour = 0x17;
  MoveCursor(s, 1, 25);
  WriteConsole(s, "\n");
  EXPECT_EQ(RowText(s, 1).substr(0, 6), "second");
  EXPECT_EQ(CellAt(s, 40, 25)->attr, 0x17);
}

TEST(Console, MoveCursorOutsideIsIgnored) {
  Screen s = Blank();
  MoveCursor(s, 10, 5);
  MoveCursor(s, 81, 5);
  MoveCursor(s, 10, 26);
  MoveCursor(s, 0, 1);
  EXPECT_EQ(CursorColumn(s), 10);
  EXPECT_EQ(CursorRow(s), 5);
}

TEST(ScrollBand, MovesOnlyTheBand) {
  Screen s = Blank();
  for (int r = 1; r <= 25; ++r) WriteAt(s, 1, r, 7, std::string(1, static_cast<char>('A' + r)));
  s.consoleColour = 0x30;
  ScrollBand(s, 2, 24, true);
  EXPECT_EQ(CellAt(s, 1, 1)->ch, 'B');
  EXPECT_EQ(CellAt(s, 1, 2)->ch, 'D');
  EXPECT_EQ(CellAt(s, 1, 23)->ch, 'Y');
  EXPECT_EQ(CellAt(s, 1, 24)->attr, 0x30);
  EXPECT_EQ(CellAt(s, 1, 25)->ch, 'Z');
  ScrollBand(s, 2, 24, false);
  EXPECT_EQ(CellAt(s, 1, 2)->ch, ' ');
  EXPECT_EQ(CellAt(s, 1, 3)->ch, 'D');
  EXPECT_EQ(CellAt(s, 1, 25)->ch, 'Z');
}

// A rotation moves the band's rows by count, those that fall out at one
// end coming in at the other, for bands of one row and more, either way,
// and counts past the band; the rows outside the band stay.
TEST(RotateBand, MovesTheRowsRoundTheBand) {
  const struct {
    int top, bottom, count;
  } cases[] = {{2, 24, 1}, {2, 24, 5}, {2, 24, 22}, {2, 24, 23}, {2, 24, 40}, {1, 25, 3}, {5, 5, 2}, {7, 12, 0}};
  const auto row = [](const Screen& g, int r) { return std::vector<Cell>(RowCells(g, r), RowCells(g, r) + kColumns); };
  for (const auto& c : cases) {
    for (const bool up : {true, false}) {
      Screen s = Blank();
      for (int r = 1; r <= 25; ++r) WriteAt(s, 1, r, static_cast<uint8_t>(r), std::string(80, static_cast<char>('A' + r)));
      const Screen before = s;
      RotateBand(s, c.top, c.bottom, c.count, up);
      const int size = c.bottom - c.top + 1;
      for (int r = 1; r <= 25; ++r) {
        int from = r;
        if (r >= c.top && r <= c.bottom) from = c.top + ((r - c.top + (up ? c.count : -c.count)) % size + size) % size;
        EXPECT_EQ(row(s, r), row(before, from)) << c.top << ".." << c.bottom << " by " << c.count << (up ? " up" : " down") << ", row " << r;
        EXPECT_EQ(s.rowStamps[static_cast<size_t>(r - 1)], before.rowStamps[static_cast<size_t>(from - 1)]);
      }
    }
  }
}

// Every writer gives each row whose cells it changed a new stamp: a row
// that kept its stamp is one the presenter takes as shown, unseen. A
// scroll moves the stamps with their rows (the row that came free gets a
// new one). Each case starts from a page with a different letter a row.
struct StampCase {
  const char* what;
  void (*write)(Screen&);
};

const StampCase kStampCases[] = {
    {"WriteAt, a run into the next row", [](Screen& s) { WriteAt(s, 78, 3, 0x1F, "abcde"); }},
    {"WriteAt past the last row", [](Screen& s) { WriteAt(s, 79, 25, 0x1F, "abcde"); }},
    {"WriteChars", [](Screen& s) { WriteChars(s, 80, 4, "xy"); }},
    {"WriteCharAt, a wide character", [](Screen& s) { WriteCharAt(s, 10, 5, 0x17, U'中'); }},
    {"WriteCharAt, a mark at column 1", [](Screen& s) { WriteCharAt(s, 1, 6, 0x17, U'\u0301'); }},
    {"AddMark", [](Screen& s) { AddMark(s, 3, 7, U'\u0301'); }},
    {"WriteUtf8At", [](Screen& s) { WriteUtf8At(s, 5, 8, 0x17, "e\u0301 字"); }},
    {"PutCell", [](Screen& s) { PutCell(s, 9, 9, Cell{U'q', 0x4E}); }},
    {"ColourRun into the next row", [](Screen& s) { ColourRun(s, 75, 10, 0x4E, 10); }},
    {"ColourArea", [](Screen& s) { ColourArea(s, 1, 12, 80, 13, 14, 1); }},
    {"FillArea", [](Screen& s) { FillArea(s, 20, 14, 40, 16, 15, 4, 'x'); }},
    {"a window opened", [](Screen& s) { OpenWindow(s, 10, 17, 30, 20, 15, 4, kSingleBox); }},
    {"WriteConsole at the last row", [](Screen& s) { MoveCursor(s, 78, 25), WriteConsole(s, "abcd"); }},
    {"ClearScreen", [](Screen& s) { ClearScreen(s); }},
    {"ScrollBand up", [](Screen& s) { ScrollBand(s, 2, 24, true); }},
    {"ScrollBand down", [](Screen& s) { ScrollBand(s, 2, 24, false); }},
    {"ScrollBand of one row", [](Screen& s) { ScrollBand(s, 5, 5, false); }},
    {"RotateBand five up", [](Screen& s) { RotateBand(s, 2, 24, 5, true); }},
    {"RotateBand five down", [](Screen& s) { RotateBand(s, 2, 24, 5, false); }},
    {"RotateBand by more than the band", [](Screen& s) { RotateBand(s, 3, 6, 9, true); }},
};

TEST(RowStamps, EveryWriterMarksTheRowsItChanges) {
  for (const StampCase& c : kStampCases) {
    Screen s = Blank();
    for (int r = 1; r <= 25; ++r) WriteAt(s, 1, r, 7, std::string(1, static_cast<char>('A' + r)));
    const Screen before = s;
    c.write(s);
    ASSERT_EQ(s.rowStamps.size(), 25u) << c.what;
    for (int r = 1; r <= 25; ++r) {
      const auto row = [](const Screen& g, int r) { return std::vector<Cell>(RowCells(g, r), RowCells(g, r) + kColumns); };
      // The row holds what a row before held with the same stamp, or has a new one.
      EXPECT_NE(s.rowStamps[r - 1], 0u) << c.what << ": row " << r;
      for (int from = 1; from <= 25; ++from) {
        if (s.rowStamps[r - 1] != before.rowStamps[from - 1]) continue;
        EXPECT_EQ(row(s, r), row(before, from))
            << c.what << ": row " << r << " kept the stamp of row " << from;
      }
    }
  }
}

// The rows lie in slots that scrolls move. A writer acts on rows all the
// same: a run past column 80 goes on at the next row wherever its cells
// lie, and a wide character's halves stay in their row. Each writer runs on
// a screen whose scrolls left the rows in reversed slots and on one with
// the same cells in order; both end with the same cells, and the shuffled
// one still renews the stamp of every row it changed.
TEST(RowSlots, WritersActOnRowsWhereverScrollsLeftThem) {
  const auto page = [](Screen& s) {
    for (int r = 1; r <= 25; ++r) WriteAt(s, 1, r, 7, std::string(80, static_cast<char>('A' + r)));
    WriteCharAt(s, 79, 3, 0x17, U'中');  // a wide character at the end of a row
    WriteCharAt(s, 1, 4, 0x17, U'字');   // and one at the start of the next
  };
  const auto row = [](const Screen& g, int r) { return std::vector<Cell>(RowCells(g, r), RowCells(g, r) + kColumns); };
  for (const StampCase& c : kStampCases) {
    Screen shuffled = Blank();
    for (int top = 1; top < 25; ++top) ScrollBand(shuffled, top, 25, false);
    for (int r = 1; r < 25; ++r) ASSERT_NE(RowCells(shuffled, r + 1), RowCells(shuffled, r) + kColumns) << r;
    page(shuffled);
    Screen ordered = Blank();
    page(ordered);
    ASSERT_EQ(GridCells(shuffled), GridCells(ordered));
    const Screen before = shuffled;
    c.write(shuffled);
    c.write(ordered);
    EXPECT_EQ(GridCells(shuffled), GridCells(ordered)) << c.what;
    for (int r = 1; r <= 25; ++r) {
      for (int from = 1; from <= 25; ++from) {
        if (shuffled.rowStamps[r - 1] != before.rowStamps[from - 1]) continue;
        EXPECT_EQ(row(shuffled, r), row(before, from)) << c.what << ": row " << r << " kept the stamp of row " << from;
      }
    }
  }
}

// A row left blank in one attribute as a whole takes that attribute's
// stamp, however it came to be blank, so blank rows show as equal wherever
// they stand; equal stamps still mean equal cells, across rows and screens.
TEST(RowStamps, RowsOfBlanksShareTheStampOfTheirAttribute) {
  Screen s = Blank();
  s.consoleColour = 0x07;
  WriteAt(s, 1, 2, 0x07, Blanks(80));                // a blank line of text
  WriteAt(s, 1, 3, 0x17, Blanks(80));                // one in another attribute
  WriteAt(s, 1, 4, 0x07, Blanks(80));
  AddMark(s, 5, 4, U'\u0301');                       // then a mark on one blank
  WriteAt(s, 1, 5, 0x07, Blanks(80));
  ColourRun(s, 3, 5, 0x70, 2);                       // then a colour on two
  WriteAt(s, 41, 6, 0x07, std::string(120, ' '));    // a run over the whole of row 7
  WriteAt(s, 1, 8, 0x07, std::string(79, ' ') + "x");
  WriteAt(s, 1, 9, 0x07, std::string(80, '\0'));     // code 0 shows blank, but is no space
  ScrollBand(s, 10, 12, true);                       // row 12 comes free
  Screen other = Blank();
  WriteAt(other, 1, 1, 0x07, Blanks(80));
  const uint64_t blank = s.rowStamps[1];
  EXPECT_EQ(s.rowStamps[6], blank) << "row 7";
  EXPECT_EQ(s.rowStamps[11], blank) << "the row a scroll freed";
  EXPECT_EQ(other.rowStamps[0], blank) << "another screen's";
  for (int r : {3, 4, 5, 6, 8, 9}) EXPECT_NE(s.rowStamps[static_cast<size_t>(r - 1)], blank) << "row " << r;
  const auto cells = [](const Screen& g, int r) { return std::vector<Cell>(RowCells(g, r), RowCells(g, r) + kColumns); };
  for (const Screen* a : {&s, &other}) {
    for (const Screen* b : {&s, &other}) {
      for (int r = 1; r <= 25; ++r) {
        for (int q = 1; q <= 25; ++q) {
          if (a->rowStamps[static_cast<size_t>(r - 1)] != b->rowStamps[static_cast<size_t>(q - 1)]) continue;
          EXPECT_EQ(cells(*a, r), cells(*b, q)) << "rows " << r << " and " << q << " share a stamp";
        }
      }
    }
  }
}

TEST(RowStamps, ScrollsMoveThemAndScreensNeverShareOne) {
  Screen s = Blank();
  const std::vector<uint64_t> before = s.rowStamps;
  ScrollBand(s, 2, 24, true);
  EXPECT_EQ(s.rowStamps[1], before[2]);    // row 2 holds what row 3 held
  EXPECT_EQ(s.rowStamps[22], before[23]);
  EXPECT_NE(s.rowStamps[23], before[23]);  // row 24 came free
  EXPECT_EQ(s.rowStamps[24], before[24]);  // below the band
  const Screen other = Blank();
  for (uint64_t stamp : other.rowStamps) {
    EXPECT_EQ(std::count(s.rowStamps.begin(), s.rowStamps.end(), stamp), 0) << "a new screen's stamps are new";
  }
}

TEST(Charset, EveryCodeRoundTripsThroughItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0xC4), U'\u2500');  // single horizontal line
  EXPECT_EQ(Cp437ToUnicode(24), U'\u2191');    // up arrow
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);    // the euro sign is not in the set
}

TEST(Charset, DecodeUtf8) {
  struct Case {
    std::string text;
    char32_t expected;
    size_t next;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x94\x80", U'\u2500', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xC3", kIncompleteUtf8, 0},
      {"\xE2\x94", kIncompleteUtf8, 0},
      {"\xFF", kBadUtf8, 1},
      {"\xC0\x80", kBadUtf8, 1},      // overlong
      {"\xED\xA0\x80", kBadUtf8, 1},  // surrogate
      {"\xC3(", kBadUtf8, 1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(DecodeUtf8(c.text, pos), c.expected) << c.text;
    EXPECT_EQ(pos, c.next) << c.text;
  }
}

// A terminal without the PC set's glyphs gets ASCII that reads alike.
TEST(Charset, AsciiFallback) {
  for (int code = 0; code < 256; ++code) {
    const char c = AsciiFallback(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, code);
    }
  }
  const std::pair<int, char> cases[] = {
      {196, '-'}, {205, '-'}, {179, '|'}, {186, '|'}, {218, '+'}, {201, '+'}, {197, '+'},
      {176, '#'}, {219, '#'}, {24, '^'},  {25, 'v'},  {130, 'e'}, {154, 'U'}, {164, 'n'},
      {225, 's'}, {0, ' '},   {255, ' '},
  };
  for (const auto& [code, ascii] : cases) EXPECT_EQ(AsciiFallback(code), ascii) << code;
}

// The open parts draw again bottom first, on the new grid, and keep the
// console colour and the cursor's shape; parts past the stack's room are
// only counted, so pushes and pops stay paired.
TEST(Resize, RedrawsTheOpenPartsInOrder) {
  Screen screen;
  StartScreen(screen, 25, true, true);
  std::string order;
  const auto mark = [](void* context, Screen& s) {
    auto& text = *static_cast<std::string*>(context);
    text += std::to_string(s.rows) + ";";
    WriteAt(s, 1, s.rows, 0x1F, text);
    s.consoleColour = 0x4E;
    MoveCursor(s, 5, s.rows);
  };
  PushRedraw(screen, Redraw{mark, &order});
  PushRedraw(screen, Redraw{mark, &order});
  screen.consoleColour = 0x07;
  HideCursor(screen);
  ResizeScreen(screen, 300);
  EXPECT_EQ(screen.rows, 255);
  EXPECT_EQ(GridCells(screen).size(), 255u * 80);
  EXPECT_EQ(order, "255;255;");
  EXPECT_EQ(RowText(screen, 255).substr(0, 8), "255;255;");
  EXPECT_EQ(screen.consoleColour, 0x07);
  EXPECT_FALSE(CursorVisible(screen));
  EXPECT_EQ(screen.cursorColumn, 5);
  for (int i = 0; i < kMaxRedraws; ++i) PushRedraw(screen, Redraw{mark, &order});
  for (int i = 0; i < kMaxRedraws + 1; ++i) PopRedraw(screen);
  order.clear();
  ResizeScreen(screen, 24);
  EXPECT_EQ(order, "24;") << "the first part is still open";
}

}  // namespace
}  // namespace quire
