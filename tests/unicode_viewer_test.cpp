// The reader on a Unicode manuscript: the sideways scroll to the end of the
// longest line (lines of 4,096 columns), seven-digit line numbers on the
// status line and in Go to line, a million lines, and the search prompt's
// UTF-8 text kept from one run to the next.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manuscript/unicode.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "support/commands.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/unicode_manuscript.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/place_memory.h"
#include "viewer/start.h"

namespace quire {
namespace {

const Key kRight = Ext(scan::kRight), kEnd = Ext(scan::kEnd), kTabKey = Ch('\t'), kEnterKey = Ch('\r');

std::vector<Key> Times(int n, Key key) { return std::vector<Key>(static_cast<size_t>(n), key); }

Manuscript WideManuscript(const std::string& text, uint8_t margin) {
  UnicodeFront front;
  front.title = "Wide";
  front.leftMargin = margin;
  return UnicodeManuscript(text, front);
}

struct Reader : Harness {
  explicit Reader(const std::string& text, uint8_t margin = 0) : Harness(WideManuscript(text, margin)) {
    StartViewer(viewer, {});
  }
};

// A line of 4,096 columns: its last characters, and the sideways scroll
// that stops where the line's end stands at column 80.
std::string LongLine() {
  std::string line;
  for (int i = 0; i < 2046; ++i) line += "中";  // 4,092 columns
  return line + "abcd";                           // 4,096
}

TEST(UnicodeReader, TheSidewaysScrollReachesTheEndOfTheLongestLine) {
  const struct {
    const char* what;
    std::vector<Key> keys;
    int offset;
  } cases[] = {
      {"Right", Times(3, kRight), 3},
      {"TAB steps up to the end, no further", Times(600, kTabKey), 4096 + 2 - 80},
      {"TAB steps eight", Times(8, kTabKey), 64},
  };
  for (const auto& c : cases) {
    Reader r("short\n" + LongLine() + "\nshort again\n", 2);
    r.Run(c.keys);
    EXPECT_EQ(r.viewer.state.columnOffset, c.offset) << c.what;
  }
  Reader r("short\n" + LongLine() + "\n", 2);
  r.viewer.state.columnOffset = 4096 + 2 - 80 - 1;
  r.Run({kRight, kRight});
  EXPECT_EQ(r.viewer.state.columnOffset, 4018) << "Right stops where the line ends at column 80";
  EXPECT_EQ(RowUtf8(r.screen, 3).substr(RowUtf8(r.screen, 3).size() - 7), "中abcd") << "its end in view";
  EXPECT_EQ(CellAt(r.screen, 80, 3)->ch, U'd');
}

TEST(UnicodeReader, AShortPageDoesNotScrollSideways) {
  Reader r("a page of short lines\n中文\n");
  r.Run({kRight, kTabKey});
  EXPECT_EQ(r.viewer.state.columnOffset, 0);
}

// The status line of a Unicode manuscript has room for seven digits; a
// classic one's stays as it was (the golden screens hold it).
TEST(UnicodeReader, SevenDigitLineNumbers) {
  std::string text;
  const LineNumber count = 1'000'000;
  text.reserve(count * 2);
  for (LineNumber n = 0; n < count; ++n) text += "x\n";
  Reader r(text);
  std::vector<Key> keys = {kEnd};
  r.Run(keys);
  EXPECT_EQ(r.viewer.state.topLine, count - 22);
  const std::string status = RowUtf8(r.screen, 25);
  EXPECT_EQ(status.substr(0, 15), "L:1000000 100% ") << status;
  EXPECT_EQ(status.substr(status.size() - 7), " <Q>uit") << status;

  const struct {
    std::string typed;
    LineNumber top;
  } goes[] = {
      {"765432", 765432},
      {"1000000", count - 22},  // a line of the last page shows the last page
      {"99999999", count - 22},
  };
  for (const auto& g : goes) {
    Reader go(text);
    std::vector<Key> typed;
    for (char c : g.typed) typed.push_back(Ch(c));
    typed.push_back(kEnterKey);
    go.Run(typed);
    EXPECT_EQ(go.viewer.state.topLine, g.top) << g.typed;
    std::string last = std::to_string(g.top + 22);
    last.insert(0, 7 - last.size(), ' ');
    EXPECT_EQ(RowUtf8(go.screen, 25).substr(0, 10), "L:" + last + " ") << g.typed;
  }
}

// The top line shows a Unicode title and section name as themselves (the
// header holds them as PC codes, '?' for what the set lacks).
TEST(UnicodeReader, TheTopLineShowsTheLabelsAsThemselves) {
  UnicodeFront front;
  front.title = "Ünïcode 中文 ~";
  front.sectionNames = {"Ελληνικά", "日本語"};
  front.sectionStarts = {1, 30};
  std::string text;
  for (int n = 1; n <= 60; ++n) text += "line " + std::to_string(n) + "\n";
  Harness h(UnicodeManuscript(text, front));
  ASSERT_FALSE(HasFailure()) << "the manuscript did not load";
  StartViewer(h.viewer, {});
  const std::string first = RowUtf8(h.screen, 1);
  EXPECT_EQ(first.substr(0, std::string("Ünïcode 中文 ~").size()), "Ünïcode 中文 ~") << first;
  EXPECT_NE(first.find("\u00A7-Ελληνικά"), std::string::npos) << first;
  h.Run({Ext(scan::kPgDn), Ext(scan::kPgDn)});
  const std::string later = RowUtf8(h.screen, 1);
  EXPECT_NE(later.find("\u00A7-日本語"), std::string::npos) << later;
  const size_t name = later.find("\u00A7-日本語");
  EXPECT_EQ(later.substr(name + std::string("\u00A7-日本語").size(), 3), "   ") << "the longer name is gone whole: " << later;
}

// The search text a Unicode reader keeps is its prompt's UTF-8: given back,
// it is searched for as it was typed ('~' and CJK too); a kept text that
// prompt could not have given is left out.
TEST(UnicodeReader, AKeptSearchTextIsGivenBackAsTyped) {
  std::filesystem::path scratch;
  char name[] = "/tmp/quire-kept-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  scratch = name;
  const PlaceBook book{(scratch / "places").string(), std::string(32, 'e')};  // a key is hex digits
  std::string text;
  for (int i = 1; i <= 60; ++i) text += i == 40 ? "see 日本~/x\n" : "line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string kept;
    std::string given;
  };
  const Case cases[] = {
      {"CJK and '~'", "日本~", "日本~"},
      {"a control character no prompt takes", "a\tb", ""},
      {"bytes that are no UTF-8", "\xE6\x97", ""},
  };
  for (const Case& c : cases) {
    KeptPlace kept;
    kept.topLine = 1;
    kept.searchText = c.kept;
    ASSERT_TRUE(KeepPlace(book, kept));
    Harness h(UnicodeManuscript(text));
    SaveFileState save;
    h.viewer.commands = AllCommands(save);
    h.viewer.places.book = book;
    StartViewer(h.viewer, {});
    EXPECT_EQ(h.viewer.state.searchText, c.given) << c.what;
    if (c.given.empty()) continue;
    h.Run({Ch('r')});
    EXPECT_EQ(h.viewer.state.topLine, 30u) << c.what << ": R finds line 40 and puts it on row 12";
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace
}  // namespace quire
