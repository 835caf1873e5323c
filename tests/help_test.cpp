// --help, -h and --version of both programs: what they print where, their
// exit codes, and that the reader answers them without taking the terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/files.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs a command line with standard input from /dev/null, so a program that
// wanted the terminal would fail instead of taking it.
ProgramRun RunCommand(const std::string& command) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("quire-help-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string full = command + " </dev/null >" + (dir / "out").string() + " 2>" + (dir / "err").string();
  ProgramRun run;
  run.status = WEXITSTATUS(std::system(full.c_str()));
  run.out = ReadText(dir / "out");
  run.err = ReadText(dir / "err");
  fs::remove_all(dir);
  return run;
}

TEST(Help, BothProgramsAnswerOnStandardOutput) {
  const std::string quire = BuiltProgram("quire"), bind = BuiltProgram("quire-bind");
  struct Case {
    std::string command;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  };
  const std::string kCopyright = "Copyright 2026 The Quire developers; free software under the MIT licence.\n";
  const Case cases[] = {
      {quire + " --help", 0,
       "usage: quire [SCHEME]\n       quire [SCHEME] [--from FORMAT] FILE...\n"
       "       COMMAND | quire [SCHEME] [--from FORMAT] [-]\n",
       ""},
      {quire + " --from html notes.txt", 2, "", "quire: --from takes text, markdown or man, not 'html'\n"},
      {quire + " -h", 0, "usage: quire [SCHEME]\n", ""},
      {quire + " --version", 0, "quire " QUIRE_VERSION "\n" + kCopyright, ""},
      {bind + " --help", 0, "usage: quire-bind SOURCE", ""},
      {bind + " -h", 0, "usage: quire-bind SOURCE", ""},
      {bind + " --version", 0, "quire-bind " QUIRE_VERSION "\n" + kCopyright, ""},
      {bind + " notes.txt --stats --help", 0, "usage: quire-bind SOURCE", ""},
      // Not help: the refusals, quire-bind's saying why before the usage.
      {quire + " --helpme", 2, "", "quire: unknown option '--helpme' (quire --help tells the usage)\n"},
      {quire + " -v", 2, "", "quire: unknown option '-v'"},
      {quire + " 19", 2, "", "\nValid colours 0..18\n"},
      {quire + " 19 notes.txt", 2, "", "\nValid colours 0..18\n"},  // a number first that is no file
      {bind + " --bogus", 2, "", "quire-bind: unknown option '--bogus'\nusage: quire-bind SOURCE"},
      {bind, 2, "", "quire-bind: no source is given\nusage: quire-bind SOURCE"},
      // --help among other parameters is still a question for help.
      {quire + " --help 3", 0, "usage: quire [SCHEME]\n", ""},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunCommand(c.command);
    EXPECT_EQ(run.status, c.status) << c.command;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.command << "\n" << run.out;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.command << "\n" << run.err;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.command;
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.command;
    }
  }
}

TEST(Help, UsageNamesEveryParameterAndTheManualPages) {
  const ProgramRun quire = RunCommand(BuiltProgram("quire") + " --help");
  for (const char* word : {"SCHEME", "0 to 18", "--from FORMAT", "--help", "--version", "quire(1)"}) {
    EXPECT_NE(quire.out.find(word), std::string::npos) << word;
  }
  const ProgramRun bind = RunCommand(BuiltProgram("quire-bind") + " --help");
  for (const char* word : {"-o READER", "--pieces", "--image", "--reader", "--stats", "--no-compress",
                           "--dump", "--help", "--version", "quire-bind(1)"}) {
    EXPECT_NE(bind.out.find(word), std::string::npos) << word;
  }
}

// A help written to a full disk is an error, not a success.
TEST(Help, AFailedWriteIsAnError) {
  for (const std::string program : {"quire", "quire-bind"}) {
    for (const char* option : {" --help", " --version"}) {
      const std::string command = BuiltProgram(program) + option + " >/dev/full 2>/dev/null";
      EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << command;
    }
  }
}

// In a real terminal the reader prints its help as a plain program does: no
// alternate screen, the cursor left alone, the text on the terminal's rows.
TEST(Help, TheReaderLeavesTheTerminalAlone) {
  for (const char* option : {"--help", "--version"}) {
    TerminalSession s;
    ASSERT_TRUE(StartSession(s, {"/bin/sh", "-c", "echo before; " + BuiltProgram("quire") + " " + option +
                                                      "; echo after $?"},
                             24, 80));
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(AlternateScreen(s));
    EXPECT_TRUE(CursorVisible(s));
    EXPECT_EQ(ScreenRow(s, 1).substr(0, 7), "before ");
    const std::string first = std::string(option) == "--help" ? "usage: quire [SCHEME]" : "quire " QUIRE_VERSION;
    EXPECT_EQ(ScreenRow(s, 2).substr(0, first.size()), first);
    const int last = std::string(option) == "--help" ? 22 : 6;
    EXPECT_EQ(ScreenRow(s, last).substr(0, 8), "after 0 ") << option;
    EXPECT_EQ(CellAt(s, 1, 2).fg, -1) << "no colour set";
  }
}

}  // namespace
}  // namespace quire
