// The section menu and the info box of a Unicode manuscript: its labels
// drawn as themselves and laid out by the columns they take (a wide
// character two, a mark none), never a wide character cut in half, and the
// typed prefix folded as the search folds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manuscript/unicode.h"
#include "menu/commands.h"
#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "support/unicode_manuscript.h"
#include "viewer/keyloop.h"
#include "viewer/start.h"

namespace quire {
namespace {

const Key kEnterKey = Ch('\r');

using Labels = std::vector<std::string>;

// 120 numbered lines; section k starts at line 2k.
Manuscript UnicodeWith(const Labels& sections, const Labels& headerLines = {}, const Labels& infoLines = {}) {
  UnicodeFront front;
  front.title = "Labels";
  front.sectionNames = sections;
  for (size_t k = 0; k < sections.size(); ++k) front.sectionStarts.push_back(static_cast<LineNumber>(2 * k + 2));
  front.menuHeaderLines = headerLines;
  front.infoLines = infoLines;
  std::string text;
  for (int i = 1; i <= 120; ++i) text += "line " + std::to_string(i) + "\n";
  return UnicodeManuscript(text, front);
}

// A reader whose start-up opens the menu; keys run through it and the key loop.
struct UnicodeMenuReader : Harness {
  Snooper snooper;
  explicit UnicodeMenuReader(const Labels& sections, const Labels& headerLines = {})
      : Harness(UnicodeWith(sections, headerLines)) {
    AddCommands(MenuCommands());
    Snoop(screen, snooper);
  }
  void Run(const std::vector<Key>& keys) {
    for (const Key& k : keys) PushKey(headless, k);
    PushKey(headless, Ch('q'));
    StartViewer(viewer, {});
    KeyLoop(viewer);
    EXPECT_TRUE(headless.keys.empty()) << "keys left over";
  }
};

// The cells a label should leave: a character, its width (2 for a wide one,
// whose padding cell follows as {0, 0}) and a mark on it.
struct Want {
  char32_t ch;
  uint8_t width = 1;
  char32_t mark = 0;
};
std::vector<Want> Narrow(std::u32string_view s) {
  std::vector<Want> w;
  for (char32_t c : s) w.push_back({c});
  return w;
}
std::vector<Want> Wide(std::u32string_view s) {
  std::vector<Want> w;
  for (char32_t c : s) {
    w.push_back({c, 2});
    w.push_back({0, 0});
  }
  return w;
}
std::vector<Want> operator+(std::vector<Want> a, const std::vector<Want>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ExpectCells(const KeyWait& w, int column, int row, uint8_t attr, const std::vector<Want>& want,
                 const std::string& what) {
  for (size_t i = 0; i < want.size(); ++i) {
    const int c = column + static_cast<int>(i);
    const Cell& cell = w.At(c, row);
    EXPECT_EQ(cell.ch, want[i].ch) << what << ": column " << c << ", row " << row;
    EXPECT_EQ(cell.width, want[i].width) << what << ": column " << c << ", row " << row;
    EXPECT_EQ(cell.marks[0], want[i].mark) << what << ": column " << c << ", row " << row;
    EXPECT_EQ(cell.attr, attr) << what << ": column " << c << ", row " << row;
  }
}

constexpr uint8_t kEntry = MakeAttr(15, 1), kSelected = MakeAttr(0, 3), kHeaderLine = MakeAttr(14, 1);

// One column of names, 40 columns wide (a CJK name of 20 characters):
// each starts at 41 - 40 / 2 = 21 and is blank-padded to column 60; the
// header line is centred by its columns.
TEST(UnicodeMenu, NamesAndHeaderLinesAsThemselves) {
  const std::u32string cjk = U"目次第一章序論本文付録索引参考文献謝辞注";  // 20 characters
  ASSERT_EQ(cjk.size(), 20u);
  UnicodeMenuReader r({"目次第一章序論本文付録索引参考文献謝辞注", "ЖУРНАЛ", "e\u0301te\u0301  "},
                      {"Оглавление 目次", "~ Ω ~"});
  r.Run({kEnterKey});
  const KeyWait& w = r.snooper.waits.at(0);
  EXPECT_EQ(r.viewer.state.sectionNameWidth, 40);
  // Three entries: the first row 13 - 1 - 1 = 11, the entries on 12..14.
  ExpectCells(w, 21, 12, kSelected, Wide(cjk), "the CJK name, selected, 40 columns");
  EXPECT_EQ(w.At(61, 12).attr, kEntry) << "the highlight ends with the name's 40 columns";
  ExpectCells(w, 21, 13, kEntry, Narrow(U"ЖУРНАЛ") + Narrow(std::u32string(34, U' ')), "Cyrillic, padded");
  ExpectCells(w, 21, 14, kEntry,
              std::vector<Want>{{U'e', 1, 0x301}, {U't'}, {U'e', 1, 0x301}} + Narrow(std::u32string(37, U' ')),
              "marks join their letters; the trailing blanks are cut and padded again");
  // "Оглавление 目次" takes 10 + 1 + 4 = 15 columns: it starts at 1 + 65 / 2 = 33.
  ExpectCells(w, 32, 1, MakeAttr(15, 1), Narrow(U"\u2500"), "the frame before the header line");
  ExpectCells(w, 33, 1, kHeaderLine, Narrow(U"Оглавление ") + Wide(U"目次"), "the first header line");
  ExpectCells(w, 48, 1, MakeAttr(15, 1), Narrow(U"\u2500"), "the frame after it");
  ExpectCells(w, 38, 2, kHeaderLine, Narrow(U"~ Ω ~"), "'~' as itself in the second");
}

// More than 30 names: three columns of 22 columns each; a name is cut at its
// 22nd column, and a wide character that would cross it is left out whole.
TEST(UnicodeMenu, TheThreeColumnCutCountsColumns) {
  Labels n;
  for (int k = 1; k <= 31; ++k) n.push_back("名前の一覧表の項目");  // 9 wide: 18 columns
  n[0] = "a目次第一章序論本文付録索引参考文献謝辞";  // 1 + 19 wide: 39 columns
  n[1] = "目次第一章序論本文付録索引参考文献謝辞注";      // 20 wide: 40 columns
  UnicodeMenuReader r(n);
  r.Run({kEnterKey});
  const KeyWait& w = r.snooper.waits.at(0);
  EXPECT_EQ(r.viewer.state.sectionNameWidth, 22);
  // Heights 11, 10, 10; the first row 13 - 11 / 2 = 8; columns start at
  // 17 - 11 = 6, 41 - 11 = 30 and 65 - 11 = 54.
  ExpectCells(w, 6, 9, kSelected, Narrow(U"a") + Wide(U"目次第一章序論本文付") + Narrow(U" "),
              "1 + 10 wide = 21 columns, the 22nd blank, not half a character");
  EXPECT_EQ(w.At(28, 9).attr, kEntry) << "the highlight ends at the 22nd column";
  ExpectCells(w, 6, 10, kEntry, Wide(U"目次第一章序論本文付録"), "11 wide: exactly 22 columns");
  EXPECT_EQ(w.At(28, 10).ch, U' ') << "nothing of the 12th character";
  ExpectCells(w, 30, 9, kEntry, Wide(U"名前の一覧表の項目") + Narrow(U"    "), "entry 12, padded to 22");
  ExpectCells(w, 54, 9, kEntry, Wide(U"名前の一覧表の項目") + Narrow(U"    "), "entry 22, padded to 22");
  EXPECT_EQ(w.At(76, 9).ch, U' ');
  EXPECT_EQ(w.At(80, 9).ch, U'\u2502') << "the frame stands";
}

// After a three-column menu the top line shows a Unicode name cut to 22
// columns in the room of 22, as it shows a classic one: a wide character
// that would cross the 22nd column is left out whole.
TEST(UnicodeMenu, TheThreeColumnCutShowsOnTheTopLine) {
  Labels n(31, "名前");
  std::string long_name = "Ü";
  for (int i = 0; i < 14; ++i) long_name += "字";  // 29 columns
  n[30] = long_name;
  UnicodeMenuReader r(n);
  r.Run({Ext(scan::kEnd), kEnterKey});
  EXPECT_EQ(r.viewer.state.topLine, 62u);
  const KeyWait& w = r.snooper.waits.back();
  const uint8_t bar = r.viewer.state.barColour;
  // 24 columns centred in 23..64 start at 32: the mark, then the name.
  ExpectCells(w, 31, 1, bar, Narrow(U" §-Ü") + Wide(U"字字字字字字字字字字") + Narrow(U"  "),
              "1 + 10 wide = 21 columns, the 22nd blank");
}

// Typed letters agree with names by the search's folding: lower case
// typed finds an upper case name, in every script.
TEST(UnicodeMenu, TypedPrefixFoldsAsTheSearch) {
  const Manuscript m = UnicodeWith({"ЖАРА", "ЖУРНАЛ", "STRASSE", "Σοφία", "Ärger", "journal"});
  const struct {
    const char* typed;
    int current;
    int want;
  } cases[] = {
      {"жу", 1, 2},      // Cyrillic lower case for upper case
      {"ж", 4, 1},       // the lowest number among equals
      {"straß", 1, 3},   // ß folds to "ss"
      {"ΣΟΦ", 1, 4},     // upper case for lower case
      {"ςοφ", 1, 4},     // final sigma as sigma
      {"σοφ", 1, 4},
      {"äRG", 1, 5},
      {"JOU", 1, 6},
      {"x", 3, 3},       // nothing agrees: the selection stays
      {"", 2, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryByPrefix(m, c.typed, c.current), c.want) << c.typed;
}

// The letters typed in the menu (a..z, digits, blanks) against Unicode names.
TEST(UnicodeMenu, TypingSelectsByTheRealNames) {
  // Widths 9, 4, 12 and 4: the names start at 41 - 6 = 35, on rows 11..14.
  UnicodeMenuReader r({"Überblick", "Ende", "ENGLISH 日本", "Enge"});
  r.Run({Ch('e'), Ch('n'), Ch('g'), Ch('l'), kEnterKey});
  EXPECT_EQ(r.viewer.state.currentSection, 3);
  EXPECT_EQ(r.viewer.state.topLine, 6u);
  const KeyWait& w = r.snooper.waits.at(4);
  EXPECT_EQ(w.Text(50, 24, 4), "engl") << "the typed letters on the prompt row";
  ExpectCells(w, 35, 13, kSelected, Narrow(U"ENGLISH ") + Wide(U"日本"), "the chosen name highlighted");
}

// The keys that type utf8's characters; "\b" is Backspace.
std::vector<Key> Typed(std::string_view utf8) {
  std::vector<Key> keys;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = DecodeUtf8(utf8, pos);
    keys.push_back(ch == U'\b' ? Ch('\b') : TypedKey(ch));
  }
  return keys;
}

// Any character typed in the menu joins the prefix: matched by the search's
// folding (and canonical equivalence), drawn on the prompt row by its
// columns from column 50, and Backspace takes a whole character with its
// marks. The prefix's room is 20 columns; a character that would pass it
// is left out whole.
TEST(UnicodeMenu, AnyCharacterTypedSelectsAndShows) {
  const Labels names = {"Жизнь", "日本語", "Σοφία", "~home", "Caf\u00e9"};
  const std::u32string wide10(10, U'日');
  const struct {
    const char* typed;
    int want;                    // the entry selected after the keys
    std::vector<Want> cells;     // the prefix row from column 50
    int cursor;                  // the cursor's column after the keys
  } cases[] = {
      {"ж", 1, Narrow(U"ж "), 51},
      {"ЖИЗ", 1, Narrow(U"ЖИЗ "), 53},
      {"日", 2, Wide(U"日") + Narrow(U" "), 52},
      {"日本", 2, Wide(U"日本") + Narrow(U" "), 54},
      {"σοφ", 3, Narrow(U"σοφ "), 53},
      {"ΣΟΦΙ", 3, Narrow(U"ΣΟΦΙ"), 54},  // ί is ι and a mark
      {"ςο", 3, Narrow(U"ςο"), 52},
      {"~", 4, Narrow(U"~ "), 51},
      {"~H", 4, Narrow(U"~H"), 52},
      {"caf\u00e9", 5, Narrow(U"caf\u00e9 "), 54},
      {"cafe\u0301", 5, std::vector<Want>{{U'c'}, {U'a'}, {U'f'}, {U'e', 1, 0x301}, {U' '}}, 54},
      {"CAF\u00c9", 5, Narrow(U"CAF\u00c9"), 54},
      // Backspace over a wide character, a marked one, a precomposed one.
      {"日本\b", 2, Wide(U"日") + Narrow(U"   "), 52},
      {"cafe\u0301\b", 5, Narrow(U"caf  "), 53},
      {"cafe\u0301\b\b\b\b", 5, Narrow(U"    "), 50},
      {"ж\b日", 2, Wide(U"日") + Narrow(U" "), 52},
      {"\b", 1, Narrow(U"  "), 50},  // nothing to take
      // A mark with no character to join is left out; so is one past what a cell shows.
      {"\u0301", 1, Narrow(U"  "), 50},
      {"e\u0301\u0302\u0303", 1, std::vector<Want>{{U'e', 1, 0x301}, {U' '}}, 51},
      {"x", 1, Narrow(U"x "), 51},  // nothing agrees: the selection stays
      // The room: ten wide characters; an eleventh, or a narrow one after them, is left out.
      {"日日日日日日日日日日日a", 2, Wide(wide10) + Narrow(U" "), 70},
      {"aaaaaaaaaaaaaaaaaaa日b", 1, Narrow(U"aaaaaaaaaaaaaaaaaaab "), 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    UnicodeMenuReader r(names);
    std::vector<Key> keys = Typed(c.typed);
    const size_t typedKeys = keys.size();
    keys.push_back(kEnterKey);
    r.Run(keys);
    EXPECT_EQ(r.viewer.state.currentSection, c.want);
    const KeyWait& w = r.snooper.waits.at(typedKeys);
    ExpectCells(w, 50, 24, MakeAttr(15, 1), c.cells, "the prefix");
    EXPECT_EQ(w.cursorColumn, c.cursor);
    EXPECT_EQ(w.cursorRow, 24);
    EXPECT_EQ(w.At(49, 24).ch, U' ');
    EXPECT_EQ(w.At(49, 24).marks[0], 0u) << "nothing joins the prompt";
  }
}

// A resize draws the menu anew with the prefix as typed, on the new
// height's prompt row.
TEST(UnicodeMenu, TheTypedPrefixOutlivesAResize) {
  UnicodeMenuReader r({"Жизнь", "日本語", "Caf\u00e9"});
  for (const Key& k : Typed("日e\u0301")) PushKey(r.headless, k);
  PushResize(r.headless, 30);
  r.Run({kEnterKey});
  EXPECT_EQ(r.viewer.state.screenRows, 30);
  // The waits for the three keys, the resize and then Enter.
  const KeyWait& w = r.snooper.waits.at(4);
  ASSERT_EQ(w.cells.size(), 30u * kColumns);
  ExpectCells(w, 50, 29, MakeAttr(15, 1), Wide(U"日") + std::vector<Want>{{U'e', 1, 0x301}, {U' '}}, "the prefix");
  EXPECT_EQ(w.cursorColumn, 53);
  EXPECT_EQ(w.cursorRow, 29);
}

// The info box writes Unicode lines as themselves, centred by their
// columns between columns 10 and 70.
TEST(UnicodeMenu, InfoBoxLinesAsThemselves) {
  std::string wide;  // 29 wide characters, 58 columns: the most a line takes
  for (int i = 0; i < 29; ++i) wide += "字";
  Harness h(UnicodeWith({}, {}, {"Party \U0001F389 time", "日本語のテキスト", "", "Cafe\u0301 ~", wide}));
  StartViewer(h.viewer, {});
  Snooper snooper;
  Snoop(h.screen, snooper);
  PushKeys(h.headless, "x");
  ShowInfoBox(h.viewer);
  ASSERT_EQ(snooper.waits.size(), 1u);
  const KeyWait& w = snooper.waits[0];
  const uint8_t box = MakeAttr(15, 1);
  // 5 + 1 + 2 + 1 + 4 = 13 columns: from 10 + 48 / 2 = 34.
  ExpectCells(w, 33, 8, box, Narrow(U" Party ") + Wide(U"\U0001F389") + Narrow(U" time "), "the emoji takes two");
  // 16 columns: from 10 + 45 / 2 = 32.
  ExpectCells(w, 31, 9, box, Narrow(U" ") + Wide(U"日本語のテキスト") + Narrow(U" "), "CJK");
  ExpectCells(w, 10, 10, box, Narrow(std::u32string(61, U' ')), "the empty line");
  // 6 columns: from 10 + 55 / 2 = 37.
  ExpectCells(w, 37, 11, box, std::vector<Want>{{U'C'}, {U'a'}, {U'f'}, {U'e', 1, 0x301}, {U' '}, {U'~'}}, "a mark");
  ExpectCells(w, 10, 12, box, Narrow(U" ") + Wide(std::u32string(29, U'字')) + Narrow(U"  "),
              "58 columns: from 11");
  EXPECT_EQ(w.At(9, 12).ch, U'\u2502');
  EXPECT_EQ(w.At(71, 12).ch, U'\u2502') << "the frame stands";
}

}  // namespace
}  // namespace quire
