// The way back after a jump (each kind of jump, moves that are none, the
// bound of 20, nothing to go back to) and the place given back at start-up
// from a state file in a scratch folder, checked against the manuscript.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "menu/commands.h"
#include "screen/keyboard.h"
#include "search/commands.h"
#include "support/harness.h"
#include "support/keys.h"
#include "viewer/colours.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/place_memory.h"
#include "viewer/start.h"

namespace quire {
namespace {

// Backspace and the apostrophe are two keys for the same step back; the tests use both.
const Key kDown = Ext(scan::kDown), kPgDn = Ext(scan::kPgDn), kHome = Ext(scan::kHome),
          kEnd = Ext(scan::kEnd), kRight = Ext(scan::kRight), kEnter = Ch('\r'),
          kBack = Ch('\b'), kApostrophe = Ch('\''), kAltC = Ext(scan::kAltC), kEsc = Ch('\x1b');

// 200 numbered lines; with sections, four of 50 lines each.
FixtureOptions Sections() {
  FixtureOptions o;
  // Each section has a title and the number of its first line. Having sections also makes the
  // viewer open on the section menu, so a test has to supply a key for it.
  o.sections = {{"First", 1}, {"Second", 51}, {"Third", 101}, {"Fourth", 151}};
  return o;
}

// A new folder for each object, removed when it goes out of scope, also when a failed ASSERT
// leaves the test early. No case can find a place kept by another.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char name[] = "/tmp/quire-jumps-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~Scratch() {
    // With an error code remove_all reports a failure there instead of throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // The same path and key on every call, so what is kept through one Book can be read through
  // another.
  PlaceBook Book() const { return PlaceBook{(path / "places").string(), std::string(32, 'c')}; }
};

// A viewer on 200 lines that is already started when the constructor ends, so a test only has to
// run keys and look at the page.
struct Reader : Harness {
  // startKeys: what the first screen (the section menu) reads.
  explicit Reader(FixtureOptions o = {}, PlaceBook book = {}, ColourParameter colour = {},
                  const std::vector<Key>& startKeys = {})
      : Harness(MakeManuscript(NumberedLines(200), o)) {
    // Queued before StartViewer, because the menu reads its keys during the start.
    for (const Key& k : startKeys) PushKey(headless, k);
    // The search's scan sees no key waiting: the script's next keys are
    // the reader's, typed after the search.
    screen.device.keyWaiting = [](void*, const Screen&) { return false; };
    AddCommands(SearchCommands());
    AddCommands(MenuCommands());
    // Set before StartViewer, which is where the kept place is looked up.
    viewer.places.book = std::move(book);
    StartViewer(viewer, colour);
  }
  uint16_t Top() const { return viewer.state.topLine; }
};

// Each case makes its jump and then steps back once. The top is checked both times, and after the
// step back the drawn row too.
TEST(Jumps, EachKindOfJumpHasItsWayBack) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    uint16_t afterJump;
    uint16_t back;  // where Backspace takes the page
  };
  const std::vector<Key> toForty = Typed("40\r");
  const Case cases[] = {
      {"Home", Join({toForty, {kHome}}), 1, 40},
      {"End", Join({toForty, {kEnd}}), 178, 40},
      {"a go-to-line", Join({toForty, Typed("120\r")}), 120, 40},
      {"a go-to-line on the last page", Join({toForty, Typed("190\r")}), 178, 40},
      {"a section from the menu", Join({toForty, {Ch('m'), kDown, kDown, kEnter}}), 101, 40},
      {"a search that moved the page", Join({toForty, Typed("fline 150\rg")}), 140, 40},
      {"a repeated search", Join({Typed("fline 15\rg"), {Ch('r')}}), 140, 5},
  };
  for (const Case& c : cases) {
    for (const Key back : {kBack, kApostrophe}) {
      // A fresh reader for each key, since a step back uses up the place it returns to. Esc leaves
      // the section menu that opens first.
      Reader r(Sections(), {}, {}, {kEsc});
      r.Run(c.keys);
      EXPECT_EQ(r.Top(), c.afterJump) << c.what;
      r.Run({back});
      EXPECT_EQ(r.Top(), c.back) << c.what;
      EXPECT_EQ(r.Row(2).substr(0, 8), "line " + std::to_string(c.back) + std::string(3 - std::to_string(c.back).size(), ' '))
          << c.what << ": the page is drawn where it went back to";
    }
  }
}

// Scrolling, commands that end where they began and prompts left with Esc must record nothing. The
// first case ends at 1 + 2 + 22 = 25, and Backspace must leave it there.
TEST(Jumps, MovesThatAreNoJumps) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    uint16_t top;  // also after Backspace
  };
  const Case cases[] = {
      {"lines and pages", {kDown, kDown, kPgDn}, 25},
      {"Home on the first page", {kHome}, 1},
      {"a go-to-line to where the page is", Typed("1\r"), 1},
      {"a go-to-line left with Esc", Typed("50\x1b"), 1},
      {"a search that found nothing", Typed("fno such text\rg"), 1},
      {"a search left with Esc", Typed("fline 9\x1b"), 1},
      {"the menu left with Esc", {Ch('m'), kDown, kEsc}, 1},
      {"nothing to go back to", {}, 1},
  };
  for (const Case& c : cases) {
    Reader r(Sections(), {}, {}, {kEsc});
    r.Run(c.keys);
    EXPECT_EQ(r.viewer.jumps.count, 0) << c.what;
    r.Run({kBack});
    EXPECT_EQ(r.Top(), c.top) << c.what;
  }
}

TEST(Jumps, BackTakesTheSidewaysOffsetToo) {
  Reader r;
  r.Run(Join({Typed("30\r"), {kRight, kRight, kRight, kEnd}}));
  EXPECT_EQ(r.viewer.state.columnOffset, 3);
  // Left changes the offset after the jump, so the 3 expected below can only come from the
  // recorded place.
  r.Run({Ext(scan::kLeft), kBack});
  EXPECT_EQ(r.Top(), 30);
  EXPECT_EQ(r.viewer.state.columnOffset, 3) << "the page as it stood before End";
}

TEST(Jumps, BackStepsThroughTwentyJumpsThenStops) {
  Reader r;
  // 25 jumps, to lines 2 .. 26: the places before them are 1 .. 25, of
  // which the 20 latest, 6 .. 25, are kept.
  for (int line = 2; line <= 26; ++line) r.Run(Typed(std::to_string(line) + "\r"));
  EXPECT_EQ(r.viewer.jumps.count, kMaxJumps);
  for (int line = 25; line >= 6; --line) {
    // Each step back removes one place and records none. If it counted as a jump, the next
    // Backspace would return to the line just left.
    r.Run({kBack});
    ASSERT_EQ(r.Top(), line);
  }
  r.Run({kBack, kApostrophe});
  EXPECT_EQ(r.Top(), 6) << "no way back past the twentieth jump, and no way forward";
}

// --- The place given back at start-up.

KeptPlace At(uint32_t top) {
  KeptPlace p;
  p.topLine = top;
  return p;
}

TEST(GivenBack, ThePageOpensWhereItWasLeftAndSaysSo) {
  Scratch scratch;
  KeptPlace kept = At(120);
  kept.columnOffset = 2;
  ASSERT_TRUE(KeepPlace(scratch.Book(), kept));
  Reader r({}, scratch.Book());
  EXPECT_EQ(r.Top(), 120);
  EXPECT_EQ(r.viewer.state.columnOffset, 2);
  EXPECT_EQ(r.Row(2).substr(0, 6), "ne 120");
  EXPECT_NE(r.Row(25).find("Back at line 120; Home for the start"), std::string::npos) << r.Row(25);
  r.Run({kDown});
  EXPECT_EQ(r.Row(25).find("Back at"), std::string::npos) << "the next key clears it: " << r.Row(25);
  EXPECT_NE(r.Row(25).find("<F>ind"), std::string::npos);
  r.Run({kHome});
  StopViewer(r.viewer);
  KeptPlace now;
  ASSERT_TRUE(ReadKeptPlace(scratch.Book(), now));
  EXPECT_EQ(now.topLine, 1u) << "the place at the end is kept";
}

TEST(GivenBack, FiguresAreCheckedAgainstTheManuscript) {
  struct Case {
    const char* what;
    KeptPlace kept;
    uint16_t top;
    uint8_t offset;
    std::string search;
    bool notice;
  };
  KeptPlace farSideways = At(5);
  farSideways.columnOffset = 4000;
  KeptPlace hidden = At(5);
  hidden.searchText = "a~b";
  KeptPlace longSearch = At(5);
  // One character more than the 37 that the prompt takes.
  longSearch.searchText = std::string(38, 'x');
  KeptPlace search = At(5);
  search.searchText = "line 9";
  const Case cases[] = {
      {"a line past the end", At(99999), 178, 0, "", true},
      {"line 0", At(0), 1, 0, "", false},
      {"line 1 needs no notice", At(1), 1, 0, "", false},
      {"an offset past the furthest", farSideways, 5, kMaxColumnOffset, "", true},
      {"a search text with a character no prompt takes", hidden, 5, 0, "", true},
      {"a search text longer than the prompt", longSearch, 5, 0, "", true},
      {"a search text", search, 5, 0, "line 9", true},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    ASSERT_TRUE(KeepPlace(scratch.Book(), c.kept));
    Reader r({}, scratch.Book());
    EXPECT_EQ(r.Top(), c.top) << c.what;
    EXPECT_EQ(r.viewer.state.columnOffset, c.offset) << c.what;
    EXPECT_EQ(r.viewer.state.searchText, c.search) << c.what;
    EXPECT_EQ(r.viewer.places.notice, c.notice) << c.what;
  }
}

TEST(GivenBack, TheSearchTextRepeatsFromThePage) {
  Scratch scratch;
  KeptPlace kept = At(60);
  kept.searchText = "LINE 7";
  ASSERT_TRUE(KeepPlace(scratch.Book(), kept));
  Reader r({}, scratch.Book());
  r.Run({Ch('r')});
  EXPECT_EQ(r.Top(), 60) << "line 70 is the next match after the page's top: on row 12";
  EXPECT_EQ(r.viewer.state.resumeLine, 71);
}

// A colour number given at the start applies to that run only and leaves the kept scheme alone.
// Alt-C does change what is kept, and -1 means that no scheme is kept.
TEST(GivenBack, TheKeptSchemeAndTheCommandLine) {
  struct Case {
    const char* what;
    int kept;
    ColourParameter parameter;
    std::vector<Key> keys;
    uint8_t textColour;  // while it runs
    // Read back after StopViewer. Stepping on from 18 comes round to 0, the manuscript's own
    // colours, which is kept as -1.
    int keptAfter;
  };
  const Case cases[] = {
      {"the kept scheme", 5, {}, {}, SchemeRow(5).textColour, 5},
      {"a colour number wins, and the kept one stays kept", 5, {false, true, 2}, {}, SchemeRow(2).textColour, 5},
      {"Alt-C from the kept scheme", 5, {}, {kAltC}, SchemeRow(6).textColour, 6},
      {"Alt-C after a colour number steps on as it always did", 5, {false, true, 2}, {kAltC}, SchemeRow(1).textColour, 1},
      {"Alt-C round to the manuscript's own keeps none", 18, {}, {kAltC}, SchemeRow(0).textColour, -1},
      {"a scheme past 18 is none", 19, {}, {}, SchemeRow(0).textColour, -1},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    KeptPlace kept = At(1);
    kept.scheme = c.kept;
    ASSERT_TRUE(KeepPlace(scratch.Book(), kept));
    Reader r({}, scratch.Book(), c.parameter);
    r.Run(c.keys);
    EXPECT_EQ(r.viewer.state.textColour, c.textColour) << c.what;
    StopViewer(r.viewer);
    KeptPlace now;
    ASSERT_TRUE(ReadKeptPlace(scratch.Book(), now));
    EXPECT_EQ(now.scheme, c.keptAfter) << c.what;
  }
}

TEST(GivenBack, LeftOnTheMenuReopensOnIt) {
  struct Case {
    const char* what;
    bool sections;
    std::vector<Key> menuKeys;
    uint16_t top;
    bool notice;
    int jumps;
  };
  const Case cases[] = {
      {"Esc: the page where it was left", true, {kEsc}, 120, true, 0},
      {"Enter: the kept highlight's section, the kept place a jump back", true, {kEnter}, 101, false, 1},
      {"without sections there is no menu", false, {}, 120, true, 0},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    KeptPlace kept = At(120);
    kept.onMenu = true;
    kept.currentSection = 3;
    ASSERT_TRUE(KeepPlace(scratch.Book(), kept));
    Reader r(c.sections ? Sections() : FixtureOptions{}, scratch.Book(), {}, c.menuKeys);
    // Keys left over would mean that the menu never opened.
    EXPECT_TRUE(r.headless.keys.empty()) << c.what << ": the menu took its keys";
    EXPECT_EQ(r.Top(), c.top) << c.what;
    EXPECT_EQ(r.viewer.places.notice, c.notice) << c.what;
    EXPECT_EQ(r.viewer.jumps.count, c.jumps) << c.what;
    StopViewer(r.viewer);
    KeptPlace now;
    ASSERT_TRUE(ReadKeptPlace(scratch.Book(), now));
    // The file held true before the start, so StopViewer must have written the new state over it.
    EXPECT_FALSE(now.onMenu) << c.what << ": it ended on the page";
  }
}

}  // namespace
}  // namespace quire
