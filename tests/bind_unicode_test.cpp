// quire-bind and the Unicode kind: a text as it is (any script, '~', long
// lines broken with a mark), the choice of kind and why, and the command
// line's --kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "bind.h"
#include "manuscript/appended.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "support/files.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

// Checks the Unicode kind by two routes: BindSource called in-process, and the built command-line
// tool run as a child process. In-process tests use BindWith, which also returns the statistics
// holding the chosen kind and its reason, and Lines, which reads the text back. The command-line
// tests share a fixture that gives each test its own directory; they run the tool, read its error
// output, and load the image it wrote. Output files are overwritten by the next run, so Err
// belongs to the latest call of Tool. Round trips compare whole images byte for byte.
struct Bound {
  bool ok = false;
  Manuscript manuscript;
  std::vector<Diagnostic> diagnostics;
  BindStats stats;
  std::string messages;
};

// The kind argument replaces any kind in the options. On failure the result still carries the
// messages, which the error tests search.
Bound BindWith(const std::string& source, KindChoice kind, BindOptions options = {}) {
  Bound b;
  options.kind = kind;
  b.ok = BindSource(source, "source", b.manuscript, b.diagnostics, options, &b.stats);
  for (const Diagnostic& d : b.diagnostics) b.messages += FormatDiagnostic("source", d) + "\n";
  return b;
}

// Style codes are kept, so bold text reads back between \x06 and \x05.
std::vector<std::string> Lines(const Manuscript& m) {
  std::vector<std::string> lines;
  for (LineNumber n = 1; n <= TotalLines(m); ++n) lines.push_back(LineText(m, n, true));
  return lines;
}

TEST(BindUnicode, TheTextAsItIs) {
  const Bound b = BindWith(
      "@title Ünïcode 中文\n@section Ελληνικά\n@info ~ info\n日本語 ~/.pyenv\n{b}Σ σ ς{/b}\tЖ\n"
      "@section Два\ne\xCC\x81 😀 \\{b}\n",
      KindChoice::kUnicode);
  ASSERT_TRUE(b.ok) << b.messages;
  EXPECT_EQ(b.messages, "") << "no stand-ins, no '~' warning";
  const Manuscript& m = b.manuscript;
  EXPECT_EQ(m.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(LabelUtf8(m, Label::Title, 0), "Ünïcode 中文");
  EXPECT_EQ(LabelUtf8(m, Label::Section, 0), "Ελληνικά");
  EXPECT_EQ(LabelUtf8(m, Label::Section, 1), "Два");
  EXPECT_EQ(LabelUtf8(m, Label::Info, 0), "~ info");
  EXPECT_EQ(SectionStart(m, 2), 3u);
  // The TAB goes to column 8 by widths: "Σ σ ς" is five columns.
  EXPECT_EQ(Lines(m), (std::vector<std::string>{"日本語 ~/.pyenv", "\x06Σ σ ς\x05   Ж", "e\xCC\x81 😀 {b}"}));
  EXPECT_EQ(b.stats.kind, ManuscriptKind::Unicode);
  // Labels count too: 12 characters of theirs, 8 of the text.
  EXPECT_EQ(b.stats.why, "20 characters outside the PC set, 2 '~'");
}

TEST(BindUnicode, ALongLineIsBrokenWithAMark) {
  const std::string wide(3000, 'x');
  // The first line is 5,000 + 2,000 = 7,000 columns. The second is 2,100 + 2 + 2,000 + 2 = 4,104,
  // as each wide character takes two.
  const Bound b = BindWith("{b}" + std::string(5000, 'a') + "{/b}" + std::string(2000, 'b') + "\n" +
                               std::string(2100, '\x20') + "中" + std::string(2000, '\x20') + "中\n",
                           KindChoice::kUnicode);
  ASSERT_TRUE(b.ok) << b.messages;
  EXPECT_NE(b.messages.find("source:1:1: warning: the line is 7,000 columns wide; broken into 2 lines"),
            std::string::npos)
      << b.messages;
  const std::vector<std::string> lines = Lines(b.manuscript);
  ASSERT_EQ(lines.size(), 4u);
  // A broken line holds 4,095 columns of text and then the mark. Bold is still on at the break, so
  // the next line starts with its code again and carries the remaining 905 letters.
  EXPECT_EQ(lines[0], "\x06" + std::string(4095, 'a') + "↩");
  EXPECT_EQ(lines[1], "\x06" + std::string(905, 'a') + "\x05" + std::string(2000, 'b'));
  // A wide character that would pass the columns goes to the next line whole.
  EXPECT_EQ(lines[2], std::string(2100, ' ') + "中" + std::string(1993, ' ') + "↩");
  EXPECT_EQ(lines[3], std::string(7, ' ') + "中");
  // The reason describes the source: two wide characters and two long lines. The break marks that
  // the binder adds are not counted.
  EXPECT_EQ(b.stats.why, "2 characters outside the PC set, 2 lines over 255 characters");
}

TEST(BindUnicode, ErrorsOfTheUnicodeKind) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  // The title is built as 48 bytes, 16 characters of three bytes each. It would pass a limit of 30
  // characters, but it is 32 columns wide and the limit is in columns.
  const Case cases[] = {
      {"a control character", "a\x1b[1mb\n", "source:1:2: error: control character U+001B cannot be text"},
      {"a title too wide", "@title " + std::string(16 * 3, '\0').replace(0, 48, "中中中中中中中中中中中中中中中中") + "\n",
       "source:1:8: error: the title is 32 columns wide; at most 30 fit"},
      {"57 sections", [] {
         // The function is called on the spot, so that the repeated source can stand inside the
         // table. 57 sections are one more than the limit.
         std::string s;
         for (int k = 0; k < 57; ++k) s += "@section s\nline\n";
         return s;
       }(), "error: the text has 57 sections, 1 over the limit of 56"},
  };
  for (const Case& c : cases) {
    const Bound b = BindWith(c.source, KindChoice::kUnicode);
    EXPECT_FALSE(b.ok) << c.what;
    EXPECT_NE(b.messages.find(c.expected), std::string::npos) << c.what << ": " << b.messages;
  }
}

// The classic kind when the text fits it exactly, else the Unicode one, and why.
TEST(BindUnicode, TheFittingKind) {
  struct Case {
    const char* what;
    std::string source;
    ManuscriptKind kind;
    std::string why;
  };
  std::string many;
  for (int n = 0; n < 17000; ++n) many += "line\n";
  const Case cases[] = {
      {"PC characters only", "@title Ä\nplain text, ä ö ü │ ░\n", ManuscriptKind::Classic,
       "the text fits the PC set and the classic limits"},
      {"a '~'", "~/.pyenv\n", ManuscriptKind::Unicode, "1 '~'"},
      {"a character with a stand-in", "\u201Cquoted\u201D\n", ManuscriptKind::Unicode,
       "2 characters outside the PC set"},
      {"CJK and '~'", "中文 ~ ~\n", ManuscriptKind::Unicode, "2 characters outside the PC set, 2 '~'"},
      {"more lines than the classic kind holds", many, ManuscriptKind::Unicode, "17,000 lines, over 16,800"},
      {"a line over 255 characters", std::string(300, 'x') + "\n", ManuscriptKind::Unicode,
       "1 line over 255 characters"},
  };
  for (const Case& c : cases) {
    const Bound b = BindWith(c.source, KindChoice::kFitting);
    ASSERT_TRUE(b.ok) << c.what << ": " << b.messages;
    EXPECT_EQ(b.manuscript.kind, c.kind) << c.what;
    EXPECT_EQ(b.stats.why, c.why) << c.what;
  }
  // A text that fits binds to the very bytes of the classic kind.
  const std::string text = "@section One\nplain text\n{b}bold{/b}\n";
  // Choosing the kind must leave no trace in the result, so the joined pieces are compared whole.
  EXPECT_EQ(JoinPieces(BindWith(text, KindChoice::kFitting).manuscript),
            JoinPieces(BindWith(text, KindChoice::kClassic).manuscript));
}

// Runs the built tool and keeps its files apart for each test. The process id and the test's name
// are both in the directory name, so tests running at the same time do not meet.
class BindKindCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("quire-bind-kind-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would otherwise lend its files to
    // this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns the tool's exit status. The arguments go through the shell unquoted, so they are split
  // at spaces and must already be written for a shell. Both output streams go to files, which each
  // call replaces.
  int Tool(const std::string& arguments) {
    const std::string command = std::string(QUIRE_BIND_PATH) + " " + arguments + " >" + At("out") + " 2>" + At("err");
    return WEXITSTATUS(std::system(command.c_str()));
  }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }
  std::string Err() const { return ReadText(dir_ / "err"); }
  fs::path dir_;
};

TEST_F(BindKindCommandLine, KindUnicodeWritesTheUnicodeKind) {
  WriteText(At("t.txt"), "~/x \u201Cy\u201D 中\n");
  ASSERT_EQ(Tool(At("t.txt") + " --kind unicode --image " + At("img")), 0) << Err();
  const std::string err = Err();
  // A search limited to position 0 tests that the summary begins with the image's name.
  EXPECT_EQ(err.rfind(At("img") + ": 1 line, 0 sections, text block ", 0), 0u) << err;
  // The three characters are the two curly quotes and the Chinese one.
  EXPECT_NE(err.find("% of the text); Unicode: 3 characters outside the PC set, 1 '~'\n"), std::string::npos) << err;
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(At("img"), image));
  Manuscript m;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(image, m, error)) << error;
  EXPECT_EQ(LineText(m, 1, false), "~/x \u201Cy\u201D 中");
  // --kind classic: the classic kind with its stand-ins.
  ASSERT_EQ(Tool(At("t.txt") + " --kind classic --image " + At("classic")), 1) << "中 has no stand-in";
}

// Without --kind: the classic kind when the text fits it exactly, to the
// very bytes --kind classic writes, else the Unicode kind with the reason in
// the summary; --strict and --tilde mean the classic kind.
TEST_F(BindKindCommandLine, TheDefaultKindIsClassicOnlyWhenTheTextFits) {
  std::string many;
  for (int n = 0; n < 17000; ++n) many += "line\n";
  // The kind and the summary are looked at only when the status is 0. A refused text is expected
  // to name U+201C and leave no image.
  const struct {
    const char* what;
    std::string name, text, options;
    int status;
    ManuscriptKind kind;
    std::string summary;  // the end of the success summary
  } cases[] = {
      {"fits", "t.txt", "@title Ä\nplain text, ä ö ü │ ░\n", "", 0, ManuscriptKind::Classic,
       "; classic: the text fits the PC set and the classic limits\n"},
      {"CJK", "t.txt", "x \u4E2D y\n", "", 0, ManuscriptKind::Unicode, "; Unicode: 1 character outside the PC set\n"},
      {"'~'", "t.txt", "cd ~/notes\n", "", 0, ManuscriptKind::Unicode, "; Unicode: 1 '~'\n"},
      {"a quote that needs a stand-in", "t.txt", "\u201Cquoted\u201D\n", "", 0, ManuscriptKind::Unicode,
       "; Unicode: 2 characters outside the PC set\n"},
      {"too many lines", "t.txt", many, "", 0, ManuscriptKind::Unicode, "; Unicode: 17,000 lines, over 16,800\n"},
      {"--tilde", "t.txt", "cd ~/notes\n", " --tilde=-", 0, ManuscriptKind::Classic, "; classic\n"},
      {"--strict", "t.txt", "\u201Cquoted\u201D\n", " --strict", 1, ManuscriptKind::Classic, ""},
      {"Markdown that fits", "t.md", "# T\n\nsome ~~old~~ text\n", "", 0, ManuscriptKind::Classic,
       "; classic: the text fits the PC set and the classic limits\n"},
      {"Markdown with CJK, the strokes not counted", "t.md", "# T\n\n\u4E2D ~~old~~ text\n", "", 0,
       ManuscriptKind::Unicode, "; Unicode: 1 character outside the PC set\n"},
  };
  for (const auto& c : cases) {
    WriteText(At(c.name), c.text);
    // Without this the image of the case before would still be there, and the check that a refused
    // text writes none would fail.
    fs::remove(At("img"));
    ASSERT_EQ(Tool(At(c.name) + c.options + " --image " + At("img")), c.status) << c.what << ": " << Err();
    if (c.status != 0) {
      EXPECT_NE(Err().find("error: character U+201C"), std::string::npos) << c.what << ": " << Err();
      EXPECT_FALSE(fs::exists(At("img"))) << c.what;
      continue;
    }
    const std::string err = Err();
    // Guards the subtraction below: with an output shorter than the summary it would wrap around
    // and substr would throw.
    ASSERT_GE(err.size(), c.summary.size()) << c.what;
    EXPECT_EQ(err.substr(err.size() - c.summary.size()), c.summary) << c.what << ": " << err;
    std::vector<uint8_t> image;
    ASSERT_TRUE(ReadWholeFile(At("img"), image));
    Manuscript m;
    std::string error;
    ASSERT_TRUE(LoadManuscriptImage(image, m, error)) << c.what << ": " << error;
    EXPECT_EQ(m.kind, c.kind) << c.what;
    // Only where no option settled the kind: the tool's own choice must write the same bytes as an
    // explicit --kind classic.
    if (c.kind == ManuscriptKind::Classic && c.options.empty()) {
      ASSERT_EQ(Tool(At(c.name) + " --kind classic --image " + At("classic")), 0) << c.what << ": " << Err();
      std::vector<uint8_t> classic;
      ASSERT_TRUE(ReadWholeFile(At("classic"), classic));
      EXPECT_EQ(image, classic) << c.what << ": the bytes of the classic kind";
    }
  }
  // The struck word: between hyphens in the classic kind, each letter with
  // a combining long stroke in the Unicode kind.
  std::vector<uint8_t> image;
  Manuscript m;
  std::string error;
  // Holds m by reference, so it reads whichever image was loaded last.
  const auto lastLine = [&m] { return LineText(m, TotalLines(m), false); };
  // t.md still holds the text of the table's last case, the Markdown with a Chinese character.
  // Another Markdown case added after it would change what is bound here.
  ASSERT_EQ(Tool(At("t.md") + " --image " + At("img")), 0) << Err();
  ASSERT_TRUE(ReadWholeFile(At("img"), image));
  ASSERT_TRUE(LoadManuscriptImage(image, m, error)) << error;
  EXPECT_EQ(m.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(lastLine(), "\u4E2D o\u0336l\u0336d\u0336 text");
  WriteText(At("fits.md"), "# T\n\nsome ~~old~~ text\n");
  ASSERT_EQ(Tool(At("fits.md") + " --image " + At("img")), 0) << Err();
  ASSERT_TRUE(ReadWholeFile(At("img"), image));
  ASSERT_TRUE(LoadManuscriptImage(image, m, error)) << error;
  EXPECT_EQ(m.kind, ManuscriptKind::Classic);
  EXPECT_EQ(lastLine(), "some -old- text");
}

// A text the classic kind holds says why it is Unicode all the same.
TEST_F(BindKindCommandLine, KindUnicodeOfAClassicTextSaysItWasAskedFor) {
  WriteText(At("t.txt"), "plain\n");
  ASSERT_EQ(Tool(At("t.txt") + " --kind unicode --image " + At("img")), 0) << Err();
  EXPECT_NE(Err().find("% of the text); Unicode: asked for with --kind unicode\n"), std::string::npos) << Err();
}

TEST_F(BindKindCommandLine, RefusalsOfKind) {
  WriteText(At("t.txt"), "x\n");
  // Status 2 is for arguments refused in themselves. The --pieces case gives 1, as its message
  // speaks of the text and the kind it is bound as.
  const struct {
    const char* arguments;
    int status;
    const char* expected;
  } cases[] = {
      {" --kind other --image img", 2, "quire-bind: --kind takes classic or unicode, not 'other'\n"},
      {" --kind unicode --strict --image img", 2,
       "quire-bind: --strict and --tilde are for the classic kind, not --kind unicode\n"},
      {" --kind unicode --tilde=- --image img", 2,
       "quire-bind: --strict and --tilde are for the classic kind, not --kind unicode\n"},
      {" --kind unicode --pieces p", 1,
       "quire-bind: --pieces writes the classic kind's three pieces; this text is bound as "
       "the Unicode kind (--image writes its image)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tool(At("t.txt") + c.arguments), c.status) << c.arguments;
    // Compared whole, so that a refusal prints its one message and nothing else.
    EXPECT_EQ(Err(), c.expected) << c.arguments;
  }
  EXPECT_FALSE(fs::exists(At("p") + "/header.bin"));
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// The dump of a Unicode manuscript binds to the same image again.
TEST(BindUnicode, DumpRoundTrip) {
  // Holds what a dump could easily lose: settings in the header, a line that begins with '@', an
  // empty line, spaces at both ends of a line, and a line long enough to be broken. "{\}" before
  // "{b}" keeps a backslash apart from the mark, because "\{b}" would be plain text.
  const std::string source =
      "@title Ünïcode 中文\n@margin 3\n@scheme 7\n@menu-colours 2\n@menu-header Меню ~\n@info Ελληνικά\n"
      "@output print\n@history off\n@@at the start\n@section Один\n{b}bold{/b} {i}it{/i} {u}u{/u} \\{b} not a mark {\\}\n"
      "a backslash before a style: {\\}{b}x{/b}\n~/.pyenv 日本語 e\xCC\x81 😀\n@section Two\n\n" +
      std::string(5000, 'w') + "\n  trailing  \n";
  const Bound first = BindWith(source, KindChoice::kUnicode);
  ASSERT_TRUE(first.ok) << first.messages;
  std::vector<Diagnostic> diagnostics;
  const std::string dumped = DumpSource(first.manuscript, diagnostics);
  EXPECT_TRUE(diagnostics.empty());
  const Bound second = BindWith(dumped, KindChoice::kUnicode);
  ASSERT_TRUE(second.ok) << second.messages;
  EXPECT_EQ(JoinPieces(second.manuscript), JoinPieces(first.manuscript)) << dumped;
  std::vector<Diagnostic> again;
  // The dump of the second manuscript equals the first dump, so repeated round trips settle at
  // once.
  EXPECT_EQ(DumpSource(second.manuscript, again), dumped);
  // The first literal is split because 'b' is a hexadecimal digit: "\x06bold" would be read as the
  // single code 0x6B followed by "old".
  EXPECT_EQ(Lines(first.manuscript)[1], "\x06" "bold\x05 \x10it\x11 \x03u\x04 {b} not a mark \\");
  EXPECT_TRUE(first.manuscript.header.historyOff) << "the front's history flag, as the reader sees it";
  // Without the directive the flag is off, so the check above does depend on "@history off".
  EXPECT_FALSE(BindWith("text\n", KindChoice::kUnicode).manuscript.header.historyOff);
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

TEST_F(BindKindCommandLine, AUnicodeReaderDumpsToItsSource) {
  WriteText(At("t.md"), "# Заголовок ~\n\nText with 中文 and ~/.pyenv.\n\n## Второй\n\nMore.\n");
  // Three runs in a chain, each needing the file of the one before: a reader with the manuscript
  // in it, its dump, and an image bound from that dump.
  ASSERT_EQ(Tool(At("t.md") + " --kind unicode -o " + At("reader") + " --reader " + QUIRE_READER_PATH), 0) << Err();
  ASSERT_EQ(Tool("--dump " + At("reader") + " -o " + At("dump.txt")), 0) << Err();
  ASSERT_EQ(Tool(At("dump.txt") + " --kind unicode --image " + At("again")), 0) << Err();
  std::vector<uint8_t> reader, again;
  ASSERT_TRUE(ReadWholeFile(At("reader"), reader));
  ASSERT_TRUE(ReadWholeFile(At("again"), again));
  const auto appended = FindTrailer(reader);
  ASSERT_TRUE(appended.has_value());
  // The image lies in the reader from the trailer's offset up to the last 40 bytes, which are left
  // out of the comparison. It must equal the image bound from the dump.
  EXPECT_EQ(std::vector<uint8_t>(reader.begin() + static_cast<std::ptrdiff_t>(appended->offset), reader.end() - 40),
            again);
  const std::string dump = ReadText(dir_ / "dump.txt");
  // The Markdown heading of the second level comes back as a section directive, since the dump is
  // in the binder's own source form.
  EXPECT_NE(dump.find("@section Второй\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Text with 中文 and ~/.pyenv."), std::string::npos) << dump;
}

}  // namespace
}  // namespace quire
