// A text that grows while it is shown: the records on the pipe taken and
// checked, the key loop taking lines between keys, " more" on the status
// line, and End and the search waiting for the end with a notice that Esc
// stops. A fake source plays quire-bind: it writes one step of its script
// into the pipe each time the reader waits for a key or input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "manuscript/growing.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "screen/keyboard.h"
#include "menu/commands.h"
#include "search/commands.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/pipe.h"
#include "support/unicode_manuscript.h"
#include "viewer/keyloop.h"
#include "viewer/start.h"

namespace quire {
namespace {

const Key kEndKey{scan::kEnd, true}, kPgDnKey{scan::kPgDn, true}, kEscKey = Ch(27), kEnterKey = Ch('\r');

Manuscript FirstPart(const std::string& text) {
  UnicodeFront front;
  front.title = "stdin";
  return UnicodeManuscript(text, front);
}

std::vector<uint8_t> Piece(int first, int count) {
  return PieceRecord(NumberedText(first, count), static_cast<uint32_t>(count), 1);
}

// The viewer on a text of which `first` lines came at once, the rest from
// the script: each wait of the reader writes the next step (an empty step
// writes nothing) and notes the bottom row as it stood.
struct Growing : Harness {
  Pipe pipe{PipeRead::NonBlocking};
  GrowingText growing;
  std::deque<std::vector<uint8_t>> steps;
  bool closeAfterSteps = false;  // the writer stops once its steps are written
  std::vector<std::string> bottomRows;

  explicit Growing(int first, bool sectionsToCome = false, PlaceBook book = {})
      : Harness(FirstPart(NumberedText(1, first))) {
    growing.fd = pipe.TakeRead();
    growing.sectionsToCome = sectionsToCome;
    viewer.growing = &growing;
    viewer.places.book = std::move(book);
    AddCommands(SearchCommands());
    AddCommands(MenuCommands());
    headless.beforeAwait = [](void* c) {
      Growing& g = *static_cast<Growing*>(c);
      g.bottomRows.push_back(g.Row(g.screen.rows));
      if (g.steps.empty()) {
        if (g.closeAfterSteps && g.pipe.write >= 0) g.pipe.CloseWrite();
        return;
      }
      if (!g.steps.front().empty()) g.pipe.Send(g.steps.front());
      g.steps.pop_front();
    };
    headless.awaitContext = this;
    StartViewer(viewer, {});
  }
  ~Growing() {
    if (growing.fd >= 0) ::close(growing.fd);
  }
  bool Saw(const std::string& text) const {
    for (const std::string& row : bottomRows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Status() const { return Row(screen.rows); }
};

std::vector<uint8_t> End() { return EndRecord(UnicodeFront{}); }

TEST(GrowingText, TheKeyLoopTakesLinesBetweenKeysAndSaysMoreIsComing) {
  Growing g(3);
  EXPECT_NE(g.Status().find("      3 more"), std::string::npos) << g.Status();
  g.steps = {Piece(4, 30)};
  g.Run({kPgDnKey});
  EXPECT_EQ(TotalLines(g.manuscript), 33u);
  EXPECT_EQ(g.viewer.state.topLine, 23u) << "the page went on into the lines that came";
  EXPECT_EQ(g.Row(2).substr(0, 7), "line 23");
  EXPECT_NE(g.Status().find(" more"), std::string::npos) << "no end yet: " << g.Status();
  EXPECT_TRUE(MoreComing(g.viewer));
}

TEST(GrowingText, LinesThatComeShowOnAPageThatWasNotFull) {
  Growing g(2);
  g.steps = {Piece(3, 2), End()};
  g.Run({});
  EXPECT_EQ(g.Row(5).substr(0, 6), "line 4");
  EXPECT_FALSE(MoreComing(g.viewer));
  EXPECT_NE(g.Status().find("      4 100%"), std::string::npos) << "the end gives the percentage: " << g.Status();
}

TEST(GrowingText, EndWaitsForTheEndWithANotice) {
  Growing g(3);
  g.steps = {{}, Piece(4, 50), Piece(54, 50), End()};
  g.Run({kEndKey});
  EXPECT_TRUE(g.Saw(" Loading: 3 lines (Esc stops) "));
  EXPECT_TRUE(g.Saw(" Loading: 53 lines (Esc stops) "));
  EXPECT_EQ(TotalLines(g.manuscript), 103u);
  EXPECT_EQ(g.viewer.state.topLine, 103u - 22) << "the last page of the whole text";
  EXPECT_FALSE(g.growing.cut);
  EXPECT_NE(g.Status().find("100%"), std::string::npos) << g.Status();
}

TEST(GrowingText, EscStopsTheWaitKeepingWhatCame) {
  Growing g(3);
  g.steps = {{}, Piece(4, 40), {}};
  g.Run({kEndKey, Ch('x'), kEscKey});
  EXPECT_EQ(TotalLines(g.manuscript), 43u);
  EXPECT_TRUE(g.growing.cut);
  EXPECT_FALSE(MoreComing(g.viewer));
  EXPECT_EQ(g.viewer.state.topLine, 43u - 22) << "End goes on to the last line that came";
  EXPECT_EQ(LabelUtf8(g.manuscript, Label::Info, 0), CutNote(43));
  EXPECT_EQ(g.manuscript.header.infoLineCount, 1);
  EXPECT_EQ(::write(g.pipe.write, "x", 1), -1) << "the pipe is closed, so the writer stops";
}

// Keys typed while End waits are kept and act once the wait is over, in
// order, whether the end came or Esc cut it short: Up after End shows the
// line before the last page's top.
TEST(GrowingText, KeysTypedWhileItWaitsActAfterTheWait) {
  const Key kUpKey{scan::kUp, true};
  struct Case {
    const char* name;
    std::deque<std::vector<uint8_t>> steps;
    std::vector<Key> keys;
    LineNumber lines;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"the end comes", {{}, {}, Piece(4, 50), {}, Piece(54, 50), End()}, {kEndKey, kUpKey, kUpKey}, 103, false},
      {"Esc cuts it", {{}, Piece(4, 40), {}, {}}, {kEndKey, kUpKey, kUpKey, kEscKey}, 43, true},
      {"Esc between the keys", {{}, Piece(4, 40), {}, {}}, {kEndKey, kUpKey, kEscKey, kUpKey}, 43, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Growing g(3);
    g.steps = c.steps;
    g.Run(c.keys);
    EXPECT_EQ(TotalLines(g.manuscript), c.lines);
    EXPECT_EQ(g.growing.cut, c.cut);
    EXPECT_EQ(g.viewer.state.topLine, c.lines - 22 - 2) << "both Ups acted after End";
    EXPECT_TRUE(g.screen.keysAhead.empty());
  }
}

// The end record of a text of three sections, at lines 1, 30 and 45.
std::vector<uint8_t> ThreeSectionsEnd() {
  UnicodeFront sectioned;
  sectioned.sectionNames = {"One", "Two", "Three"};
  sectioned.sectionStarts = {1, 30, 45};
  return EndRecord(sectioned);
}

// The sections come with the end. The menu opens then if the person has
// not begun to read; M before the end waits for it as End does, and opens
// the menu once the sections have come; Esc stops the wait, the menu shut.
TEST(GrowingText, TheSectionsComeWithTheEnd) {
  const Key kDownKey{scan::kDown, true};
  const std::vector<uint8_t> end = ThreeSectionsEnd();
  struct Case {
    const char* what;
    bool sectionsToCome;
    std::deque<std::vector<uint8_t>> steps;
    std::vector<Key> keys;
    LineNumber top;  // where the page stands at the end
    int sections;
    bool waited;     // the loading notice showed
  };
  const std::vector<Case> cases = {
      // Down and Enter in the menu: section Two.
      {"no key read before the end: the menu opens", true, {Piece(31, 50), end}, {kDownKey, kEnterKey}, 30, 3, false},
      {"a key read before the end: the page stays", true, {{}, Piece(31, 50), end}, {kDownKey}, 2, 3, false},
      {"the page moved, then M once they came", true, {{}, Piece(31, 50), end}, {kDownKey, Ch('m'), kDownKey,
       kEnterKey}, 30, 3, false},
      {"M before the end waits for it", true, {{}, {}, Piece(31, 50), end}, {Ch('m'), kDownKey, kEnterKey}, 30, 3,
       true},
      {"Esc stops the wait, the menu shut", true, {{}, Piece(31, 50), {}}, {Ch('m'), kEscKey}, 1, 0, true},
      {"no sections to come: M does nothing", false, {{}, Piece(31, 50)}, {Ch('m')}, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Growing g(30, c.sectionsToCome);
    EXPECT_EQ(g.Row(1).find("<M>enu") != std::string::npos, c.sectionsToCome) << "the hint while they come";
    g.steps = c.steps;
    g.Run(c.keys);
    EXPECT_EQ(g.viewer.state.topLine, c.top);
    EXPECT_EQ(SectionCount(g.manuscript), c.sections);
    EXPECT_EQ(g.Saw(" Loading: "), c.waited);
    if (c.sections > 0) {
      EXPECT_EQ(LabelUtf8(g.manuscript, Label::Section, 2), "Three");
      EXPECT_EQ(g.manuscript.header.sectionStarts[1], 30u);
    }
  }
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The front so far follows each piece; it is kept aside while the text
// grows (the sections never change under the reader), and taken only
// when the text is cut, so a text cut before its end keeps the sections
// found in what came: by the writer stopping, or by Esc while M waits.
TEST(GrowingText, ACutTextKeepsTheSectionsFoundSoFar) {
  const Key kDownKey{scan::kDown, true};
  const auto soFar = [](std::vector<LineNumber> starts, const std::string& count) {
    UnicodeFront front;
    front.sectionNames = {"One", "Two", "Three"};
    front.sectionNames.resize(starts.size());
    front.sectionStarts = starts;
    front.infoLines = {"Source: standard input", count};
    return SoFarRecord(front);
  };
  const std::vector<uint8_t> sofar = Joined(Piece(31, 10), soFar({1, 30}, "40 lines, 2 sections"));
  UnicodeFront whole;
  whole.sectionNames = {"One", "Two", "Three"};
  whole.sectionStarts = {1, 30, 45};
  struct Case {
    const char* what;
    std::deque<std::vector<uint8_t>> steps;
    bool close;  // the writer stops after its steps
    std::vector<Key> keys;
    LineNumber top;
    int sections;
    bool cut;
  };
  const std::vector<Case> cases = {
      // Down and Enter in the menu: section Two.
      {"the writer stops, no key read: the menu opens on them", {sofar}, true, {kDownKey, kEnterKey}, 30, 2, true},
      {"Esc while M waits: the menu opens on them", {{}, sofar, {}}, false, {Ch('m'), kEscKey, kDownKey, kEnterKey},
       30, 2, true},
      {"kept aside while more may come", {{}, sofar, {}}, false, {kDownKey}, 2, 0, false},
      {"the end's sections, not the front so far", {Joined(sofar, Piece(41, 10)), EndRecord(whole)}, false,
       {Ch('m'), kDownKey, kDownKey, kEnterKey}, 45, 3, false},
      {"a front so far past the lines that came: none", {Joined(Piece(31, 10), soFar({1, 45}, "40 lines")), {}},
       false, {Ch('m'), kEscKey}, 1, 0, true},
      {"a front so far that is no front: none", {Joined(Piece(31, 10), {kSoFarRecord, 1, 0, 0, 0, 7}), {}}, false,
       {Ch('m'), kEscKey}, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Growing g(30, true);
    g.steps = c.steps;
    g.closeAfterSteps = c.close;
    g.Run(c.keys);
    EXPECT_EQ(g.viewer.state.topLine, c.top);
    EXPECT_EQ(SectionCount(g.manuscript), c.sections);
    EXPECT_EQ(g.growing.cut, c.cut);
    if (c.cut) {
      EXPECT_EQ(LabelUtf8(g.manuscript, Label::Info, 0), CutNote(40));
      EXPECT_EQ(g.manuscript.header.infoLineCount, c.sections > 0 ? 3 : 1) << "the front so far's info lines";
      if (c.sections > 0) {
        EXPECT_EQ(LabelUtf8(g.manuscript, Label::Info, 2), "40 lines, 2 sections");
      }
    }
  }
}

// A kept place's section is given back once a streamed text's sections
// have come (none were known when the place was given back): the menu
// opens on it; one past the sections that came gives the first; and if
// they never come, the kept one stays kept for the next run.
TEST(GrowingText, AKeptPlacesSectionIsGivenBackWhenTheSectionsCome) {
  const Key kDownKey{scan::kDown, true};
  const std::vector<uint8_t> end = ThreeSectionsEnd();
  struct Case {
    const char* what;
    uint32_t kept;
    bool onMenu;
    std::deque<std::vector<uint8_t>> steps;
    std::vector<Key> keys;
    LineNumber top;
    uint8_t section;      // the current section at the end
    uint32_t keptAfter;   // the section kept for the next run
  };
  const std::vector<Case> cases = {
      {"left on the menu: it opens at the end on the kept section", 3, true, {Piece(31, 50), end}, {kEnterKey}, 45, 3,
       3},
      {"left on the page: M once they came opens on it", 2, false, {{}, Piece(31, 50), end},
       {kDownKey, Ch('m'), kEnterKey}, 30, 2, 2},
      {"past the sections that came: the first", 5, true, {Piece(31, 50), end}, {kEnterKey}, 1, 1, 1},
      {"they never came: it stays kept", 3, false, {{}, Piece(31, 10)}, {kDownKey}, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char dir[] = "/tmp/quire-growing-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const PlaceBook book{std::string(dir) + "/places", std::string(32, 'd')};
    KeptPlace kept;
    kept.currentSection = c.kept;
    kept.onMenu = c.onMenu;
    ASSERT_TRUE(KeepPlace(book, kept));
    {
      Growing g(30, true, book);
      g.steps = c.steps;
      g.Run(c.keys);
      EXPECT_EQ(g.viewer.state.topLine, c.top);
      EXPECT_EQ(g.viewer.state.currentSection, c.section);
      StopViewer(g.viewer);
    }
    KeptPlace now;
    ASSERT_TRUE(ReadKeptPlace(book, now));
    EXPECT_EQ(now.currentSection, c.keptAfter);
    std::filesystem::remove_all(dir);
  }
}

TEST(GrowingText, TheSearchWaitsAndFindsInTheRest) {
  Growing g(3);
  std::string rest = NumberedText(4, 60) + "the needle\n" + NumberedText(65, 20);
  g.steps = {{}, PieceRecord(rest, 81, 1), End()};
  std::vector<Key> keys = {Ch('f')};
  for (char c : std::string("needle")) keys.push_back(Ch(c));
  keys.push_back(kEnterKey);
  keys.push_back(kEnterKey);  // global
  g.Run(keys);
  EXPECT_TRUE(g.Saw(" Loading: 3 lines (Esc stops) "));
  EXPECT_EQ(g.viewer.state.resumeLine, 65u) << "found on line 64";
  EXPECT_EQ(g.viewer.state.searchLast, 84u);
}

TEST(GrowingText, GoingToALineStillToComeWaitsForIt) {
  Growing g(3);
  g.steps = {{}, Piece(4, 100)};
  g.Run({Ch('5'), Ch('0'), kEnterKey});
  EXPECT_TRUE(g.Saw(" Loading: 3 lines (Esc stops) "));
  EXPECT_EQ(g.viewer.state.topLine, 50u);
  EXPECT_TRUE(MoreComing(g.viewer)) << "it waited for the line, not for the end";
}

// The records as they come: faults end the text where it stands, cut.
TEST(GrowingText, ARecordThatFailsItsChecksCutsTheText) {
  const auto head = [](uint8_t kind, uint32_t length) {
    return std::vector<uint8_t>{kind, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  };
  std::vector<uint8_t> badFrame = Piece(3, 2);
  badFrame[kRecordHeadSize + 8 + 4] ^= 0xFF;
  std::vector<uint8_t> wrongCount = Piece(3, 2);
  wrongCount[kRecordHeadSize] = 0;
  std::vector<uint8_t> half = Piece(3, 2);
  half.resize(9);
  std::vector<uint8_t> whole = Piece(3, 2);
  const std::vector<uint8_t> end = End();
  whole.insert(whole.end(), end.begin(), end.end());
  std::vector<uint8_t> endThenMore = End();
  endThenMore.push_back('P');
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool close;
    LineNumber lines;
    bool cut;
  } cases[] = {
      {"a piece, then the end", whole, true, 4, false},
      {"a piece, and the pipe open", Piece(3, 2), false, 4, false},
      {"the writer stopped before its end", Piece(3, 2), true, 4, true},
      {"half a record, then the pipe's end", half, true, 2, true},
      {"an unknown kind", head('X', 0), false, 2, true},
      {"a length over the bound", head(kPieceRecord, kMostRecordBytes + 1), false, 2, true},
      {"a piece too short for its counts", [&] { auto b = head(kPieceRecord, 4); b.resize(9); return b; }(), false, 2,
       true},
      {"a frame that is not one", badFrame, false, 2, true},
      {"a piece of no lines", wrongCount, false, 2, true},
      {"bytes after the end", endThenMore, true, 2, true},
  };
  for (const auto& c : cases) {
    Manuscript m = FirstPart(NumberedText(1, 2));
    Pipe pipe{PipeRead::NonBlocking};
    GrowingText g;
    g.fd = pipe.TakeRead();
    pipe.Send(c.bytes);
    if (c.close) pipe.CloseWrite();
    while (TakeArrivals(g, m) == Growth::Grew) {
    }
    EXPECT_EQ(TotalLines(m), c.lines) << c.what;
    EXPECT_EQ(g.cut, c.cut) << c.what;
    EXPECT_EQ(LabelUtf8(m, Label::Info, 0), c.cut ? CutNote(c.lines) : "") << c.what;
    if (c.lines == 4) {
      EXPECT_EQ(LineText(m, 4, false), "line 4") << c.what;
    }
  }
}

TEST(GrowingText, TheEndRecordGivesTheInfoLines) {
  Manuscript m = FirstPart(NumberedText(1, 2));
  Pipe pipe{PipeRead::NonBlocking};
  GrowingText g;
  g.fd = pipe.TakeRead();
  UnicodeFront front;
  front.infoLines = {"Only 16,000,000 lines fit", "ünïcode"};
  pipe.Send(EndRecord(front));
  EXPECT_EQ(TakeArrivals(g, m), Growth::Ended);
  EXPECT_FALSE(g.cut);
  EXPECT_EQ(g.fd, -1);
  EXPECT_EQ(m.header.infoLineCount, 2);
  EXPECT_EQ(LabelUtf8(m, Label::Info, 1), "ünïcode");
}

// A child standing for the writer: it ends at once, or waits until a
// signal ends it.
pid_t Child(bool waits) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    while (waits) ::pause();
    ::_exit(0);
  }
  return pid;
}

// True when pid is no longer a child to wait for: it has been reaped.
bool Reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// The writer, the reader's child, is reaped when the text ends or is cut,
// and one still at work is stopped first. The reader's other children,
// and a process that is none of its children, are left alone.
TEST(GrowingText, TheWriterIsReapedWhenTheTextEndsOrIsCut) {
  const pid_t own = Child(false);  // as a command the reader ran would be
  std::vector<uint8_t> whole = Piece(3, 2);
  const std::vector<uint8_t> end = End();
  whole.insert(whole.end(), end.begin(), end.end());
  enum class Then { Nothing, Close, Stop };
  const struct {
    const char* what;
    bool writerWaits;
    std::vector<uint8_t> bytes;
    Then then;
    bool cut;
  } cases[] = {
      {"the end record, the writer ended", false, whole, Then::Nothing, false},
      {"the end record, the writer at work", true, whole, Then::Nothing, false},
      {"the pipe ends early", true, Piece(3, 2), Then::Close, true},
      {"a record that fails its checks", true, {'X', 0, 0, 0, 0}, Then::Nothing, true},
      {"Esc stops the loading", true, Piece(3, 2), Then::Stop, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t writer = Child(c.writerWaits);  // before the pipe, so it holds no end of it
    Manuscript m = FirstPart(NumberedText(1, 2));
    Pipe pipe{PipeRead::NonBlocking};
    GrowingText g;
    g.fd = pipe.TakeRead();
    g.binder = writer;
    pipe.Send(c.bytes);
    if (c.then == Then::Close) pipe.CloseWrite();
    while (TakeArrivals(g, m) == Growth::Grew) {
    }
    if (c.then == Then::Stop) StopGrowing(g, m);
    EXPECT_EQ(g.cut, c.cut);
    EXPECT_EQ(g.fd, -1);
    EXPECT_EQ(g.binder, 0);
    if (!Reaped(writer)) {
      ADD_FAILURE() << "the writer was not reaped";
      ::kill(writer, SIGKILL);
      ::waitpid(writer, nullptr, 0);
    }
  }
  EXPECT_EQ(::waitpid(own, nullptr, 0), own) << "the reader's own child was reaped for it";

  // A process id that is not the reader's child: a grandchild, which waits.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t middle = ::fork();
  if (middle == 0) {
    const pid_t grandchild = Child(true);
    ::_exit(::write(fds[1], &grandchild, sizeof grandchild) == sizeof grandchild ? 0 : 1);
  }
  pid_t grandchild = 0;
  ASSERT_EQ(::read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::waitpid(middle, nullptr, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  Manuscript m = FirstPart(NumberedText(1, 2));
  Pipe pipe{PipeRead::NonBlocking};
  GrowingText g;
  g.fd = pipe.TakeRead();
  g.binder = grandchild;
  StopGrowing(g, m);
  EXPECT_EQ(::kill(grandchild, 0), 0) << "a process that is no child was stopped";
  ::kill(grandchild, SIGKILL);
}

}  // namespace
}  // namespace quire
