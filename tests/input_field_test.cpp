// The one-line input field: editing keys, insert and overwrite, the first
// key that replaces the initial text, characters it refuses, and paste.
#include <gtest/gtest.h>

#include <vector>

#include "screen/input_field.h"
#include "screen/keyboard.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "terminal/headless.h"

namespace quire {
namespace {

// Plain keys carry a character code and the keys made with Ext a scan code. A flag tells them
// apart, so equal codes of the two kinds are different keys.
const Key kEnterKey = Ch('\r');
const Key kEscKey = Ch('\x1b');
const Key kBs = Ch('\b');
const Key kHome = Ext(scan::kHome), kEnd = Ext(scan::kEnd), kLeft = Ext(scan::kLeft),
          kRight = Ext(scan::kRight), kDel = Ext(scan::kDel), kIns = Ext(scan::kIns);
// These bracket pasted text in the queue; the characters between them are ordinary keys.
const Key kPasteOn = Ext(scan::kPasteStart), kPasteOff = Ext(scan::kPasteEnd);

// What one call of EditField leaves behind, gathered so that the tests can compare the text, the
// ending key, the cursor and the row's cells separately.
struct FieldRun {
  std::string text;
  uint8_t key = 0;
  bool extended = false;
  int cursorColumn = 0;
  std::string shown;  // the field's cells, columns 11 .. 10 + width
  std::string around; // the row's other cells
  int bells = 0;
};

// EditField at column 11 of row 3; the last key of the script ends it.
FieldRun EditWith(std::string_view initial, int width, bool insert, const std::vector<Key>& keys) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  // The mode belongs to the screen and not to the call, so each run sets it before editing.
  screen.insertMode = insert;
  // The row is filled with '#' and only the field is blanked, so a write beyond either edge
  // replaces a '#' and is noticed.
  WriteAt(screen, 1, 3, 0x07, std::string(80, '#'));
  WriteAt(screen, 11, 3, 0x07, Blanks(width));
  for (const Key& k : keys) PushKey(headless, k);
  FieldRun run;
  run.text = EditField(screen, 11, 3, width, initial, run.key);
  // EditField hands back only the key's code; whether the key was an extended one is read from the
  // screen.
  run.extended = screen.extendedKey;
  run.cursorColumn = CursorColumn(screen);
  const std::string row = RowText(screen, 3);
  // Index 10 of the row is column 11. What remains is 10 cells before the field and 70 - width
  // after it, hence the 80 - width signs expected below.
  run.shown = row.substr(10, width);
  run.around = row.substr(0, 10) + row.substr(10 + width);
  EXPECT_EQ(run.around, std::string(80 - width, '#')) << "written outside the field";
  run.bells = headless.bells;
  // A key that ended the input too early would leave the rest of the script in the queue, even if
  // the text happened to be right.
  EXPECT_TRUE(headless.keys.empty()) << "the input ended before its script did";
  return run;
}

// The initial text is on offer at first: a typed character replaces all of it, while an editing
// key keeps it and ends the offer. A refused character does neither. So with "abc", a refused key
// and then "x" give "x", but a refused key, Left and "x" give "abxc".
TEST(EditField, Editing) {
  struct Case {
    const char* what;
    std::string initial;
    int width;
    bool insert;
    std::vector<Key> keys;  // the ending key is added
    // The text after Enter, which is also what the field's cells must show. At the last cell the
    // modes differ: a full "abcde" ignores an insert, while overwriting with "xy" puts x and then
    // y on the fifth cell and gives "abcdy".
    std::string text;
  };
  const Case cases[] = {
      {"a typed first key replaces the text", "abc", 37, true, Typed("x"), "x"},
      {"... in overwrite mode too", "abc", 37, false, Typed("xy"), "xy"},
      {"... a full one too", "abcde", 5, false, Typed("xy"), "xy"},
      {"End keeps it and appends", "abc", 37, true, Join({{kEnd}, Typed("x")}), "abcx"},
      {"Home then insert", "abc", 37, true, Join({{kHome}, Typed("x")}), "xabc"},
      {"Home then overwrite", "abc", 37, false, Join({{kHome}, Typed("x")}), "xbc"},
      {"overwrite past the end appends", "ab", 37, false, Join({{kEnd}, Typed("cd")}), "abcd"},
      {"Backspace takes the character before", "abc", 37, true, {kLeft, kBs}, "ac"},
      {"Backspace at the first position", "abc", 37, true, {kHome, kBs, kBs}, "abc"},
      {"Backspace at the end", "abc", 37, true, {kBs, kBs}, "a"},
      {"Del takes the character under the cursor", "abc", 37, true, {kHome, kDel}, "bc"},
      {"Del past the end takes nothing", "abc", 37, true, {kEnd, kDel}, "abc"},
      {"Left at the first position stays", "abc", 37, true, Join({{kHome, kLeft}, Typed("x")}),
       "xabc"},
      {"Right stops after the text", "ab", 37, true,
       Join({{kHome, kRight, kRight, kRight, kRight}, Typed("x")}), "abx"},
      {"Right stops on the last cell", "abcde", 5, false,
       Join({{kHome, kRight, kRight, kRight, kRight, kRight, kRight}, Typed("x")}), "abcdx"},
      {"a full field ignores an insert", "abcde", 5, true, Join({{kHome}, Typed("xy")}),
       "abcde"},
      {"overwrite on the last cell replaces it", "abcde", 5, false, Join({{kEnd}, Typed("xy")}),
       "abcdy"},
      {"insert on the last cell stays there", "abcd", 5, true, Join({{kEnd}, Typed("x")}),
       "abcdx"},
      {"typing up to the width", "", 5, true, Typed("abcdefg"), "abcde"},
      {"tilde and 127 are not typable", "ab", 37, true, {kEnd, Ch('~'), Ch('\x7f')}, "ab"},
      {"a control code is not typable", "ab", 37, true, {kEnd, Ch('\t'), Ch('\x01')}, "ab"},
      {"a PC character is stored as its code", "", 37, true, {Ch('\x82'), Ch('\xfe')},
       "\x82\xfe"},
      {"a refused first key leaves the text offered for replacing", "abc", 37, true,
       {kUntypableKey, Ch('x')}, "x"},
      {"... also a tilde or 127, in overwrite mode too", "abc", 37, false,
       {Ch('~'), Ch('\x7f'), kUntypableKey, Ch('x')}, "x"},
      {"... and an editing key still ends the offer", "abc", 37, true,
       {kUntypableKey, kLeft, Ch('x')}, "abxc"},
      {"an extended key with a letter's code types nothing", "ab", 37, true,
       {Ext('x'), Ext(59)}, "ab"},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = c.keys;
    keys.push_back(kEnterKey);
    const FieldRun run = EditWith(c.initial, c.width, c.insert, keys);
    EXPECT_EQ(run.text, c.text) << c.what;
    EXPECT_EQ(run.key, 13) << c.what;
    EXPECT_FALSE(run.extended) << c.what;
    std::string shown = c.text;
    // Padded to the full width, so a shortened text must leave nothing behind: after Del turns
    // "abc" into "bc", the third cell has to be blank.
    shown.resize(c.width, ' ');
    EXPECT_EQ(run.shown, shown) << c.what << ": the field shows the text";
  }
}

// The cursor stands where the next character goes, and stays on the last cell.
TEST(EditField, CursorColumn) {
  struct Case {
    const char* what;
    std::string initial;
    int width;
    bool insert;
    std::vector<Key> keys;
    // The column is 11 plus the number of characters before the cursor, but at most 10 + width.
    // "abc" gives 14, and a full field of width 5 gives 15 and not 16.
    int column;
  };
  const Case cases[] = {
      {"after the initial text", "abc", 37, true, {}, 14},
      {"Home", "abc", 37, true, {kHome}, 11},
      {"Left", "abc", 37, true, {kLeft}, 13},
      {"End of a short text", "abc", 37, true, {kHome, kEnd}, 14},
      {"End of a full field", "abcde", 5, true, {kHome, kEnd}, 15},
      {"overwrite on the last cell", "abcd", 5, false, Join({{kEnd}, Typed("xy")}), 15},
      {"insert on the last cell", "abcd", 5, true, Join({{kEnd}, Typed("x")}), 15},
      {"Backspace", "abc", 37, true, {kBs}, 13},
      {"Del stays", "abc", 37, true, {kHome, kRight, kDel}, 12},
      {"first key", "abc", 37, true, Typed("x"), 12},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = c.keys;
    // The column is read after EditField has returned, so these cases also require that the ending
    // key leaves the cursor where editing put it.
    keys.push_back(Ext(scan::kDown));
    const FieldRun run = EditWith(c.initial, c.width, c.insert, keys);
    EXPECT_EQ(run.cursorColumn, c.column) << c.what;
  }
}

// Enter and the up and down arrows accept the edited text, while Esc gives the initial one back.
// The caller tells them apart by the code and the extended flag.
TEST(EditField, EndingKeys) {
  struct Case {
    Key ending;
    std::string text;
  };
  const Case cases[] = {
      {kEnterKey, "abcx"},
      {Ext(scan::kUp), "abcx"},
      {Ext(scan::kDown), "abcx"},
      {kEscKey, "abc"},
  };
  for (const Case& c : cases) {
    // Left puts the cursor back on the "x" before the ending key, so accepting has to return the
    // whole text and not just the part before the cursor.
    const FieldRun run = EditWith("abc", 37, true, {kEnd, Ch('x'), kLeft, c.ending});
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.key, c.ending.code);
    EXPECT_EQ(run.extended, c.ending.extended);
  }
  // Esc after editing puts the initial text back on the field, too.
  const FieldRun esc = EditWith("abc", 8, true, Join({Typed("wxyz12"), {kEscKey}}));
  EXPECT_EQ(esc.text, "abc");
  // "wxyz12" had filled six cells, so putting "abc" back must also blank the three after it.
  EXPECT_EQ(esc.shown, "abc     ");
}

TEST(EditField, UntypableCharacterRingsTheBell) {
  // End closes the offer to replace first, so both characters are refused at the cursor behind
  // "ab", where a typable one would be appended.
  const FieldRun run = EditWith("ab", 37, true, {kEnd, kUntypableKey, Ch('~'), kEnterKey});
  EXPECT_EQ(run.text, "ab");
  EXPECT_EQ(run.shown.substr(0, 3), "ab ");
  EXPECT_EQ(run.bells, 1) << "only the character the PC set lacks rings; '~' is ignored";
}

// A paste stops at the field's end in either mode and at its first line end,
// which must not end the input.
TEST(EditField, Paste) {
  // All run in a field of 5 cells. Typed characters keep replacing the last cell in overwrite
  // mode, but pasted ones are dropped once it is filled: pasting "abcdefgh" from the third cell of
  // "vwxyz" gives "vwabc", not "vwabh". The line end and the Esc inside a paste neither accept nor
  // cancel the input; the Enter added by the loop does that.
  struct Case {
    const char* what;
    std::string initial;
    bool insert;
    std::vector<Key> keys;
    std::string text;
  };
  const Case cases[] = {
      {"overwrite", "", false, Join({{kPasteOn}, Typed("abcdefgh"), {kPasteOff}}), "abcde"},
      {"insert", "", true, Join({{kPasteOn}, Typed("abcdefgh"), {kPasteOff}}), "abcde"},
      {"replaces the initial text", "xyzw", false,
       Join({{kPasteOn}, Typed("abcdefgh"), {kPasteOff}}), "abcde"},
      {"overwrite from the middle", "vwxyz", false,
       Join({{kHome, kRight, kRight, kPasteOn}, Typed("abcdefgh"), {kPasteOff}}), "vwabc"},
      {"first line only", "", true, Join({{kPasteOn}, Typed("ab\r\ncd\x1b"), {kPasteOff}}), "ab"},
      {"typing goes on after the paste", "", false,
       Join({{kPasteOn}, Typed("abcdefgh"), {kPasteOff, kHome}, Typed("z")}), "zbcde"},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = c.keys;
    keys.push_back(kEnterKey);
    const FieldRun run = EditWith(c.initial, 5, c.insert, keys);
    EXPECT_EQ(run.text, c.text) << c.what;
  }
}

// A file name's field takes '~', typed or pasted; 127 it still refuses.
TEST(EditLine, FileNameTakesTheTilde) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  uint8_t key = 0;
  // The same script runs twice. For a file name the first tilde replaces "old" and each later one
  // is kept. In the second run the tilde is refused and leaves "old" on offer, so "/" replaces it
  // and "/ab" remains.
  const std::vector<Key> keys =
      Join({Typed("~/a~"), {Ch('\x7f'), kPasteOn}, Typed("~b"), {kPasteOff, kEnterKey}});
  for (const Key& k : keys) PushKey(headless, k);
  std::string text = "old";
  EditLine(screen, 1, 1, 37, "", text, key, FieldChars::kFileName);
  EXPECT_EQ(text, "~/a~~b");
  EXPECT_EQ(RowText(screen, 1).substr(0, 7), "~/a~~b ");
  EXPECT_EQ(headless.bells, 0);
  for (const Key& k : keys) PushKey(headless, k);
  // EditLine reads its initial text from this variable and writes the result back into it, so the
  // second run needs it set again.
  text = "old";
  EditLine(screen, 1, 2, 37, "", text, key);
  EXPECT_EQ(text, "/ab") << "other fields refuse it";
}

// The mode lives on the screen, so both inputs must use the same one. In the second, "x" typed
// after Home replaces the "a" and gives "xbc"; insert mode would give "xabc".
TEST(EditField, InsModeIsKeptForTheNextInput) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  ASSERT_TRUE(screen.insertMode) << "insert mode at start";
  uint8_t key = 0;
  PushKey(headless, kIns);
  PushKey(headless, kEnterKey);
  EditField(screen, 1, 1, 10, "", key);
  EXPECT_FALSE(screen.insertMode);
  for (const Key& k : {kHome, Ch('x'), kEnterKey}) PushKey(headless, k);
  EXPECT_EQ(EditField(screen, 1, 1, 10, "abc", key), "xbc");
}

// The editing colours are gone when EditLine returns, so they are checked in the snapshot taken at
// the wait for Enter, and the caller's colour on the screen afterwards.
TEST(EditLine, ColoursWhileEditingAndAfter) {
  for (bool colour : {true, false}) {
    Screen screen;
    Headless headless;
    StartHeadless(screen, headless, 25, colour);
    Snooper snooper;
    Snoop(screen, snooper);
    WriteAt(screen, 1, 25, 0x70, std::string(80, '#'));
    screen.consoleColour = 0x1E;
    PushKey(headless, kEnterKey);
    std::string text = "abc";
    uint8_t key = 0;
    EditLine(screen, 1, 25, 37, " Filename to send to: ", text, key);
    ASSERT_EQ(snooper.waits.size(), 1u);
    const KeyWait& during = snooper.waits[0];
    const auto at = [&](int column) { return during.At(column, 25); };
    EXPECT_EQ(at(2).ch, U'F');
    // The high digit of 0x1E, the background, stays, and the low one becomes F for white.
    EXPECT_EQ(at(2).attr, 0x1F) << "the prompt in white on the caller's background";
    // The prompt has 22 characters, counting the space at each end.
    EXPECT_EQ(at(23).ch, U'a') << "the field begins after the prompt";
    // In colour the field looks like the prompt; in monochrome it is shown in reverse.
    const uint8_t field = colour ? 0x1F : 0x70;
    EXPECT_EQ(at(23).attr, field);
    EXPECT_EQ(at(59).attr, field) << "37 cells: columns 23 to 59";
    EXPECT_EQ(at(60).ch, U'#');
    EXPECT_TRUE(during.cursorShown);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(screen.consoleColour, 0x1E);
    const std::string row = RowText(screen, 25);
    EXPECT_EQ(row.substr(0, 59), " Filename to send to: abc" + std::string(34, ' '));
    EXPECT_EQ(row.substr(59), std::string(21, '#')) << "the row beyond the field is kept";
    // Prompt and field alike end in the colour the caller had set.
    for (int column = 1; column <= 59; ++column) {
      ASSERT_EQ(CellAt(screen, column, 25)->attr, 0x1E) << "column " << column;
    }
  }
}

// A field that would reach column 80 is cut: console output after the last
// cell of the bottom row would scroll the whole screen.
TEST(EditLine, FieldNeverReachesColumn80) {
  Screen screen;
  Headless headless;
  StartHeadless(screen, headless, 25);
  // A marker on the first row: one scroll of the screen would push it off.
  WriteAt(screen, 1, 1, 0x07, "top row");
  for (const Key& k : Join({Typed(std::string(60, 'x')), {kEnterKey}})) PushKey(headless, k);
  std::string text;
  uint8_t key = 0;
  EditLine(screen, 1, 25, 70, std::string(30, 'p'), text, key);
  // The prompt takes columns 1 to 30. The field asks for 70 cells but gets columns 31 to 79, which
  // is 49, so the last 11 of the 60 characters typed are ignored.
  EXPECT_EQ(text, std::string(49, 'x'));
  EXPECT_EQ(RowText(screen, 1).substr(0, 7), "top row");
  EXPECT_EQ(CursorRow(screen), 25);
}

}  // namespace
}  // namespace quire
