// The prompt line: questions, text prompts and messages on the bottom row,
// and the small routines that write it.
#include <gtest/gtest.h>

#include "screen/keyboard.h"
#include "support/harness.h"
#include "support/keys.h"
#include "support/snooper.h"
#include "viewer/page.h"
#include "viewer/prompt.h"
#include "viewer/start.h"

namespace quire {
namespace {

// A viewer showing its first page in scheme 0 (bars 0x70, text 0x07), with
// the prompt colour 0x1F.
struct PromptHarness : Harness {
  Snooper snooper;
  // The bottom row as it stands right after start-up, read before any prompt covers it, so it is
  // the baseline for checking that a prompt put everything back.
  std::string statusLine;
  explicit PromptHarness(int rows = 25) : Harness(MakeManuscript(NumberedLines(100)), rows) {
    StartViewer(viewer, {});
    statusLine = Row(rows);
    // Recording starts only once the viewer is up. A prompt restores the row before it returns, so
    // its layout can be checked only in the screens recorded at its key waits.
    Snoop(screen, snooper);
  }
  void Push(std::initializer_list<Key> keys) {
    // Keys are queued before the prompt is called, so each script must end with a key that closes
    // the prompt.
    for (const Key& k : keys) PushKey(headless, k);
  }
  // The bars are back, the cursor hidden, consoleColour at textColour.
  void ExpectGivenBack(const char* what) {
    EXPECT_EQ(Row(screen.rows), statusLine) << what;
    EXPECT_FALSE(CursorVisible(screen)) << what;
    EXPECT_EQ(screen.consoleColour, viewer.state.textColour) << what;
    // A leftover key means the prompt ended too early, for instance by taking a key it should have
    // ignored.
    EXPECT_TRUE(headless.keys.empty()) << what << ": keys left over";
  }
};

TEST(AskYesNo, Answers) {
  struct Case {
    const char* what;
    std::initializer_list<Key> keys;
    bool yes;
  };
  // After a key that must be ignored comes one whose answer differs from what the ignored key
  // would give. Esc is followed by n, for example, so treating Esc as the default Y would return
  // true and fail.
  const Case cases[] = {
      {"Y", {Ch('Y')}, true},
      {"small y", {Ch('y')}, true},
      {"N", {Ch('N')}, false},
      {"small n", {Ch('n')}, false},
      {"Enter takes the default", {Ch('\r')}, true},
      {"Esc is ignored", {Ch('\x1b'), Ch('n')}, false},
      {"other keys are ignored", {Ch(' '), Ch('q'), Ch('1'), Ch('n')}, false},
      {"an extended code of Y is no Y", {Ext('Y'), Ext('y'), Ch('n')}, false},
      {"an extended code of N is no N", {Ext('N'), Ext(scan::kUp), Ch('y')}, true},
  };
  for (const Case& c : cases) {
    // A fresh viewer for each case keeps keys, colours and recorded waits from carrying over.
    PromptHarness h;
    h.Push(c.keys);
    EXPECT_EQ(AskYesNo(h.viewer, "Continue with next page"), c.yes) << c.what;
    h.ExpectGivenBack(c.what);
  }
}

TEST(AskYesNo, LaysOutTheQuestion) {
  PromptHarness h;
  h.Push({Ch('y')});
  AskYesNo(h.viewer, "Continue with next page");
  // One key was queued and accepted, so there is exactly one wait. An ignored key would add
  // another.
  ASSERT_EQ(h.snooper.waits.size(), 1u);
  const KeyWait& w = h.snooper.waits[0];
  const std::string question = " Continue with next page ? (Y/N) Y ";
  const std::string row = w.Row(25);
  EXPECT_EQ(row.substr(0, question.size()), question);
  EXPECT_EQ(row.substr(question.size()), h.statusLine.substr(question.size()))
      << "the rest of the status line stays";
  EXPECT_EQ(w.At(1, 25).attr, 0x1F);
  // The question is 35 characters long, so the prompt colour covers columns 1 to 35 and the bar's
  // own colour resumes at 36.
  EXPECT_EQ(w.At(35, 25).attr, 0x1F);
  EXPECT_EQ(w.At(36, 25).attr, 0x70);
  EXPECT_TRUE(w.cursorShown);
  EXPECT_EQ(w.cursorRow, 25);
  EXPECT_EQ(w.cursorColumn, 34) << "on the default letter";
  EXPECT_EQ(w.Code(34, 25), 'Y');
}

// The questions of the other commands, through the one pattern.
TEST(AskSingleKey, QuestionsOfTheCommands) {
  // Each question ends in its default letter and one blank. The expected answer to Enter and the
  // cursor checks below both rely on that ending.
  const std::string range = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
  const std::string printer =
      " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ";
  const std::string scope = " <G>lobal or <L>ocal search? L ";
  struct Case {
    const std::string& question;
    // The keys that end the question, letters as capitals although small ones match too. Keep a
    // letter outside A to F right after \x1b: C++ would read "\x1bC" as one longer hex escape, so
    // W, H and G come first.
    const char* accepted;
    std::initializer_list<Key> keys;
    // Enter is answered with the default letter rather than 13, while Esc comes back as its own
    // code, 27.
    uint8_t answer;
  };
  const Case cases[] = {
      {range, "\r\x1bWSC", {Ch('\r')}, 'S'},
      {range, "\r\x1bWSC", {Ch('w')}, 'W'},
      {range, "\r\x1bWSC", {Ch('x'), Ch('c')}, 'C'},
      {range, "\r\x1bWSC", {Ch('\x1b')}, 27},
      {range, "\r\x1bWSC", {Ext('W'), Ext(kEsc), Ch('s')}, 'S'},
      {printer, "\r\x1bHE", {Ch('\r')}, 'E'},
      {printer, "\r\x1bHE", {Ext(scan::kUp), Ch('h')}, 'H'},  // Up is 72, the code of H
      {scope, "\r\x1bGL", {Ch('\r')}, 'L'},
      {scope, "\r\x1bGL", {Ch('g')}, 'G'},
  };
  for (const Case& c : cases) {
    PromptHarness h;
    h.Push(c.keys);
    EXPECT_EQ(AskSingleKey(h.viewer, c.question, c.accepted), c.answer) << c.question;
    h.ExpectGivenBack(c.question.c_str());
    // Ignored keys cause extra waits, so the last one is the wait that got the answer.
    const KeyWait& w = h.snooper.waits.back();
    // Columns count from 1 and the final character is a blank, so the default letter is at column
    // size - 1. The scope question has 31 characters, which puts its L at column 30.
    EXPECT_EQ(w.cursorColumn, static_cast<int>(c.question.size()) - 1) << c.question;
    EXPECT_EQ(w.Code(w.cursorColumn, 25), c.question[c.question.size() - 2]);
  }
}

// The search writes its scope question in two pieces at the cursor.
TEST(WritePrompt, TwoCallsWriteOneAfterTheOther) {
  PromptHarness h;
  // A colour unlike the prompt's 0x1F shows that WritePrompt writes in consoleColour.
  h.screen.consoleColour = 0x4E;
  MoveCursor(h.screen, 1, 25);
  // These 29 characters fill columns 1 to 29 and leave the cursor at 30, where the next call puts
  // its G. Its blank takes column 31, so the cursor ends at 32.
  WritePrompt(h.viewer, " <G>lobal or <L>ocal search? ");
  WritePrompt(h.viewer, "G ");
  EXPECT_EQ(h.Row(25).substr(0, 31), " <G>lobal or <L>ocal search? G ");
  EXPECT_EQ(h.Attr(30, 25), 0x4E);
  EXPECT_EQ(CursorColumn(h.screen), 32);
  EXPECT_EQ(CursorRow(h.screen), 25);
}

TEST(AskText, EnterAndEsc) {
  struct Case {
    const char* what;
    std::initializer_list<Key> keys;
    std::string text;
    bool escaped;
  };
  // Typing a character first replaces the whole initial text, so x and y give "xy". Pressing End
  // first keeps it, so s is appended.
  const Case cases[] = {
      {"Enter gives the edited text", {Ch('x'), Ch('y'), Ch('\r')}, "xy", false},
      {"Enter at once gives the initial text", {Ch('\r')}, "report.txt", false},
      {"Esc gives the initial text", {Ch('x'), Ch('\x1b')}, "report.txt", true},
      {"Down ends it too", {Ext(scan::kEnd), Ch('s'), Ext(scan::kDown)}, "report.txts", false},
      {"an extended code 27 is no Esc", {Ext(27), Ch('\r')}, "report.txt", false},
  };
  for (const Case& c : cases) {
    PromptHarness h;
    // The flag starts out opposite to the expected value, so the check passes only if AskText sets
    // it when Esc is pressed and clears it otherwise.
    h.viewer.state.escaped = !c.escaped;
    h.Push(c.keys);
    EXPECT_EQ(AskText(h.viewer, "Filename to send to: ", "report.txt"), c.text) << c.what;
    EXPECT_EQ(h.viewer.state.escaped, c.escaped) << c.what;
    h.ExpectGivenBack(c.what);
  }
}

TEST(AskText, FieldAfterThePrompt) {
  PromptHarness h;
  h.Push({Ch('\r')});
  AskText(h.viewer, "Filename to send to: ", "abc");
  const KeyWait& w = h.snooper.waits[0];
  EXPECT_EQ(w.Code(2, 25), 'F');
  EXPECT_EQ(w.At(2, 25).attr, 0x1F);
  // Column 1 is blank and the 21 characters of the prompt take columns 2 to 22, so the field
  // starts at 23. With "abc" in it the cursor waits at 26.
  EXPECT_EQ(w.Code(23, 25), 'a');
  EXPECT_EQ(w.At(59, 25).attr, 0x1F);
  EXPECT_EQ(w.At(60, 25).attr, 0x70) << "the field is 37 cells, columns 23 to 59";
  EXPECT_EQ(w.cursorColumn, 26);
}

TEST(AskText, ResultFitsTheField) {
  PromptHarness h;
  for (int i = 0; i < 50; ++i) PushKey(h.headless, Ch('a'));
  PushKey(h.headless, Ch('\r'));
  // Of 50 typed characters the first 37 fill the field and the rest are dropped. The limit is the
  // same as with the longer filename prompt, so it does not depend on the prompt's length.
  EXPECT_EQ(AskText(h.viewer, "Text to find: ", ""), std::string(37, 'a'));
}

TEST(ShowMessage, WaitsForEsc) {
  PromptHarness h;
  h.Push({Ch('\r'), Ch(' '), Ch('q'), Ext(kEsc), Ext(scan::kDown), Ch('\x1b')});
  ShowMessage(h.viewer, "Printer not ready");
  // Six keys are queued and each needs its own wait. The extended code of Esc is among the five
  // that must not close the message.
  ASSERT_EQ(h.snooper.waits.size(), 6u) << "only Esc closes it";
  const KeyWait& w = h.snooper.waits.back();
  const std::string line = "  Printer not ready.  Press Esc.  ";
  for (size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(w.Code(static_cast<int>(i) + 1, 25), static_cast<uint8_t>(line[i]));
    EXPECT_EQ(w.At(static_cast<int>(i) + 1, 25).attr, 0x1F);
  }
  EXPECT_EQ(w.At(35, 25).attr, 0x70) << "not padded: the status line shows after it";
  EXPECT_FALSE(w.cursorShown);
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(h.headless.keys.empty());
}

TEST(ShowMessage, LongMessageStopsAtColumn80) {
  PromptHarness h;
  const std::string top = h.Row(1);
  h.Push({Ch('\x1b')});
  // With two leading blanks and "Cannot create " the f's start at column 17 and would run to
  // column 106, well past the edge.
  ShowMessage(h.viewer, "Cannot create " + std::string(90, 'f'));
  const KeyWait& w = h.snooper.waits[0];
  EXPECT_EQ(w.Code(80, 25), 'f');
  EXPECT_EQ(h.Row(1), top) << "nothing wrapped onto another row";
  // The row is also compared during the wait, because a stray write could be gone again once the
  // message closes.
  EXPECT_EQ(w.Row(1), top);
}

TEST(ClearPromptLine, BlanksTheBottomRowInTextColour) {
  for (int rows : {24, 25, 50}) {
    PromptHarness h(rows);
    // Changed after start-up to a value that differs from the bars, the page and the prompt, so
    // the blanks can get this colour only from the current state.
    h.viewer.state.textColour = 0x1E;
    ClearPromptLine(h.viewer);
    EXPECT_EQ(h.Row(rows), std::string(80, ' '));
    EXPECT_EQ(h.Attr(1, rows), 0x1E);
    EXPECT_EQ(h.Attr(80, rows), 0x1E);
    EXPECT_NE(h.Row(rows - 1), std::string(80, ' ')) << "only the bottom row";
  }
}

TEST(CentreText, Placement) {
  struct Case {
    int left, right, length, start;
  };
  // The start is left plus half the spare cells, rounded down: 39 characters in columns 1 to 80
  // leave 41 spare, giving 1 + 20 = 21. Text wider than the range starts at its left edge.
  const Case cases[] = {{1, 80, 30, 26}, {1, 80, 39, 21}, {1, 80, 80, 1}, {1, 80, 85, 1},
                        {23, 64, 13, 37}, {23, 64, 42, 23}, {5, 6, 1, 5}};
  for (const Case& c : cases) {
    PromptHarness h;
    WriteAt(h.screen, 1, 12, 0x07, std::string(80, '.'));
    CentreText(h.viewer, c.left, c.right, 12, 0x4F, std::string(c.length, 'x'));
    // The row was filled with dots, so the first x marks the start. find counts from 0 and columns
    // from 1, hence the - 1.
    EXPECT_EQ(h.Row(12).find('x'), static_cast<size_t>(c.start - 1)) << c.length;
    EXPECT_EQ(h.Attr(c.start, 12), 0x4F);
  }
}

TEST(NumberText, Table) {
  struct Case {
    uint16_t value;
    int width;
    const char* text;
  };
  // The width is a minimum: shorter numbers are padded with blanks on the left, and longer ones
  // such as 1234 in width 2 keep all their digits.
  const Case cases[] = {{66, 1, "66"},       {7, 3, "  7"},   {1234, 2, "1234"},
                        {0, 5, "    0"},     {65535, 5, "65535"}, {100, 4, " 100"}};
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value, c.width), c.text) << c.value;
}

// A resize while a prompt waits: the page and bars at the new height, then
// the prompt on the new bottom row with what was typed; the answer goes on
// from there and nothing is left on the old bottom row.
TEST(Resize, OpenPromptsFollowTheBottomRow) {
  PromptHarness h;
  PushKeys(h.headless, "ab");
  // The resize is queued among the keys, so it arrives while the prompt is open with "ab" already
  // typed.
  PushResize(h.headless, 30);
  PushKeys(h.headless, "c\r");
  EXPECT_EQ(AskText(h.viewer, "Text to find: ", "old"), "abc");
  EXPECT_EQ(h.viewer.state.screenRows, 30);
  EXPECT_EQ(h.Row(25).substr(0, 8), "line 24 ") << "the old bottom row is a text row";
  EXPECT_EQ(h.Row(30).substr(0, 13), " L:   28  28%");
  const KeyWait& after = h.snooper.waits.back();
  EXPECT_EQ(after.Text(1, 30, 18), " Text to find: abc")
      << "the prompt with its text, before the last key";
  EXPECT_EQ(after.At(19, 30).attr, 0x1F) << "the field's colour";
  EXPECT_EQ(after.cursorColumn, 19);
  EXPECT_EQ(after.cursorRow, 30);

  PushResize(h.headless, 24);
  PushKeys(h.headless, "y");
  EXPECT_TRUE(AskYesNo(h.viewer, "Continue"));
  // The wait for y comes after the resize, so it shows the question already moved up to row 24.
  const KeyWait& question = h.snooper.waits.back();
  EXPECT_EQ(question.Text(1, 24, 20),
            " Continue ? (Y/N) Y ");
  EXPECT_EQ(question.cursorColumn, 19);
  EXPECT_EQ(question.cursorRow, 24);
  EXPECT_TRUE(question.cursorShown);
  EXPECT_EQ(h.Row(24).substr(0, 13), " L:   22  22%");
}

}  // namespace
}  // namespace quire
