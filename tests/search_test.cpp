// The search on the headless screen: F with a text and a scope, R, the
// range, the scan's progress and Esc, the found line's row and the highlight.
#include <gtest/gtest.h>

#include "manuscript/plain_text.h"
#include "manuscript/unicode.h"
#include "screen/keyboard.h"
#include "search/commands.h"
#include "search/scan.h"
#include "search/search.h"
#include "support/harness.h"
#include "support/unicode_manuscript.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

constexpr uint8_t kFound = 0x30;  // black on cyan
constexpr uint8_t kText = 0x07;   // scheme 0

// The bottom row as a pause or a poll saw it.
struct Seen {
  std::string text;
  std::vector<uint8_t> attrs;
};
std::vector<Seen> seenAtPause;
std::vector<std::string> seenAtPoll;

int RecordingPause(void* context, const Screen& screen, int milliseconds) {
  static_cast<Headless*>(context)->pauses.push_back(milliseconds);
  seenAtPause.push_back({RowText(screen, screen.rows), RowAttrs(screen, screen.rows)});
  return 0;
}

bool RecordingPoll(void*, const Screen& screen) {
  seenAtPoll.push_back(RowText(screen, screen.rows).substr(0, 18));
  return false;
}

struct Reader : Harness {
  explicit Reader(Manuscript m, int rows = 25) : Harness(std::move(m), rows) {
    AddCommands(SearchCommands());
    screen.device.pause = RecordingPause;
    seenAtPause.clear();
    StartViewer(viewer, {});
  }
  // F, then the keys for the text prompt and the scope question.
  void Find(std::string_view keys) {
    PushKeys(headless, keys);
    SearchManuscript(viewer, false);
  }
  void Repeat() { SearchManuscript(viewer, true); }
  // Cells of any row in foundColour, as "column,row".
  std::vector<std::string> Highlighted() const {
    std::vector<std::string> cells;
    for (int r = 1; r <= screen.rows; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (Attr(c, r) == kFound) cells.push_back(std::to_string(c) + "," + std::to_string(r));
      }
    }
    return cells;
  }
  std::string StatusStart() const { return Row(screen.rows).substr(0, 4); }
};

// lineCount numbered lines with texts put at some of them.
Manuscript WithTexts(int lineCount, const std::vector<std::pair<int, std::string>>& texts,
                     FixtureOptions options = {}) {
  std::vector<std::string> lines = NumberedLines(lineCount);
  for (const auto& [line, text] : texts) lines[static_cast<size_t>(line - 1)] = text;
  return MakeManuscript(lines, options);
}

FixtureOptions ThreeSections() {
  FixtureOptions o;
  o.sections = {{"A", 1}, {"B", 40}, {"C", 70}};
  return o;
}

TEST(SearchManuscript, FindPutsTheLineOnRow12AndHighlightsTheText) {
  Reader h(WithTexts(100, {{50, "the quick brown fox"}}));
  h.Find("FOX\rg");
  EXPECT_EQ(h.viewer.state.topLine, 40);
  EXPECT_EQ(h.Row(12).substr(0, 20), "the quick brown fox ");
  EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"17,12", "18,12", "19,12"}));
  EXPECT_EQ(h.viewer.state.resumeLine, 51);
  EXPECT_EQ(h.viewer.state.searchText, "FOX");
  EXPECT_EQ(h.viewer.state.upperSearchText, "FOX");
  EXPECT_TRUE(h.viewer.state.globalSearch);
  EXPECT_FALSE(h.viewer.state.escaped);
  EXPECT_EQ(h.StatusStart(), " L: ") << "the bars are back";
  EXPECT_FALSE(CursorVisible(h.screen));
  EXPECT_EQ(h.screen.consoleColour, kText);
  EXPECT_TRUE(h.headless.keys.empty());
}

TEST(SearchManuscript, FoundLinePlacement) {
  struct Case {
    int lineCount, foundLine, rows;
    uint16_t topLine;
    int row;
  };
  const Case cases[] = {
      {100, 1, 25, 1, 2},   {100, 5, 25, 1, 6},    {100, 10, 25, 1, 11},
      {100, 11, 25, 1, 12}, {100, 12, 25, 2, 12},  {100, 100, 25, 90, 12},
      {300, 200, 50, 190, 12},  // the screen height plays no part
  };
  for (const Case& c : cases) {
    Reader h(WithTexts(c.lineCount, {{c.foundLine, "fox"}}), c.rows);
    h.Find("fox\r\r");
    EXPECT_EQ(h.viewer.state.topLine, c.topLine) << c.foundLine;
    EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"1," + std::to_string(c.row),
                                                         "2," + std::to_string(c.row),
                                                         "3," + std::to_string(c.row)}))
        << c.foundLine;
    if (c.foundLine == c.lineCount) {
      EXPECT_EQ(h.Row(13), std::string(80, ' ')) << "no text below the last line";
    }
  }
}

// Small and capital letters are found alike, a..z and the PC character
// set's pairs; a letter without its capital in the set matches only itself.
TEST(SearchManuscript, LettersOfEitherCase) {
  // "a Fox", "Wir fahren nach München über Köln", "Ça coûte cher à l'école, Élodie"
  const std::string german = "Wir fahren nach M\x81nchen \x81" "ber K\x94ln";
  const std::string french = "\x80" "a co\x96te cher \x85 l'\x82" "cole, \x90lodie";
  Reader h(WithTexts(20, {{3, "a Fox"}, {8, german}, {14, french}}));
  struct Case {
    std::string typed;
    uint16_t resumeLine;
    std::string highlighted;  // first highlighted cell
  };
  const Case cases[] = {
      {"FOX", 4, "3,4"},
      {"fOx", 4, "3,4"},
      {"M\x9A" "NCHEN", 9, "17,9"},
      {"m\x81nchen", 9, "17,9"},
      {"\x9A" "BER K\x99LN", 9, "25,9"},
      {"k\x94ln", 9, "30,9"},
      {"\x87" "a CO", 15, "1,12"},            // ç finds Ç (line 14 stands on row 12)
      {"L'\x90" "COLE", 15, "17,12"},          // É finds é
      {"\x82" "lodie", 15, "26,12"},           // é finds É
      {"CO\x96TE", 15, "4,12"},                // û has no capital: itself
      {"\x85 L'", 15, "15,12"},
  };
  for (const Case& c : cases) {
    h.viewer.state.topLine = 1;
    h.viewer.state.resumeLine = 0;
    h.Find(c.typed + "\r\r");
    EXPECT_EQ(h.viewer.state.resumeLine, c.resumeLine) << c.typed;
    ASSERT_FALSE(h.Highlighted().empty()) << c.typed;
    EXPECT_EQ(h.Highlighted().front(), c.highlighted) << c.typed;
    EXPECT_EQ(h.Highlighted().size(), c.typed.size()) << c.typed;
  }
}

// Text that a word code, a style code or a TAB stands in the middle of.
TEST(SearchManuscript, MatchesAcrossStoredCodes) {
  FixtureOptions o;
  o.compressed = true;
  o.words = {"qu", "ick"};  // codes 127 and 128
  Reader h(WithTexts(30, {{20, "the \x7F\x80 fox"}, {25, "bo\x06ld\x05 ly"}, {28, "a\tb"}}, o));
  h.Find("quick f\r\r");
  EXPECT_EQ(h.viewer.state.resumeLine, 21);
  EXPECT_EQ(h.Highlighted().front(), "5,12");
  EXPECT_EQ(h.Highlighted().size(), 7u);
  h.Find("bold l\r\r");
  EXPECT_EQ(h.viewer.state.resumeLine, 26);
  h.Find("a        b\r\r");
  EXPECT_EQ(h.viewer.state.resumeLine, 29);
  h.Find("b~\r\r");  // '~' is not typable: the field ignores it, and "B" is found
  EXPECT_EQ(h.viewer.state.searchText, "b");
}

TEST(SearchManuscript, HiddenTildeSplitsAText) {
  Reader h(WithTexts(10, {{4, "fo~x"}}));
  h.viewer.state.searchText = "FOX";  // as if typed
  h.viewer.state.upperSearchText = "FOX";
  h.viewer.state.searchFirst = 1;
  h.viewer.state.searchLast = 10;
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 0) << "the stored '~' stays in the compared text";
}

TEST(SearchManuscript, GlobalAndLocalRanges) {
  struct Case {
    const char* keys;
    uint16_t topLine;
    uint16_t first, last;
    bool global;
  };
  const Case cases[] = {
      {"x\rg", 45, 1, 100, true},
      {"x\rl", 45, 40, 69, false},
      {"x\rL", 95, 70, 100, false},
      {"x\rl", 20, 1, 39, false},
  };
  for (const Case& c : cases) {
    Reader h(WithTexts(100, {}, ThreeSections()));
    h.viewer.state.topLine = c.topLine;
    h.Find(c.keys);
    EXPECT_EQ(h.viewer.state.searchFirst, c.first) << c.keys << " from " << c.topLine;
    EXPECT_EQ(h.viewer.state.searchLast, c.last) << c.keys << " from " << c.topLine;
    EXPECT_EQ(h.viewer.state.globalSearch, c.global);
  }
}

TEST(SearchManuscript, LocalSearchStaysInsideTheSection) {
  // Matches on the section's first and last lines, and just outside it.
  Reader h(WithTexts(100, {{39, "fox"}, {40, "fox"}, {69, "fox"}, {70, "fox"}}, ThreeSections()));
  h.viewer.state.topLine = 45;
  h.Find("fox\rl");
  EXPECT_EQ(h.viewer.state.topLine, 30) << "line 40, the section's first";
  h.Repeat();
  EXPECT_EQ(h.viewer.state.topLine, 59) << "line 69, the section's last";
  h.Repeat();
  EXPECT_EQ(h.viewer.state.topLine, 59) << "line 70 is the next section";
  ASSERT_EQ(seenAtPause.size(), 1u);
  EXPECT_EQ(seenAtPause[0].text.substr(21, 38), "- Repeat (local) search unsuccessful -");
}

TEST(SearchManuscript, NoSectionStartsLocalCoversEverything) {
  Reader h(WithTexts(100, {{100, "fox"}}));
  h.Find("fox\rl");
  EXPECT_EQ(h.viewer.state.searchFirst, 1);
  EXPECT_EQ(h.viewer.state.searchLast, 100);
  EXPECT_EQ(h.viewer.state.resumeLine, 101);
}

TEST(SearchManuscript, FailureMessages) {
  struct Case {
    bool repeat, global;
    const char* message;
    int column;
  };
  const Case cases[] = {
      {false, true, "- Global search unsuccessful -", 26},
      {false, false, "- Local search unsuccessful -", 26},
      {true, true, "- Repeat (global) search unsuccessful -", 21},
      {true, false, "- Repeat (local) search unsuccessful -", 22},
  };
  for (const Case& c : cases) {
    Reader h(WithTexts(100, {}, ThreeSections()));
    h.viewer.state.topLine = 45;
    if (c.repeat) {
      h.Find(c.global ? "zz\rg" : "zz\rl");
      seenAtPause.clear();
      h.headless.pauses.clear();
      h.Repeat();
    } else {
      h.Find(c.global ? "zz\rg" : "zz\rl");
    }
    ASSERT_EQ(seenAtPause.size(), 1u) << c.message;
    const std::string expected = std::string(c.column - 1, ' ') + c.message;
    EXPECT_EQ(seenAtPause[0].text.substr(0, expected.size()), expected);
    EXPECT_EQ(seenAtPause[0].attrs[c.column - 1], 0x0E) << c.message;
    EXPECT_EQ(seenAtPause[0].attrs[0], kText) << "the row was cleared in textColour";
    EXPECT_EQ(h.headless.pauses, std::vector<int>{1500});
    EXPECT_EQ(h.viewer.state.topLine, 45) << "the page stays";
    EXPECT_EQ(h.StatusStart(), " L: ");
  }
}

TEST(SearchManuscript, RepeatGoesOnAfterTheLastMatch) {
  Reader h(WithTexts(200, {{30, "fox"}, {60, "a fox"}, {200, "fox"}}));
  h.Find("fox\rg");
  EXPECT_EQ(h.viewer.state.resumeLine, 31);
  h.viewer.state.topLine = 150;  // scrolling in between does not matter
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 61);
  EXPECT_EQ(h.viewer.state.topLine, 50);
  EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"3,12", "4,12", "5,12"}));
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 201) << "the last line of the range";
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 201);
  EXPECT_EQ(h.viewer.state.topLine, 190);
  ASSERT_EQ(seenAtPause.size(), 1u);
  EXPECT_EQ(seenAtPause[0].text.substr(20, 39), "- Repeat (global) search unsuccessful -");
}

// Finds a few lines apart move the page by a few rows: each time the
// page is the one drawn whole, with only the new match highlighted.
TEST(SearchManuscript, NearbyFindsShowThePageDrawnWhole) {
  const std::vector<std::pair<int, std::string>> texts = {
      {15, "a fox"}, {18, "fox"}, {20, "two fox"}, {22, "fox"}, {40, "fox"}, {43, "fox"}};
  Reader h(WithTexts(100, texts));
  h.Find("fox\rg");
  for (const auto& [line, text] : texts) {
    Reader whole(WithTexts(100, texts));
    whole.viewer.state.topLine = h.viewer.state.topLine;
    DrawPage(whole.viewer);
    for (int r = 2; r < 25; ++r) EXPECT_EQ(h.Row(r), whole.Row(r)) << "line " << line << ", row " << r;
    const int column = static_cast<int>(text.size()) - 2;
    EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{std::to_string(column) + ",12", std::to_string(column + 1) + ",12",
                                                         std::to_string(column + 2) + ",12"}))
        << "line " << line;
    h.Repeat();
  }
}

// A failed search asked again of the same lines ends at once, with its
// message (no scan: no look at the keyboard); another text is searched,
// and so are lines that came since.
TEST(SearchManuscript, AFailedSearchAgainEndsAtOnce) {
  Reader h(WithTexts(1000, {{500, "fox"}}));
  h.screen.device.keyWaiting = RecordingPoll;
  seenAtPoll.clear();
  h.Find("zebra\rg");
  EXPECT_EQ(seenAtPoll.size(), 12u) << "scanned";
  for (const bool repeat : {false, true}) {
    seenAtPoll.clear();
    seenAtPause.clear();
    if (repeat) {
      h.Repeat();
    } else {
      h.Find("zebra\rg");
    }
    EXPECT_TRUE(seenAtPoll.empty()) << "not scanned again";
    ASSERT_EQ(seenAtPause.size(), 1u);
    EXPECT_EQ(seenAtPause[0].text.substr(0, repeat ? 59 : 55),
              repeat ? std::string(20, ' ') + "- Repeat (global) search unsuccessful -" : std::string(25, ' ') + "- Global search unsuccessful -");
  }
  h.Find("fox\rg");
  EXPECT_EQ(h.viewer.state.resumeLine, 501u);

  std::string text;
  for (int n = 1; n <= 300; ++n) text += "line " + std::to_string(n) + "\n";
  Reader grown(UnicodeManuscript(text));
  grown.Find("needle\rg");
  ASSERT_EQ(seenAtPause.size(), 1u);
  const std::string more = "a needle\n";
  std::string error;
  ASSERT_TRUE(AppendUnicodePiece(grown.manuscript, 1, static_cast<uint32_t>(more.size()),
                                 CompressUnicodePiece(more, kViewCompressionLevel), error))
      << error;
  grown.Find("needle\rg");
  EXPECT_EQ(grown.viewer.state.resumeLine, 302u) << "found in the line that came";
}

// R before any search found its text starts at the top of the range.
TEST(SearchManuscript, RepeatBeforeAnyMatchStartsAtTheTop) {
  Reader h(WithTexts(100, {{30, "fox"}, {60, "fox"}}));
  h.viewer.state.topLine = 45;
  h.Find("fox\r\x1b");  // the scope question left with Esc
  EXPECT_TRUE(h.viewer.state.escaped);
  EXPECT_EQ(h.viewer.state.topLine, 45) << "nothing searched";
  EXPECT_EQ(h.viewer.state.searchText, "fox");
  EXPECT_EQ(h.viewer.state.searchLast, 100) << "the range is set all the same";
  h.Repeat();
  EXPECT_FALSE(h.viewer.state.escaped);
  EXPECT_EQ(h.viewer.state.resumeLine, 31);
}

// A repeat whose last match lies before its range does not search before the range.
TEST(SearchManuscript, RepeatStaysInsideItsRange) {
  Reader h(WithTexts(100, {{20, "fox"}, {50, "dog"}}, ThreeSections()));
  h.Find("fox\rg");
  EXPECT_EQ(h.viewer.state.resumeLine, 21);
  h.viewer.state.topLine = 75;
  h.Find("dog\rl");  // not in section C
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 21) << "line 50 lies before section C";
  EXPECT_EQ(h.viewer.state.topLine, 75);
  ASSERT_EQ(seenAtPause.size(), 2u);
  EXPECT_EQ(seenAtPause[1].text.substr(21, 38), "- Repeat (local) search unsuccessful -");
}

TEST(SearchManuscript, TextPromptLeftWithEsc) {
  Reader h(WithTexts(100, {{30, "fox"}}));
  h.Find("fox\rg");
  h.viewer.state.topLine = 70;
  h.Find("dog\x1b");
  EXPECT_TRUE(h.viewer.state.escaped);
  EXPECT_EQ(h.viewer.state.searchText, "fox");
  EXPECT_EQ(h.viewer.state.topLine, 70);
  EXPECT_EQ(h.StatusStart(), " L: ");
  EXPECT_TRUE(h.headless.keys.empty()) << "no scope question after Esc";
}

TEST(SearchManuscript, ScopeQuestionKeys) {
  Reader h(WithTexts(100, {}, ThreeSections()));
  h.viewer.state.topLine = 45;
  PushKeys(h.headless, "x\r");
  PushExtended(h.headless, scan::kUp);  // never answers
  PushKey(h.headless, Key{'G', true});  // an extended code of G neither
  PushKeys(h.headless, "l");
  SearchManuscript(h.viewer, false);
  EXPECT_FALSE(h.viewer.state.globalSearch);
  h.Find("x\r\r");
  EXPECT_FALSE(h.viewer.state.globalSearch) << "Enter keeps the scope shown";
  EXPECT_EQ(h.viewer.state.searchFirst, 40);
  h.Find("x\rg");
  EXPECT_TRUE(h.viewer.state.globalSearch);
}

TEST(SearchManuscript, EmptyTextFindsNothing) {
  Reader h(WithTexts(50, {}));
  h.Find("\r\r");
  EXPECT_EQ(h.viewer.state.searchText, "");
  ASSERT_EQ(seenAtPause.size(), 1u);
  EXPECT_EQ(seenAtPause[0].text.substr(25, 30), "- Global search unsuccessful -");
}

TEST(SearchManuscript, EscDuringTheScan) {
  Reader h(WithTexts(1000, {{500, "zzz"}}));
  h.viewer.state.searchText = "zzz";
  h.viewer.state.upperSearchText = "ZZZ";
  h.viewer.state.searchFirst = 1;
  h.viewer.state.searchLast = 1000;
  h.viewer.state.topLine = 7;
  DrawPage(h.viewer);
  WriteAt(h.screen, 1, 5, 0x4F, "stale");
  PushKeys(h.headless, "x\x1b");  // both read at line 80: x is kept for later, Esc stops
  h.Repeat();
  EXPECT_TRUE(h.headless.keys.empty());
  ASSERT_EQ(h.screen.keysAhead.size(), 1u);
  EXPECT_EQ(h.screen.keysAhead.front().code, 'x') << "the key typed before Esc acts after the search";
  EXPECT_EQ(h.viewer.state.topLine, 7) << "stopped before line 500";
  EXPECT_EQ(h.viewer.state.resumeLine, 0);
  EXPECT_TRUE(seenAtPause.empty()) << "no message";
  EXPECT_EQ(h.Row(5).substr(0, 8), "line 10 ") << "the page is drawn again";
  EXPECT_EQ(h.StatusStart(), " L: ");
}

TEST(SearchManuscript, EscIsSeenOnlyEvery80Lines) {
  Reader h(WithTexts(1000, {{500, "zzz"}}));
  h.viewer.state.searchText = "zzz";
  h.viewer.state.upperSearchText = "ZZZ";
  h.viewer.state.searchFirst = 1;
  h.viewer.state.searchLast = 1000;
  PushKeys(h.headless, "\x1b");
  h.headless.pollsBeforeKeys = 6;  // lines 80..480 see no key; 560 is past the match
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 501);
  EXPECT_EQ(h.headless.keys.size(), 1u) << "the Esc waits for the key loop";
}

// A repeat passes over the check for the first line it examines.
TEST(SearchManuscript, RepeatSkipsTheCheckOnItsFirstLine) {
  Reader h(WithTexts(200, {{79, "fox"}, {100, "fox"}}));
  h.Find("fox\rg");
  ASSERT_EQ(h.viewer.state.resumeLine, 80);
  PushKeys(h.headless, "\x1b");
  h.Repeat();
  EXPECT_EQ(h.viewer.state.resumeLine, 101) << "no poll at line 80, none again before 100";
}

TEST(SearchManuscript, ProgressFigures) {
  Reader h(WithTexts(1000, {}));
  h.screen.device.keyWaiting = RecordingPoll;
  seenAtPoll.clear();
  h.Find("zzz\rg");
  ASSERT_EQ(seenAtPoll.size(), 12u);  // before lines 80, 160, ... 960
  EXPECT_EQ(seenAtPoll[0], " Searching (    ) ") << "polled before the first figure";
  EXPECT_EQ(seenAtPoll[1], " Searching (  8%) ") << "79 / 1000 rounds to 8";
  EXPECT_EQ(seenAtPoll[11], " Searching ( 88%) ");
}

TEST(ScanForText, LastFigureAndRangesWithoutOne) {
  struct Case {
    uint16_t first, last;
    const char* figure;
  };
  const Case cases[] = {
      {1, 1000, " 96%"},  // before line 960: 959 / 1000
      {81, 159, "    "},  // no line is a multiple of 80
      {40, 69, "    "},
      {70, 100, " 32%"},  // before line 80: 10 / 31
      {1, 80, " 99%"},    // 79 / 80
  };
  for (const Case& c : cases) {
    Reader h(WithTexts(1000, {}));
    h.viewer.state.upperSearchText = "ZZZ";
    h.viewer.state.searchFirst = c.first;
    h.viewer.state.searchLast = c.last;
    WriteAt(h.screen, 13, 25, 0x07, "    ");
    EXPECT_EQ(ScanForText(h.viewer, c.first, false).end, ScanEnd::Missed);
    EXPECT_EQ(h.Row(25).substr(12, 4), c.figure) << c.first << ".." << c.last;
  }
}

TEST(SearchManuscript, HighlightWithMarginAndSidewaysOffset) {
  FixtureOptions o;
  o.leftMargin = 4;
  Reader h(WithTexts(30, {{20, "123456789fox"}, {25, std::string(120, '.') + "dog"}}, o));
  h.Find("fox\rg");
  EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"14,12", "15,12", "16,12"}));
  h.viewer.state.columnOffset = 5;
  h.viewer.state.resumeLine = 1;
  h.Repeat();
  EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"9,12", "10,12", "11,12"}));
  EXPECT_EQ(h.viewer.state.columnOffset, 5) << "in view: the page does not move sideways";
  h.Find("dog\rg");
  EXPECT_EQ(h.viewer.state.columnOffset, 47) << "brought into view";
  EXPECT_EQ(h.Highlighted(), (std::vector<std::string>{"78,12", "79,12", "80,12"}));
  EXPECT_EQ(h.Row(12).substr(77), "dog");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// R and N in the key loop before any search: the search's entry does
// nothing, not even a question; after a search they repeat it.
TEST(SearchCommands, RepeatBeforeAnySearchDoesNothing) {
  // No line between the two is one where the scan looks for Esc (a
  // multiple of 80), which would take the q.
  Reader h(WithTexts(100, {{50, "fox"}, {70, "fox"}}));
  const std::vector<Cell> before = GridCells(h.screen);
  PushKeys(h.headless, "rNq");
  KeyLoop(h.viewer);
  EXPECT_EQ(GridCells(h.screen), before);
  EXPECT_TRUE(h.headless.pauses.empty());
  h.Find("fox\rg");
  EXPECT_EQ(h.viewer.state.topLine, 40);
  PushKeys(h.headless, "rq");
  KeyLoop(h.viewer);
  EXPECT_EQ(h.viewer.state.topLine, 60) << "R found the next one";
}

// Keys typed while a search runs act once it is over, as keys typed ahead
// do: the scan's check for Esc keeps them.
TEST(SearchCommands, KeysTypedDuringTheSearchActAfterIt) {
  Reader h(WithTexts(1000, {{50, "fox"}, {500, "fox"}, {900, "fox"}}));
  h.Find("fox\rg");
  ASSERT_EQ(h.viewer.state.topLine, 40);
  PushKeys(h.headless, "rrq");  // the second r and the q are read at line 80
  KeyLoop(h.viewer);
  EXPECT_EQ(h.viewer.state.topLine, 890) << "the second R found the third fox";
  EXPECT_TRUE(h.headless.keys.empty());
  EXPECT_TRUE(h.screen.keysAhead.empty()) << "the q ended the loop";
}

}  // namespace
}  // namespace quire
