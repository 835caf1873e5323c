// Sections of a Unicode manuscript that start after line 65,535, where the
// classic header's 16-bit fields end: the menu offers and reaches them, the
// top line names them, the saved section's range and a search's highlight
// hold there, and a remembered place keeps its section and search.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manuscript/unicode.h"
#include "output/output_range.h"
#include "screen/keyboard.h"
#include "support/commands.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "support/unicode_manuscript.h"
#include "viewer/keyloop.h"
#include "viewer/place_memory.h"
#include "viewer/start.h"

namespace quire {
namespace {

const Key kDown = Ext(scan::kDown), kEnter = Ch('\r'), kEsc = Ch('\x1b');

constexpr LineNumber kLines = 200000;
constexpr LineNumber kFoundLine = 180000;

// 200,000 numbered lines; sections at 1, 70,000 and 150,000. Line 180,000
// begins with two wide characters, so that a highlight placed by another
// line's columns would miss its match.
const std::string& LongText() {
  // Built on the first call and then shared, since nearly every test case makes a new Reader from
  // this text.
  static const std::string text = [] {
    std::string t;
    for (LineNumber i = 1; i <= kLines; ++i) {
      t += i == kFoundLine ? "中中 needle" : "line " + std::to_string(i);
      t += '\n';
    }
    return t;
  }();
  return text;
}

// Only the first start fits in 16 bits; 70000 and 150000 must come from the Unicode front.
Manuscript LongManuscript() {
  UnicodeFront front;
  front.title = "Long";
  front.sectionNames = {"Prologue", "Middle", "Ending"};
  front.sectionStarts = {1, 70000, 150000};
  return UnicodeManuscript(LongText(), front);
}

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    char name[] = "/tmp/quire-long-XXXXXX";
    // mkdtemp replaces the X's and creates the directory. If it fails, path stays empty and the
    // destructor's remove_all has nothing to delete. The error_code form keeps that destructor
    // from throwing.
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Gives equal values on each call, so a place kept through one Book is found through the next.
  PlaceBook Book() const { return PlaceBook{(path / "places").string(), std::string(32, 'd')}; }
};

struct Reader : Harness {
  SaveFileState save;
  Snooper snooper;
  // The commands, the snooper, the queued keys and the book must be in place before StartViewer,
  // which already shows the menu or returns to the kept place. A key that the start needs belongs
  // in startKeys; later keys go through Run.
  explicit Reader(const std::vector<Key>& startKeys, PlaceBook book = {}) : Harness(LongManuscript()) {
    viewer.commands = AllCommands(save);
    Snoop(screen, snooper);
    screen.device.keyWaiting = [](void*, const Screen&) { return false; };
    for (const Key& k : startKeys) PushKey(headless, k);
    viewer.places.book = std::move(book);
    StartViewer(viewer, {});
  }
  LineNumber Top() const { return viewer.state.topLine; }
  // The section name on the top line, between its mark and the hints.
  std::string TopName() const {
    const std::string row = Row(1);
    // The search starts at index 20 to pass over what stands further left on the row. With the
    // mark at 30 and the name's last letter at 36, substr takes 36 - 30 = 6 characters, "Middle".
    const size_t mark = row.find('-', 20);
    if (mark == std::string::npos) return {};
    const size_t end = row.find_last_not_of(' ', 63);
    return row.substr(mark + 1, end - mark);
  }
};

TEST(LongSections, TheMenuOffersAndReachesSectionsPastTheHeadersLines) {
  const struct {
    const char* what;
    std::vector<Key> keys;
    LineNumber top;
    const char* name;
  } cases[] = {
      {"the second", {kDown, kEnter}, 70000, "Middle"},
      {"the third", {kDown, kDown, kEnter}, 150000, "Ending"},
      {"the third by its letter", {Ch('e'), kEnter}, 150000, "Ending"},
      {"Up from the first wraps to the last", {Ext(scan::kUp), kEnter}, 150000, "Ending"},
  };
  for (const auto& c : cases) {
    Reader r(c.keys);
    EXPECT_EQ(r.Top(), c.top) << c.what;
    const std::string line = "line " + std::to_string(c.top) + " ";
    EXPECT_EQ(r.Row(2).substr(0, line.size()), line) << c.what;
    EXPECT_EQ(r.TopName(), c.name) << c.what << ": " << r.Row(1);
  }
}

TEST(LongSections, TheMenuListsEverySection) {
  Reader r({kEsc});
  ASSERT_FALSE(r.snooper.waits.empty());
  // The first wait is the screen as the menu showed it, before Esc closed it. Row 1 is left out of
  // the count because the top line can name a section too.
  const KeyWait& menu = r.snooper.waits.front();
  int found = 0;
  for (int row = 2; row < 25; ++row) {
    for (const char* name : {"Prologue", "Middle", "Ending"}) found += menu.Row(row).find(name) != std::string::npos;
  }
  EXPECT_EQ(found, 3) << "the menu opens first, with every section";
  r.Run({Ch('m'), kDown, kDown, kEnter});
  EXPECT_EQ(r.Top(), 150000u) << "M opens the menu again from the page";
}

TEST(LongSections, TheTopLineNamesTheSectionThatHoldsThePage) {
  const struct {
    LineNumber line;
    // The lines stand on both sides of each later start: 69999 still belongs to "Prologue", and
    // 70000 is the first line of "Middle".
    const char* name;
  } cases[] = {
      {1, "Prologue"}, {69999, "Prologue"}, {70000, "Middle"}, {149999, "Middle"}, {150000, "Ending"}, {190000, "Ending"},
  };
  for (const auto& c : cases) {
    Reader r({kEsc});
    r.Run(Typed(std::to_string(c.line) + "\r"));
    EXPECT_EQ(r.Top(), c.line);
    EXPECT_EQ(r.TopName(), c.name) << "at line " << c.line << ": " << r.Row(1);
  }
}

TEST(LongSections, TheSavedSectionIsTheOneThatHoldsThePage) {
  const struct {
    // A section ends one line before the next one starts, so the first ends at 70000 - 1 = 69999.
    // The last one has no successor and ends at the manuscript's last line.
    LineNumber top, first, last;
  } cases[] = {{100, 1, 69999}, {100000, 70000, 149999}, {160000, 150000, kLines}};
  for (const auto& c : cases) {
    Reader r({kEsc});
    r.viewer.state.topLine = c.top;
    // The answer is queued before ChooseOutputRange, which reads it from the keyboard.
    PushKey(r.headless, Ch('S'));
    ChooseOutputRange(r.viewer);
    EXPECT_EQ(r.viewer.state.rangeFirst, c.first) << "from line " << c.top;
    EXPECT_EQ(r.viewer.state.rangeLast, c.last) << "from line " << c.top;
  }
}

// The match's cells are those of its own line: past 65,536 a line number
// cut to 16 bits would place another line's columns.
void ExpectNeedleHighlighted(const Reader& r) {
  // The search puts the match ten lines below the top of the page. Text starts on row 2, so the
  // match is on row 12.
  ASSERT_EQ(r.Top(), kFoundLine - 10);
  const int row = 12;
  for (int column = 1; column <= 12; ++column) {
    // Two wide characters fill columns 1 to 4 and the space column 5, so the six letters stand in
    // 6 to 11. Counting characters instead of columns would give 4 to 9. Columns 5 and 12 check
    // that the colour does not spill over.
    const bool match = column >= 6 && column <= 11;
    EXPECT_EQ(r.Attr(column, row) == r.viewer.state.foundColour, match) << "column " << column;
  }
}

TEST(LongSections, ASearchFindsAndHighlightsPastTheHeadersLines) {
  Reader r({kEsc});
  r.Run(Typed("fneedle\rg"));
  ExpectNeedleHighlighted(r);
  EXPECT_EQ(r.TopName(), "Ending");
}

TEST(LongSections, ALocalSearchKeepsToItsSection) {
  Reader r({kEsc});
  r.Run(Typed("100000\rfneedle\rl"));
  EXPECT_EQ(r.Top(), 100000u) << "the needle is in the third section";
  Reader s({kEsc});
  s.Run(Typed("160000\rfneedle\rl"));
  ExpectNeedleHighlighted(s);
}

TEST(LongSections, ARememberedPlaceKeepsItsSectionAndSearch) {
  Scratch scratch;
  KeptPlace kept;
  kept.topLine = 160000;
  kept.currentSection = 3;
  kept.searchText = "needle";
  // The place must be on disk before the Reader is made, because StartViewer looks it up. No start
  // keys are given, so the page comes from the book alone.
  ASSERT_TRUE(KeepPlace(scratch.Book(), kept));
  Reader r({}, scratch.Book());
  EXPECT_EQ(r.Top(), 160000u);
  EXPECT_EQ(r.viewer.state.currentSection, 3);
  EXPECT_EQ(r.TopName(), "Ending");
  r.Run({Ch('r')});
  ExpectNeedleHighlighted(r);
  r.Run({Ch('m'), kEnter});
  EXPECT_EQ(r.Top(), 150000u) << "the menu opens on the kept section";
  // Stopping the viewer writes the place, so it must come before the book is read again.
  StopViewer(r.viewer);
  KeptPlace now;
  ASSERT_TRUE(ReadKeptPlace(scratch.Book(), now));
  EXPECT_EQ(now.topLine, 150000u);
  EXPECT_EQ(now.currentSection, 3u);
}

}  // namespace
}  // namespace quire
