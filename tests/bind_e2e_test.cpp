// A standalone reader made by quire-bind, run in a pseudo-terminal: it opens
// on its own text, compressed lines and literal lines alike, as typed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
  ASSERT_TRUE(StartSession(s, {reader}, 25, 80));
  ASSERT_TRUE(WaitForText(s, "<Q>uit"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 6), "notes ") << "the title is the file's name";
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 25), "Notes without any markup ");
  EXPECT_EQ(ScreenRow(s, 3).substr(0, 32), "        The quick brown fox jump");
  EXPECT_EQ(ScreenRow(s, 4).rfind("┌──────────────┐ ", 0), 0u) << ScreenRow(s, 4);
  EXPECT_EQ(ScreenRow(s, 5).rfind("│ café, Zürich │ ", 0), 0u) << ScreenRow(s, 5);
  // 88 characters: the reader shows the first 80 as they are.
  EXPECT_EQ(ScreenRow(s, 7), "the quick brown fox jumps over the lazy dog; the quick brown fox jumps over the ");
  SendKeys(s, "\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");  // ten columns right
  ASSERT_TRUE(WaitForText(s, "over the lazy dog  "));
  WaitForQuiet(s);
  // Scrolled, the row shows the line's columns 11 to 90 exactly.
  const std::string scrolled = ScreenRow(s, 7);
  EXPECT_EQ(scrolled, "brown fox jumps over the lazy dog; the quick brown fox jumps over the lazy dog  ")
      << scrolled;
  SendKeys(s, "q");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 0);
}

TEST_F(StandaloneReader, BindingABoundReaderReplacesItsText) {
  const std::string first = Bind("first", "@title First\nthe first text\n", BuiltProgram("quire"));
  const std::string second = Bind("second", "@title Second\n{b}the second text{/b}\n", first);
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, {second}, 25, 80));
  ASSERT_TRUE(WaitForText(s, "the second text"));
  WaitForQuiet(s);
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 7), "Second ");
  EXPECT_EQ(ScreenRow(s, 3).substr(0, 10), "          ") << "one line only";
  const TerminalCell styled = CellAt(s, 1, 2), plain = CellAt(s, 1, 3);
  EXPECT_EQ(styled.glyph, "t");
  EXPECT_NE(styled.fg, plain.fg) << "bold text shows in the style colour";
  SendKeys(s, "q");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status));
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quire
