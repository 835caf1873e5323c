// The output range question: whole manuscript, section or screen, and the
// keys that answer it.
#include <gtest/gtest.h>

#include "manuscript/unicode.h"
#include "output/output_range.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "support/keys.h"
#include "support/output_harness.h"

namespace quire {
namespace {

// Drives the output range question with queued keys and checks the line items that output is made
// from. ChooseOutputRange reads keys until one answers, then leaves its result in the viewer's
// state: rangeFirst and rangeLast, or escaped with the range untouched. The later tests call
// OutputLineItems for one line at a time and flatten the items with ItemBytes, so that margin,
// style switches, words and tabs can be compared as one string.
TEST(ChooseOutputRange, Answers) {
  struct Case {
    const char* what;
    int lineCount;
    bool sections;  // sections start at 1, 100 and 500
    uint16_t topLine;
    std::vector<Key> keys;
    uint16_t first, last;
  };
  const Case cases[] = {
      {"W", 1000, true, 100, {Ch('W')}, 1, 1000},
      {"small w", 1000, true, 100, {Ch('w')}, 1, 1000},
      {"S", 1000, true, 100, {Ch('S')}, 100, 499},
      {"small s", 1000, true, 150, {Ch('s')}, 100, 499},
      {"Enter is S", 1000, true, 600, {Ch('\r')}, 500, 1000},
      {"S without sections is W", 1000, false, 100, {Ch('S')}, 1, 1000},
      {"Enter without sections is W", 1000, false, 100, {Ch('\r')}, 1, 1000},
      {"C", 1000, true, 100, {Ch('C')}, 100, 122},
      {"C near the end stops at lineCount", 1000, true, 990, {Ch('c')}, 990, 1000},
      {"C on a short manuscript", 10, false, 1, {Ch('C')}, 1, 10},
      {"other keys are ignored", 1000, true, 100, {Ch('x'), Ch('q'), Ch(' '), Ch('w')}, 1, 1000},
      {"Del (code of S) and F9 (code of C) are ignored", 1000, true, 100,
       {Ext(scan::kDel), Ext(67), Ext('W'), Ch('w')}, 1, 1000},
  };
  for (const Case& c : cases) {
    FixtureOptions options;
    if (c.sections) options.sections = {{"A", 1}, {"B", 100}, {"C", 500}};
    OutputReader h(MakeManuscript(NumberedLines(c.lineCount), options));
    h.viewer.state.topLine = c.topLine;
    // Set beforehand so that the check below proves an answer clears it.
    h.viewer.state.escaped = true;
    for (const Key& k : c.keys) PushKey(h.headless, k);
    ChooseOutputRange(h.viewer);
    EXPECT_EQ(h.viewer.state.rangeFirst, c.first) << c.what;
    EXPECT_EQ(h.viewer.state.rangeLast, c.last) << c.what;
    EXPECT_FALSE(h.viewer.state.escaped) << c.what;
    // The answering key is the last one queued, so an empty queue shows that the ignored keys were
    // read and dropped.
    EXPECT_TRUE(h.headless.keys.empty()) << c.what;
    EXPECT_FALSE(CursorVisible(h.screen)) << c.what;
    EXPECT_EQ(h.screen.consoleColour, h.viewer.state.textColour) << c.what;
  }
}

TEST(ChooseOutputRange, EscLeavesTheRange) {
  OutputReader h(MakeManuscript(NumberedLines(100)));
  // No answer could give 7 to 9 here: W and S would give 1 to 100, and C would start at the top
  // line.
  h.viewer.state.rangeFirst = 7;
  h.viewer.state.rangeLast = 9;
  h.Keys("\x1b");
  ChooseOutputRange(h.viewer);
  EXPECT_TRUE(h.viewer.state.escaped);
  EXPECT_EQ(h.viewer.state.rangeFirst, 7);
  EXPECT_EQ(h.viewer.state.rangeLast, 9);
  EXPECT_EQ(h.Row(25), h.statusLine);
}

TEST(ChooseOutputRange, AsksOnTheBottomRow) {
  OutputReader h(MakeManuscript(NumberedLines(100)));
  h.Keys("w");
  ChooseOutputRange(h.viewer);
  const std::string question = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
  ASSERT_EQ(question.size(), 67u);
  // One wait means that a single key answers, without Enter after it.
  ASSERT_EQ(h.snooper.waits.size(), 1u);
  EXPECT_EQ(h.RowAtWait(0).substr(0, 67), question);
  // The question covers only the cells it needs; the status line still shows to the right of it.
  EXPECT_EQ(h.RowAtWait(0).substr(67), h.statusLine.substr(67));
  EXPECT_EQ(h.snooper.waits[0].cursorColumn, 66);
  EXPECT_TRUE(h.snooper.waits[0].cursorShown);
  EXPECT_EQ(h.Row(25), h.statusLine) << "the bars are back";
}

// The items of an output line as bytes: a character's PC code (classic) or
// its UTF-8 (Unicode), a style switch's byte, the hidden '~' as '~'.
std::string ItemBytes(const std::vector<LineItem>& items) {
  std::string bytes;
  for (const LineItem& item : items) {
    switch (item.kind) {
      case ItemKind::Style: bytes += static_cast<char>(item.style); break;
      case ItemKind::Hidden: bytes += '~'; break;
      case ItemKind::Tab: bytes += '\t'; break;
      case ItemKind::Char:
        // Code 0 marks a character that carries no PC code, so its Unicode value is written
        // instead.
        if (item.code != 0) {
          bytes += static_cast<char>(item.code);
        } else {
          AppendUtf8(bytes, item.ch);
        }
        break;
    }
  }
  return bytes;
}

TEST(OutputLineItems, ClassicMarginAndLineCutTo255) {
  FixtureOptions options;
  options.leftMargin = 5;
  options.compressed = true;
  options.words = {"ab~"};
  OutputReader h(MakeManuscript({"", "\x06" "b" "\x05~", std::string(260, 'y'), "x\x7f\t"}, options));
  // The same vector serves every call, and each result is expected to hold the items of its own
  // line only.
  std::vector<LineItem> items;
  OutputLineItems(h.viewer, 1, items);
  // An empty line still yields its margin, five blanks.
  EXPECT_EQ(ItemBytes(items), "     ");
  OutputLineItems(h.viewer, 2, items);
  EXPECT_EQ(ItemBytes(items), "     \x06" "b" "\x05~") << "style codes and '~' are kept for the caller";
  EXPECT_EQ(items.back().kind, ItemKind::Hidden);
  OutputLineItems(h.viewer, 3, items);
  // The margin counts towards the limit of 255, which leaves 250 of the 260 characters.
  EXPECT_EQ(ItemBytes(items), "     " + std::string(250, 'y'));
  OutputLineItems(h.viewer, 4, items);
  // The byte 0x7F stands for the first word. The TAB gives eight blanks although nine characters
  // precede it, so it is not filled up to a tab stop.
  EXPECT_EQ(ItemBytes(items), "     x" "ab~" "        ") << "a word's characters and a TAB's blanks, as ExpandLine gives them";
  // Items 0 to 4 are the margin, 5 is 'x', 6 and 7 are "ab", and 8 is the '~'.
  EXPECT_EQ(items[8].kind, ItemKind::Hidden) << "a word's '~' is hidden too";
}

// A Unicode line goes whole, however long, '~' as a character.
TEST(OutputLineItems, UnicodeLinesWhole) {
  UnicodeFront front;
  front.title = "Whole";
  front.leftMargin = 2;
  const std::string longLine = std::string(300, 'a') + "\u4E2D~";
  Manuscript m;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(WriteUnicodeImage(front, "\x06" "b\x05" "\n" + longLine + "\n"), m, error)) << error;
  OutputReader h(std::move(m));
  std::vector<LineItem> items;
  OutputLineItems(h.viewer, 1, items);
  EXPECT_EQ(ItemBytes(items), "  \x06" "b\x05");
  OutputLineItems(h.viewer, 2, items);
  // Two blanks of margin and 302 characters make 304 items, well past the 255 at which a classic
  // line is cut.
  EXPECT_EQ(ItemBytes(items), "  " + longLine);
  EXPECT_EQ(items.back().kind, ItemKind::Char);
}

}  // namespace
}  // namespace quire
