// The Unicode input field: any character, by display width. Wide characters
// take two cells, marks join the character before them, Backspace and Del
// take a character with its marks, and a text longer than the field scrolls
// in it with the cursor always in view.
#include <gtest/gtest.h>

#include <vector>

#include "screen/charset.h"
#include "screen/field_text.h"
#include "screen/input_field.h"
#include "screen/keyboard.h"
#include "support/cell_shape.h"
#include "support/keys.h"
#include "terminal/headless.h"

namespace quire {
namespace {

const Key kEnterKey = Ch('\r');
const Key kEscKey = Ch('\x1b');
const Key kBs = Ch('\b');
const Key kHome = Ext(scan::kHome), kEnd = Ext(scan::kEnd), kLeft = Ext(scan::kLeft),
          kRight = Ext(scan::kRight), kDel = Ext(scan::kDel);
// The keys typed between these two count as one paste. The Paste test shows the difference this
// makes: a CR between them cuts the text off instead of ending the input as Enter does.
const Key kPasteOn = Ext(scan::kPasteStart), kPasteOff = Ext(scan::kPasteEnd);

// The keys a terminal gives for UTF-8 text, one for each character.
std::vector<Key> Typed(std::string_view utf8) {
  std::vector<Key> keys;
  for (size_t pos = 0; pos < utf8.size();) keys.push_back(TypedKey(DecodeWholeUtf8(utf8, pos)));
  return keys;
}

// What one edit leaves behind. The text is the whole result, while cells holds only the part in
// view, so the two differ once the field has scrolled. Marks add bytes to cells but no column, so
// its length is not the field's width.
struct FieldRun {
  std::string text;
  int cursor = 0;     // the cursor's column within the field, 0-based
  std::string cells;  // the field's cells: '.' a blank, '|' a wide character's padding
  int bells = 0;
};

// Starting at column 11 leaves ten columns before the field, where a write too far to the left
// would show.
constexpr int kFirst = 11;
constexpr int kRow = 3;

std::string FieldCells(const Screen& screen, int width) {
  std::string cells;
  for (int column = kFirst; column < kFirst + width; ++column) {
    AppendCellShape(cells, *CellAt(screen, column, kRow));
  }
  return cells;
}

// A Unicode EditField at column 11 of row 3, ended by Down so that the
// cursor stays where the keys left it.
FieldRun EditUnicode(std::string_view initial, int width, bool insert, std::vector<Key> keys) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  screen.insertMode = insert;
  // The row is filled with '#' first, so that a write outside the field shows as a missing '#' in
  // the checks below. With width 10 the field is columns 11 to 20, and ten '#' must be left before
  // it and 60 after it.
  WriteAt(screen, 1, kRow, 0x07, std::string(80, '#'));
  // The input takes its keys from the queue, so the whole script, with Down last, must be there
  // before EditField is called.
  keys.push_back(Ext(scan::kDown));
  for (const Key& k : keys) PushKey(headless, k);
  FieldRun run;
  uint8_t key = 0;
  run.text = EditField(screen, kFirst, kRow, width, initial, key, FieldChars::kUnicode);
  run.cursor = CursorColumn(screen) - kFirst;
  run.cells = FieldCells(screen, width);
  run.bells = headless.bells;
  EXPECT_EQ(RowText(screen, kRow).substr(0, kFirst - 1), std::string(kFirst - 1, '#'));
  EXPECT_EQ(RowText(screen, kRow).substr(kFirst - 1 + width), std::string(81 - kFirst - width, '#'))
      << "written outside the field";
  // The cursor needs a cell of the field even after the last character, so a cursor equal to width
  // is already outside.
  EXPECT_TRUE(run.cursor >= 0 && run.cursor < width) << "the cursor left the field";
  // A key left over means that an earlier one ended the edit, and the result would then belong to
  // a shorter script than the case gives.
  EXPECT_TRUE(headless.keys.empty()) << "the input ended before its script did";
  return run;
}

// One edit and what it must leave. The keys leave out the closing Down, which EditUnicode adds.
// With insert false, typed characters overwrite.
struct Case {
  const char* what;
  std::string initial;
  int width;
  bool insert;
  std::vector<Key> keys;
  std::string text;
  std::string cells;
  int cursor;
};

void Check(const Case& c) {
  // The checks inside EditUnicode do not name the case; the trace adds its name to their failures
  // too.
  SCOPED_TRACE(c.what);
  const FieldRun run = EditUnicode(c.initial, c.width, c.insert, c.keys);
  EXPECT_EQ(run.text, c.text) << c.what;
  EXPECT_EQ(run.cells, c.cells) << c.what;
  EXPECT_EQ(run.cursor, c.cursor) << c.what;
}

TEST(UnicodeField, InsertAndCursor) {
  // The cursor counts columns, not characters: "ж日本~é" is 1+2+2+1+1 = 7 wide, so the cursor is at
  // 7 with three blanks after the text. Cases that type into an offered text first press Home, End
  // or Left, since a character typed as the first key replaces the offer.
  const Case cases[] = {
      {"any script, wide characters in two cells, '~'", "", 10, true, Typed("ж日本~é"),
       "ж日本~é", "ж日|本|~é...", 7},
      {"a mark joins the character before it", "", 10, true, Typed("e\u0301x"), "e\u0301x",
       "e\u0301x........", 2},
      {"... a wide one too", "", 10, true, Typed("日\u0301"), "日\u0301", "日\u0301|........", 2},
      {"... in overwrite mode, taking the place of nothing", "ab", 10, false,
       Join({{kHome, kRight}, Typed("\u0301")}), "a\u0301b", "a\u0301b........", 1},
      {"a mark at the start stands alone on a blank", "", 10, true, Typed("\u0301"), "\u0301",
       " \u0301.........", 1},
      {"... and joins a character typed before it", "\u0301", 10, true,
       Join({{kHome}, Typed("a")}), "a\u0301", "a\u0301.........", 1},
      {"Left steps over a wide character", "日本", 10, true, Join({{kLeft}, Typed("x")}),
       "日x本", "日|x本|.....", 3},
      {"Left steps over a character with its marks", "ae\u0301\u0302b", 10, true,
       Join({{kLeft, kLeft}, Typed("x")}), "axe\u0301\u0302b", "axe\u0301\u0302b......", 2},
      {"Right steps over them", "ae\u0301b", 10, true, Join({{kHome, kRight, kRight}, Typed("x")}),
       "ae\u0301xb", "ae\u0301xb......", 3},
      {"Right stops after the text", "日", 10, true, Join({{kHome, kRight, kRight}, Typed("x")}),
       "日x", "日|x.......", 3},
      {"overwrite takes the whole character with its marks", "ae\u0301b", 10, false,
       Join({{kHome, kRight}, Typed("x")}), "axb", "axb.......", 2},
      {"overwrite a wide character with a narrow one", "日本", 10, false,
       Join({{kHome}, Typed("x")}), "x本", "x本|.......", 1},
      {"overwrite past the end appends", "ab", 10, false, Join({{kEnd}, Typed("日")}), "ab日",
       "ab日|......", 4},
      {"a typed first key replaces the offered text", "old", 10, true, Typed("ж"), "ж",
       "ж.........", 1},
      {"a key that carries only its PC code types its character", "", 10, true,
       {Ch('\x82'), Ch('~')}, "é~", "é~........", 2},
      {"the initial text, the cursor after it", "日本~", 10, true, {}, "日本~", "日|本|~.....",
       5},
  };
  for (const Case& c : cases) Check(c);
}

TEST(UnicodeField, Delete) {
  // Backspace and Del as the first key edit the offered text instead of replacing it, so these
  // cases need no cursor key before them.
  const Case cases[] = {
      {"Backspace takes a character with its marks", "ae\u0301\u0302", 10, true, {kBs}, "a",
       "a.........", 1},
      {"... a wide one, both its cells", "a日b", 10, true, {kLeft, kBs}, "ab", "ab........", 1},
      {"... nothing at the start", "日", 10, true, {kHome, kBs}, "日", "日|........", 0},
      {"Del takes the character at the cursor with its marks", "ae\u0301b", 10, true,
       {kHome, kRight, kDel}, "ab", "ab........", 1},
      {"... a wide one", "日本", 10, true, {kHome, kDel}, "本", "本|........", 0},
      {"... nothing past the end", "日", 10, true, {kDel}, "日", "日|........", 2},
  };
  for (const Case& c : cases) Check(c);
}

// A text longer than the field scrolls in it: the cursor's cell, and the
// whole character at it, always in view; as much text as fits.
TEST(UnicodeField, Scrolling) {
  // The cursor after the text needs a cell too. In six cells "abcdefgh" therefore shows "defgh"
  // and a blank. Of "日本語中文" only the last two characters fit there, since three would fill all six
  // cells. After Left the cursor is on 文 itself, no extra cell is needed, and three fit.
  const Case cases[] = {
      {"typing past the end scrolls; the cursor on the last cell", "", 6, true,
       Typed("abcdefgh"), "abcdefgh", "defgh.", 5},
      {"Home shows the start", "abcdefgh", 6, true, {kHome}, "abcdefgh", "abcdef", 0},
      {"Home and End", "abcdefgh", 6, true, {kHome, kEnd}, "abcdefgh", "defgh.", 5},
      {"wide characters scroll whole", "日本語中文", 6, true, {}, "日本語中文", "中|文|..", 4},
      {"... as many as fit with the cursor's cell", "日本語中文", 6, true, {kLeft}, "日本語中文",
       "語|中|文|", 4},
      {"Left past the first shown character", "abcdefgh", 6, true,
       {kLeft, kLeft, kLeft, kLeft, kLeft, kLeft}, "abcdefgh", "cdefgh", 0},
      {"a wide character at the cursor shows whole", "ab日", 3, true, {kHome, kRight, kRight},
       "ab日", "b日|", 1},
      {"... within a field just wide enough", "ab日", 4, true, {kHome, kRight, kRight}, "ab日",
       "ab日|", 2},
      {"Backspace brings back what scrolled out", "abcdefgh", 6, true, {kBs, kBs, kBs}, "abcde",
       "abcde.", 5},
      {"a cut wide character at the right edge is a blank", "日本語中文", 5, true, {kHome},
       "日本語中文", "日|本|.", 0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(UnicodeField, EscGivesBackTheInitialText) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  // Esc must be the last key here, so this test queues its keys itself instead of using
  // EditUnicode, which would add Down and does not return the ending key. The typed x has already
  // replaced the offer by the time Esc brings it back.
  for (const Key& k : Join({Typed("xyz"), {kBs, kEscKey}})) PushKey(headless, k);
  uint8_t key = 0;
  EXPECT_EQ(EditField(screen, kFirst, kRow, 10, "日本", key, FieldChars::kUnicode), "日本");
  EXPECT_EQ(key, kEsc);
  EXPECT_EQ(FieldCells(screen, 10), "日|本|......");
}

TEST(UnicodeField, RefusedAndFull) {
  // Bytes that are no character, a C1 control and a line separator ring the
  // bell and keep the offer; a control key types nothing.
  const FieldRun refused =
      EditUnicode("ab", 10, true, {kUntypableKey, TypedKey(0x85), TypedKey(0x2028), Ch('x'), Ch('\t')});
  // The result is "x" and not "abx": the refused keys did not count as the first key, so x still
  // replaced the offer. Three bells for three refused keys also show that the Tab is silent.
  EXPECT_EQ(refused.text, "x");
  EXPECT_EQ(refused.bells, 3);
  // The text ends at kMostFieldBytes: a character that would pass it is left out.
  const std::string full(kMostFieldBytes - 1, 'a');
  // One byte is free. 日 takes three in UTF-8 and is left out, but the b after it still fits, so
  // one refusal does not close the field.
  const FieldRun wide = EditUnicode(full, 10, true, Join({{kEnd}, Typed("日b")}));
  EXPECT_EQ(wide.text, full + "b");
  // Overwriting at the end appends, so the limit has to hold in that mode as well.
  const FieldRun over = EditUnicode(full + "b", 10, false, Join({{kEnd}, Typed("c")}));
  EXPECT_EQ(over.text, full + "b");
  EXPECT_EQ(FieldFromUtf8(std::string(300, 'a')).chars.size(), kMostFieldBytes);
}

TEST(UnicodeField, Paste) {
  const FieldRun line = EditUnicode("", 6, true, Join({{kPasteOn}, Typed("日本\r\nxyz"), {kPasteOff}}));
  EXPECT_EQ(line.text, "日本") << "the first line only";
  const std::string longer = "Ж日本~é and a text longer than the field";
  const FieldRun all = EditUnicode("", 6, true, Join({{kPasteOn}, Typed(longer), {kPasteOff}}));
  EXPECT_EQ(all.text, longer) << "it scrolls, so a paste goes on past the field's end";
  // The last five characters and the cursor's blank cell fill the six cells.
  EXPECT_EQ(all.cells, "field.");
}

TEST(UnicodeField, FieldText) {
  struct TextCase {
    std::string utf8;
    bool field;
  };
  // IsFieldText accepts or refuses a text as a whole, and a text of exactly kMostFieldBytes still
  // passes. FieldFromUtf8, checked at the end, drops only the characters that do not fit the rules
  // and keeps the rest.
  const TextCase cases[] = {
      {"日本~é", true},
      {"e\u0301", true},
      {"a\tb", false},
      {"\xC2\x85", false},
      {"\xE2\x80\xA8", false},
      {"\xFF", false},
      {std::string(kMostFieldBytes, 'a'), true},
      {std::string(kMostFieldBytes + 1, 'a'), false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(IsFieldText(c.utf8), c.field) << c.utf8;
  EXPECT_EQ(FieldUtf8(FieldFromUtf8("a\tb\xFF日")), "ab日") << "what the field refuses is left out";
}

// After the input the prompt and the text from its start stand in the
// caller's colour, the rest of the field blank.
TEST(UnicodeField, EditLineEnds) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  WriteAt(screen, 1, 25, 0x70, std::string(80, '#'));
  // This differs from the 0x70 the row was filled with, so the colour check below can tell cells
  // that EditLine wrote from untouched ones.
  screen.consoleColour = 0x1E;
  for (const Key& k : Join({Typed("日本語のテキストとその続き"), {kEnterKey}})) PushKey(headless, k);
  std::string text;
  uint8_t key = 0;
  EditLine(screen, 1, 25, 10, " Find: ", text, key, FieldChars::kUnicode);
  EXPECT_EQ(text, "日本語のテキストとその続き");
  // The count is in bytes: seven for the prompt and three for each of five characters. Those five
  // fill the ten cells of the field, columns 8 to 17, so column 18 must still hold its '#'.
  EXPECT_EQ(RowUtf8(screen, 25).substr(0, 7 + 15), " Find: 日本語のテ");
  for (int column = 1; column <= 17; ++column) EXPECT_EQ(CellAt(screen, column, 25)->attr, 0x1E);
  EXPECT_EQ(CellAt(screen, 18, 25)->ch, U'#');
}

}  // namespace
}  // namespace quire
