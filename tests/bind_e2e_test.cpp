// A standalone reader made by quire-bind, run in a pseudo-terminal: it opens
// on its own text, compressed lines and literal lines alike, as typed; a
// text viewed at once (--view, or the plain reader given a file) writes no
// file; a real README and a real manual page read back as they were bound.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/golden.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

class StandaloneReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quire-bind-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binds source (saved as name.txt) into the reader dir/name, made from reader.
  std::string Bind(const std::string& name, const std::string& source, const std::string& reader) {
    std::ofstream(dir_ / (name + ".txt")) << source;
    const std::string out = (dir_ / name).string();
    const std::string command = BuiltProgram("quire-bind") + " " + out + ".txt -o " + out + " --reader " +
                                reader + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }

  fs::path dir_;
};

const std::string kNotes =
    "Notes without any markup\n"
    "\tThe quick brown fox jumps over the lazy dog, and the dog does not mind.\n"
    "┌──────────────┐\n"
    "│ café, Zürich │\n"
    "└──────────────┘\n"
    "the quick brown fox jumps over the lazy dog; the quick brown fox jumps over the lazy dog\n";

TEST_F(StandaloneReader, OpensOnItsOwnText) {
  const std::string reader = Bind("notes", kNotes, BuiltProgram("quire"));
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {reader}, 25, 80));
  // The title is the file's name; the tab is eight columns, the box and the
  // accented letters the PC set's own; the line of 88 characters shows its
  // first 80 as they are.
  EXPECT_SCREEN(s, "standalone_notes");
  SendKeys(s, "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");  // ten columns right
  ASSERT_TRUE(WaitForText(s, "over the lazy dog  "));
  WaitForQuiet(s);
  // Scrolled, each row shows its line's columns 11 to 90 exactly.
  EXPECT_SCREEN(s, "standalone_notes_ten_columns_right");
  ASSERT_TRUE(Quits(s));
}

TEST_F(StandaloneReader, BindingABoundReaderReplacesItsText) {
  const std::string first = Bind("first", "@title First\nthe first text\n", BuiltProgram("quire"));
  const std::string second = Bind("second", "@title Second\n{b}the second text{/b}\n", first);
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {second}, 25, 80, "the second text"));
  // The second text alone, one line, in the style colour.
  EXPECT_SCREEN(s, "standalone_rebound");
  ASSERT_TRUE(Quits(s));
}

const std::string kOneSection =
    "# Field notes\n"
    "\n"
    "Some *styled* words in a paragraph that is long enough to be wrapped at the eightieth column.\n";

// Checks the first screen of kOneSection, leaves with Q and gives the exit status.
void ExpectFieldNotes(TerminalSession& s) {
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 12), "Field notes ");
  EXPECT_NE(ScreenRow(s, 1).find("Field notes", 12), std::string::npos) << "the section name: " << ScreenRow(s, 1);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 12), "Field notes ");
  EXPECT_EQ(ScreenRow(s, 5), "Some styled words in a paragraph that is long enough to be wrapped at the       ");
  EXPECT_EQ(ScreenRow(s, 6).substr(0, 17), "eightieth column.");
  EXPECT_NE(CellAt(s, 6, 5).fg, CellAt(s, 1, 5).fg) << "the emphasis shows in the style colour";
  ASSERT_TRUE(Quits(s));
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(StandaloneReader, ViewOpensTheTextAndWritesNoFile) {
  std::ofstream(dir_ / "notes.md") << kOneSection;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {BuiltProgram("quire-bind"), "--view", (dir_ / "notes.md").string()}, 25, 80));
  ExpectFieldNotes(s);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"notes.md"});
}

TEST_F(StandaloneReader, ViewTakesAPipedSourceAndKeysFromTheTerminal) {
  std::ofstream(dir_ / "notes.md") << kOneSection;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {"/bin/sh", "-c", "cat " + (dir_ / "notes.md").string() + " | " +
                                                    BuiltProgram("quire-bind") + " --view --from markdown -"},
                           25, 80));
  ExpectFieldNotes(s);
}

TEST_F(StandaloneReader, ThePlainReaderGivenAFileOpensIt) {
  std::ofstream(dir_ / "notes.md") << kOneSection;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {BuiltProgram("quire"), (dir_ / "notes.md").string()}, 25, 80));
  ExpectFieldNotes(s);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"notes.md"});
}

// A plain text saved with a paragraph a line opens wrapped to the page,
// not refused for its long lines.
TEST_F(StandaloneReader, ThePlainReaderWrapsALongLine) {
  std::string paragraph;
  for (int i = 0; i < 40; ++i) paragraph += "word" + std::to_string(i) + " ";
  std::ofstream(dir_ / "notes.txt") << paragraph << "\n";
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {BuiltProgram("quire"), (dir_ / "notes.txt").string()}, 25, 80))
      << ScreenRow(s, 1);
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 12), "word0 word1 ");
  EXPECT_EQ(ScreenRow(s, 3).rfind("word", 0), 0u) << "the paragraph goes on on the next row: " << ScreenRow(s, 3);
  ASSERT_TRUE(Quits(s));
}

// Why /proc cannot be unmounted for a test here, or empty when it can.
std::string WhyProcCannotGo() {
  if (geteuid() != 0) return "unmounting /proc needs root";
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
    return "no mount namespace to be had here";
  }
  return "";
}

// The shell's argv that runs command in dir, /proc unmounted beneath it.
std::vector<std::string> WithoutProc(const fs::path& dir, const std::string& command) {
  return {"/bin/sh", "-c",
          "cd " + dir.string() + " && exec unshare -m --propagation private sh -c 'umount -l /proc && exec " +
              command + "'"};
}

// Where /proc is not mounted the plain reader looks for the binder beside
// the path it was started by, and never runs one of the working folder.
TEST_F(StandaloneReader, WithoutProcThePlainReaderRunsNoBinderOfTheWorkingFolder) {
  if (const std::string why = WhyProcCannotGo(); !why.empty()) GTEST_SKIP() << why;
  const fs::path planted = dir_ / "quire-bind";
  std::ofstream(planted) << "#!/bin/sh\ntouch " << (dir_ / "planted-ran").string() << "\n";
  fs::permissions(planted, fs::perms::owner_all);
  std::ofstream(dir_ / "notes.md") << kOneSection;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, WithoutProc(dir_, BuiltProgram("quire") + " notes.md"), 25, 80));
  // The text opens (by the binder beside the reader); the exit status is not
  // looked at: a sanitizer's leak check fails where /proc is missing.
  if (WaitForText(s, "<Q>uit")) SendKeys(s, "q");
  int status = -1;
  WaitForExit(s, status);
  EXPECT_FALSE(fs::exists(dir_ / "planted-ran")) << "the working folder's quire-bind was run";
}

// Where /proc is not mounted the reader that quire-bind runs from memory
// (for quire FILE) still finds its manuscript: by the descriptor it was
// run from, not by a name that leads nowhere.
TEST_F(StandaloneReader, WithoutProcAFileOpens) {
  if (const std::string why = WhyProcCannotGo(); !why.empty()) GTEST_SKIP() << why;
  std::ofstream(dir_ / "notes.md") << kOneSection;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, WithoutProc(dir_, BuiltProgram("quire") + " notes.md"), 25, 80));
  ASSERT_TRUE(WaitForText(s, "<Q>uit")) << ScreenRow(s, 1) << "\n" << ScreenRow(s, 2);
  EXPECT_NE(ScreenRow(s, 1).find("Field notes"), std::string::npos) << ScreenRow(s, 1);
  SendKeys(s, "q");
  // Not the exit status: a sanitizer's leak check fails where /proc is missing.
  int status = -1;
  EXPECT_TRUE(WaitForExit(s, status));
}

// The parameter rule beyond the colour number: only the plain reader takes a
// file, and says plainly why one it cannot open is not shown; a bound reader
// refuses any parameter but a colour number, a file's name too.
TEST_F(StandaloneReader, OnlyThePlainReaderTakesAFile) {
  std::ofstream(dir_ / "notes.md") << kOneSection;
  const std::string bound = Bind("bound", "a bound text\n", BuiltProgram("quire"));
  const std::string missing = (dir_ / "missing.md").string(), folder = dir_.string();
  struct Case {
    std::string program, parameter;
    int status;
    std::string row;  // what the terminal shows after the command's line
  };
  const Case cases[] = {
      {BuiltProgram("quire"), missing, 1, "quire: cannot open " + missing + ": No such file or directory"},
      {BuiltProgram("quire"), folder, 1, "quire: cannot open " + folder + ": it is a folder"},
      {bound, (dir_ / "notes.md").string(), 2, "Valid colours 0..18"},
  };
  for (const Case& c : cases) {
    TerminalSession s;
    ASSERT_TRUE(StartSession(s, {"/bin/sh", "-c", "echo; \"$0\" \"$1\"", c.program, c.parameter}, 25, 200));
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status)) << c.program << " " << c.parameter;
    EXPECT_EQ(status, c.status) << c.program << " " << c.parameter;
    std::string shown;
    for (int row = 2; row <= 3 && shown.find(c.row) == std::string::npos; ++row) shown = ScreenRow(s, row);
    EXPECT_EQ(shown.substr(0, c.row.size()), c.row) << c.program << " " << c.parameter;
  }
}

// A name that holds terminal commands (a title change, a C1 CSI, a byte of
// no UTF-8 character) reaches the terminal escaped in quire's message, as in
// quire-bind's, and cannot act on it.
TEST_F(StandaloneReader, MessagesEscapeControlBytes) {
  const std::string name = (dir_ / "a\x1b]2;owned\x07\xc2\x9b\xff.md").string();
  const std::string shown = (dir_ / "a\\x1b]2;owned\\x07U+009B\\xff.md").string();
  int status = -1;
  const std::string err = CommandOutput("'" + BuiltProgram("quire") + "' '" + name + "' 2>&1", status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "quire: cannot open " + shown + ": No such file or directory\n");
}

// A dump as the reader shows it: the text lines (marks and escapes
// undone), and the sections with the index of their first line.
struct Shown {
  std::string title;
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, size_t>> sections;
};

Shown ShownDump(const std::string& dump) {
  Shown shown;
  size_t start = 0;
  for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = dump.substr(start, end - start);
    if (line.rfind("@title ", 0) == 0) shown.title = line.substr(7);
    if (line.rfind("@section ", 0) == 0) shown.sections.emplace_back(line.substr(9), shown.lines.size());
    if (line[0] == '@' && line[1] != '@') continue;
    std::string text;
    for (size_t i = 0; i < line.size();) {
      bool mark = false;
      for (const char* m : {"{b}", "{/b}", "{i}", "{/i}", "{u}", "{/u}"}) {
        if (line.compare(i, std::strlen(m), m) == 0) i += std::strlen(m), mark = true;
      }
      if (mark) continue;
      if (line.compare(i, 3, "{\\}") == 0) {
        text += '\\', i += 3;
      } else if ((i == 0 && line.compare(0, 2, "@@") == 0) || line.compare(i, 2, "\\{") == 0) {
        text += line[i + 1], i += 2;
      } else {
        text += line[i++];
      }
    }
    shown.lines.push_back(text);
  }
  return shown;
}

// A line as the screen shows it: its first 80 characters, trailing blanks
// left out.
std::string FirstColumns(const std::string& utf8) {
  std::string shown;
  int columns = 0;
  for (size_t i = 0; i < utf8.size() && columns < 80; ++columns) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    shown += utf8.substr(i, n);
    i += n;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// Opens a bound reader in the pseudo-terminal and reads back its section
// menu (with two sections or more: every name shows, and Down, Enter opens
// the second) and the page, row by row against the dump; the dump's title
// and its count of sections are checked first. Gives the dump as shown.
Shown ExpectMenuAndPage(const std::string& reader, const std::string& title, size_t sections) {
  const Shown dump = ShownDump(CommandOutput(BuiltProgram("quire-bind") + " --dump " + reader));
  EXPECT_EQ(dump.title, title);
  EXPECT_EQ(dump.sections.size(), sections);
  TerminalSession s;
  EXPECT_TRUE(StartSession(s, {reader}, 25, 80));
  size_t first = 0;
  if (dump.sections.size() >= 2) {
    EXPECT_TRUE(WaitForText(s, "Use arrow keys"));
    WaitForQuiet(s);
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += ScreenRow(s, row) + "\n";
    for (const auto& [name, line] : dump.sections) {
      if (name.size() <= 22) {
        EXPECT_NE(screen.find(name), std::string::npos) << name << " in\n" << screen;
      }
    }
    SendKeys(s, "\x1b[B\r");
    first = dump.sections[1].second;
  }
  EXPECT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 1).substr(0, title.size()), title);
  if (dump.sections.size() >= 2) {
    const std::string name = dump.sections[1].first;
    EXPECT_NE(ScreenRow(s, 1).find(name.substr(0, 20)), std::string::npos) << ScreenRow(s, 1);
  }
  for (int row = 2; row <= 24 && first + static_cast<size_t>(row - 2) < dump.lines.size(); ++row) {
    std::string shown = ScreenRow(s, row);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, FirstColumns(dump.lines[first + static_cast<size_t>(row - 2)])) << "row " << row;
  }
  EXPECT_TRUE(Quits(s));
  return dump;
}

TEST_F(StandaloneReader, ARealReadmeBindsToASectionedReader) {
  const char* const candidates[] = {"/usr/share/doc/libxml2/README.md", "/usr/share/doc/psmisc/README.md",
                                    "/usr/share/doc/python3-yaml/README.md", "/usr/share/doc/git/README.md"};
  std::string readme;
  for (const char* c : candidates) {
    if (fs::exists(c)) readme = c, void();
    if (!readme.empty()) break;
  }
  if (readme.empty()) GTEST_SKIP() << "no README.md on this machine";
  std::ifstream in(readme);
  size_t headings = 0;
  std::string line, previous;
  for (bool fence = false; std::getline(in, line); previous = line) {
    if (line.rfind("```", 0) == 0) fence = !fence;
    if (fence) continue;
    headings += line.rfind("# ", 0) == 0 || line.rfind("## ", 0) == 0 ||
                (!previous.empty() && !line.empty() && line.find_first_not_of("=") == std::string::npos) ||
                (!previous.empty() && line.size() > 2 && line.find_first_not_of("-") == std::string::npos);
  }
  const std::string reader = (dir_ / "readme").string();
  ASSERT_EQ(std::system((BuiltProgram("quire-bind") + " " + readme + " -o " + reader + " 2>/dev/null").c_str()), 0);
  const std::string title = ShownDump(CommandOutput(BuiltProgram("quire-bind") + " --dump " + reader)).title;
  EXPECT_FALSE(title.empty());
  ExpectMenuAndPage(reader, title, std::min<size_t>(headings, 56));
}

TEST_F(StandaloneReader, ARealManualPageBindsFromAPipe) {
  const std::string page = "MAN_KEEP_FORMATTING=1 MANWIDTH=78 LC_ALL=C.UTF-8 man ls 2>/dev/null";
  if (CommandOutput("man -w ls 2>/dev/null").empty()) GTEST_SKIP() << "no manual page for ls on this machine";
  const std::string reader = (dir_ / "ls-manual").string();
  const std::string command = page + " | " + BuiltProgram("quire-bind") + " --from man - -o " + reader + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Every unindented line but the header and the footer is a heading.
  const std::string unindented = CommandOutput(page + " | grep -c '^[^ ]'");
  ASSERT_FALSE(unindented.empty());
  const Shown dump = ExpectMenuAndPage(reader, "LS(1) User Commands", std::stoul(unindented) - 2);
  ASSERT_GE(dump.sections.size(), 3u);
  EXPECT_EQ(dump.sections[0].first, "NAME");
  EXPECT_EQ(dump.sections[1].first, "SYNOPSIS");
  EXPECT_EQ(dump.sections[2].first, "DESCRIPTION");
}

// Texts found on this machine, with their curly quotes and dashes: up to
// three files of /usr/share/doc in UTF-8 that hold some.
std::vector<std::string> TextsWithCurlyQuotes() {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; it != end && found.size() < 3; it.increment(ec)) {
    if (ec || !it->is_regular_file(ec) || it->path().extension() == ".gz" || it->path().extension() == ".md") continue;
    if (it->file_size(ec) > 60000) continue;
    const std::string text = ReadText(it->path());
    const bool curly = text.find("\u2019") != std::string::npos || text.find("\u201C") != std::string::npos ||
                       text.find("\u2013") != std::string::npos;
    // Only letters the PC set has or stands in for: Latin script, no CJK or Cyrillic.
    const bool latin = text.find_first_of("\xD0\xD1\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEF") == std::string::npos;
    if (curly && latin && text.find('\0') == std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

TEST_F(StandaloneReader, RealTextsWithCurlyQuotesBindAndReadBack) {
  const std::vector<std::string> texts = TextsWithCurlyQuotes();
  if (texts.empty()) GTEST_SKIP() << "no text with curly quotes in /usr/share/doc";
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const std::string reader = (dir_ / ("real" + std::to_string(i))).string();
    const std::string command = BuiltProgram("quire-bind") + " '" + texts[i] + "' --kind classic --wrap -q -o " + reader +
                                " 2>&1";
    const std::string said = CommandOutput(command);
    ASSERT_TRUE(fs::exists(reader)) << said;
    EXPECT_NE(said.find("replaced by stand-ins"), std::string::npos) << said;
    const std::string dump = CommandOutput(BuiltProgram("quire-bind") + " --dump " + reader);
    for (const char* curly : {"\u2019", "\u201C", "\u201D", "\u2013"}) {
      EXPECT_EQ(dump.find(curly), std::string::npos) << curly;
    }
    ExpectMenuAndPage(reader, ShownDump(dump).title, 0);
  }
}

// An old text in Windows-1252 with CR LF line ends shows as what it says.
TEST_F(StandaloneReader, AWindowsTextShowsItsLetters) {
  const std::string source = (dir_ / "old.txt").string();
  std::ofstream(source, std::ios::binary) << "\x93" "Caf\xE9" "\x94 \x96 na\xEFve \x85\r\n~/notes\r\n";
  const std::string reader = (dir_ / "old").string();
  ASSERT_EQ(std::system((BuiltProgram("quire-bind") + " " + source + " --kind classic -o " + reader + " 2>/dev/null").c_str()), 0);
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {reader}, 25, 80));
  EXPECT_EQ(ScreenRow(s, 2).rfind("\"Caf\u00E9\" - na\u00EFve ... ", 0), 0u) << ScreenRow(s, 2);
  EXPECT_EQ(ScreenRow(s, 3).rfind("\u2248/notes ", 0), 0u) << ScreenRow(s, 3);
  ASSERT_TRUE(Quits(s));
}

}  // namespace
}  // namespace quire
