// The release reader is one file: statically linked and stripped, and a
// reader bound from it opens in a root that holds nothing but itself and a
// terminfo entry, wherever the entry is kept, in the locale's character set.
// The reader for arm64 machines, cross-built beside it, is the same kind of
// file for its machine, and a reader bound for arm64 opens under qemu.
#include <gtest/gtest.h>

#include <elf.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manuscript/appended.h"
#include "manuscript/reader_mark.h"
#include "support/files.h"
#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

const std::string kStaticDir = QUIRE_STATIC_DIR;
// The other machine's reader, where the release build puts it.
const std::string kArmReader = kStaticDir + "/aarch64/quire";
#if defined(__aarch64__)
constexpr int kOwnMachine = EM_AARCH64;
#else
constexpr int kOwnMachine = EM_X86_64;
#endif

std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ElfFacts {
  bool valid = false;
  int machine = EM_NONE;
  bool interpreter = false;  // names a dynamic loader
  bool dynamic = false;      // has a dynamic section (shared libraries)
  bool symbols = false;      // keeps its symbol table
};

ElfFacts ReadElf(const fs::path& path) {
  const std::vector<char> file = ReadFile(path);
  ElfFacts facts;
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return facts;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  facts.machine = header.e_machine;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    const size_t at = header.e_phoff + static_cast<size_t>(i) * header.e_phentsize;
    if (at + sizeof program > file.size()) return facts;
    std::memcpy(&program, file.data() + at, sizeof program);
    facts.interpreter |= program.p_type == PT_INTERP;
    facts.dynamic |= program.p_type == PT_DYNAMIC;
  }
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    const size_t at = header.e_shoff + static_cast<size_t>(i) * header.e_shentsize;
    if (at + sizeof section > file.size()) return facts;
    std::memcpy(&section, file.data() + at, sizeof section);
    facts.symbols |= section.sh_type == SHT_SYMTAB;
  }
  facts.valid = true;
  return facts;
}

class PortableReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quire-portable-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A reader bound by the release quire-bind (so made from the release reader).
  fs::path Bind(const std::string& name, const std::string& source, const std::string& options = "") {
    std::ofstream(dir_ / (name + ".txt")) << source;
    const fs::path out = dir_ / name;
    const std::string command = kStaticDir + "/quire-bind " + out.string() + ".txt -o " +
                                out.string() + " " + options + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }

  fs::path dir_;
};

// A program for machine that runs alone: no loader, no shared libraries,
// no symbols.
void ExpectStaticAndStripped(const fs::path& program, int machine) {
  const ElfFacts facts = ReadElf(program);
  ASSERT_TRUE(facts.valid) << program;
  EXPECT_EQ(facts.machine, machine) << program;
  EXPECT_FALSE(facts.interpreter) << program << " needs a dynamic loader";
  EXPECT_FALSE(facts.dynamic) << program << " needs shared libraries";
  EXPECT_FALSE(facts.symbols) << program << " is not stripped";
}

TEST_F(PortableReader, ReleaseReadersAreStaticAndStripped) {
  const fs::path programs[] = {kStaticDir + "/quire", Bind("notes", "A few notes\n")};
  for (const fs::path& program : programs) ExpectStaticAndStripped(program, kOwnMachine);
}

// The system's own entry for the terminal the sessions emulate.
fs::path SystemTerminfoEntry() {
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const fs::path entry = fs::path(dir) / "x" / "xterm-256color";
    if (fs::exists(entry)) return entry;
  }
  return {};
}

struct TerminfoPlace {
  const char* folder;       // inside the empty root
  const char* environment;  // what points the reader there, if anything
};

// Each root holds only the reader, the terminfo entry and the folders to them;
// no /proc, no libraries, no locales.
TEST_F(PortableReader, OpensInAnEmptyRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "making a root needs root";
  const fs::path entry = SystemTerminfoEntry();
  ASSERT_FALSE(entry.empty()) << "no terminfo entry for xterm-256color";
  const fs::path reader = Bind("field", "@title Field notes\nSeen from the empty root\nsecond line\n");
  const TerminfoPlace places[] = {
      {"usr/share/terminfo", nullptr},
      {"lib/terminfo", nullptr},
      {"etc/terminfo", nullptr},
      {"home/terminfo", "TERMINFO=/home/terminfo"},
      {"opt/terminfo", "TERMINFO_DIRS=/nowhere:/opt/terminfo"},
  };
  for (const TerminfoPlace& place : places) {
    SCOPED_TRACE(place.folder);
    const fs::path root = dir_ / "root";
    fs::remove_all(root);
    fs::create_directories(root / place.folder / "x");
    fs::copy_file(entry, root / place.folder / "x" / "xterm-256color");
    fs::copy_file(reader, root / "reader");
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
    if (place.environment != nullptr) environment.push_back(place.environment);
    TerminalSession s;
    ASSERT_TRUE(StartAndSettle(s, {"/usr/sbin/chroot", root.string(), "/reader"}, 25, 80, "<Q>uit", environment))
        << ScreenRow(s, 1);
    EXPECT_EQ(ScreenRow(s, 1).substr(0, 12), "Field notes ");
    EXPECT_EQ(ScreenRow(s, 2).substr(0, 25), "Seen from the empty root ");
    EXPECT_EQ(ScreenRow(s, 3).substr(0, 12), "second line ");
    EXPECT_NE(ScreenRow(s, 25).find("\u2191/\u2193"), std::string::npos)
        << "a UTF-8 terminal gets its glyphs without locale data: " << ScreenRow(s, 25);
    ASSERT_TRUE(Quits(s));
  }
}

// The root holds no locale files: a UTF-8 locale still gets UTF-8 glyphs
// (the bars' arrows), any other locale their ASCII stand-ins.
TEST_F(PortableReader, AnEmptyRootKeepsTheLocalesCharacterSet) {
  if (geteuid() != 0) GTEST_SKIP() << "making a root needs root";
  const fs::path entry = SystemTerminfoEntry();
  ASSERT_FALSE(entry.empty()) << "no terminfo entry for xterm-256color";
  const fs::path reader = Bind("notes", "A few notes\n");
  const fs::path root = dir_ / "root";
  fs::create_directories(root / "usr/share/terminfo/x");
  fs::copy_file(entry, root / "usr/share/terminfo/x/xterm-256color");
  fs::copy_file(reader, root / "reader");
  struct Case {
    const char* locale;
    const char* arrows;  // columns 15 to 17 of the bottom row
  };
  // A locale of another character set never gets UTF-8, whatever the C
  // library makes of its name.
  for (const Case& c : {Case{"C.UTF-8", "\u2191/\u2193"}, Case{"en_GB.utf8", "\u2191/\u2193"}, Case{"C", "^/v"},
                        Case{"ru_RU.KOI8-R", "^/v"}}) {
    SCOPED_TRACE(c.locale);
    TerminalSession s;
    const std::vector<std::string> environment = {std::string("LC_ALL=") + c.locale, "LANG=C"};
    ASSERT_TRUE(StartAndSettle(s, {"/usr/sbin/chroot", root.string(), "/reader"}, 25, 80, "<Q>uit", environment))
        << ScreenRow(s, 25);
    EXPECT_NE(ScreenRow(s, 25).find(c.arrows), std::string::npos) << ScreenRow(s, 25);
    SendKeys(s, "q");
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status));
  }
}

// In a Latin-1 locale the release reader shows and reads Latin-1, whether
// its C library loads the locale (glibc) or knows the set by the locale's
// name alone (musl, whose only other set is UTF-8).
TEST_F(PortableReader, ALatin1LocaleGetsLatin1) {
  const fs::path locales = dir_ / "locales";
  const std::string make = "localedef -i en_US -f ISO-8859-1 " + (locales / "en_US.ISO-8859-1").string() +
                           " >/dev/null 2>&1";
  if (!fs::create_directories(locales) || std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "cannot generate the locale en_US.ISO-8859-1 (is the package locales there?)";
  }
  const fs::path reader = Bind("latin1", "@title Latin-1\n@scheme 0\ncaf\u00E9 Z\u00FCrich \u2591 \u00BD\n");
  const std::vector<std::string> environment = {"LOCPATH=" + locales.string(), "LANG=en_US.ISO-8859-1"};
  TerminalSession s;
  ASSERT_TRUE(StartAndSettle(s, {reader.string()}, 25, 80, "<Q>uit", environment));
  for (const char* text : {"caf\xE9 Z\xFCrich # \xBD", "^/v"}) {
    EXPECT_NE(s.output.find(text), std::string::npos) << text << ": " << testing::PrintToString(s.output);
  }
  EXPECT_EQ(s.output.find('\xE2'), std::string::npos) << "no UTF-8";
  // A letter typed in the set's own bytes is that letter.
  ASSERT_TRUE(TypeAndSettle(s, "f", "Text to find: "));
  s.output.clear();
  SendKeys(s, "\xE9");
  WaitForQuiet(s);
  EXPECT_NE(s.output.find('\xE9'), std::string::npos) << testing::PrintToString(s.output);
  EXPECT_EQ(s.output.find('\xC3'), std::string::npos) << "no UTF-8";
  SendKeys(s, "\x1b");
  WaitForQuiet(s);
  ASSERT_TRUE(Quits(s));
}

// The arm64 reader, or why there is none: a build with the cross compiler
// must have made it.
bool HasArmReader(std::string& why) {
  if (kOwnMachine == EM_AARCH64) {
    why = "this machine is an arm64 one: its own reader is the arm64 reader";
    return false;
  }
  if (fs::exists(kArmReader)) return true;
  why = "no arm64 reader at " + kArmReader + ": aarch64-linux-gnu-g++ is not installed";
  EXPECT_NE(std::system("command -v aarch64-linux-gnu-g++ >/dev/null"), 0)
      << "no arm64 reader at " << kArmReader << ", though aarch64-linux-gnu-g++ is installed";
  return false;
}

// Reads output until the row begins with start; false on timeout.
bool WaitForRow(TerminalSession& s, int row, const std::string& start, int timeoutMs) {
  for (int waited = 0; ScreenRow(s, row).rfind(start, 0) != 0; waited += 100) {
    if (waited >= timeoutMs) return false;
    WaitForQuiet(s, 100, 100);
  }
  return true;
}

// qemu for arm64 programs, run by name (no binfmt needed), or empty.
std::string ArmEmulator() {
  for (const char* path : {"/usr/bin/qemu-aarch64-static", "/usr/bin/qemu-aarch64"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// The bare arm64 reader and a reader bound for arm64 are static, stripped
// arm64 programs, as the machine's own are for it.
TEST_F(PortableReader, ArmReadersAreStaticStrippedArmPrograms) {
  std::string why;
  if (!HasArmReader(why)) GTEST_SKIP() << why;
  const fs::path programs[] = {kArmReader, Bind("notes", "A few notes\n", "--target aarch64")};
  for (const fs::path& program : programs) ExpectStaticAndStripped(program, EM_AARCH64);
}

// A reader for arm64 is checked like any other: it carries the reader's
// mark and a sound trailer at the program's recorded end, --dump reads its
// text back, and binding it again replaces the text.
TEST_F(PortableReader, AReaderBoundForArmCarriesItsManuscript) {
  std::string why;
  if (!HasArmReader(why)) GTEST_SKIP() << why;
  const fs::path bound = Bind("field", "@title Field notes\nthe first line\n", "--target aarch64");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(bound, bytes));
  EXPECT_TRUE(CarriesReaderMark(bytes));
  const std::optional<AppendedImage> image = FindTrailer(bytes);
  ASSERT_TRUE(image.has_value());
  const std::optional<size_t> record = FindProgramEndRecord(bytes);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(ReadProgramLength(bytes, *record), image->offset);
  EXPECT_EQ(image->offset, fs::file_size(kArmReader));
  const std::string bind = kStaticDir + "/quire-bind";
  EXPECT_NE(CommandOutput(bind + " --dump " + bound.string()).find("\nthe first line\n"), std::string::npos);

  std::ofstream(dir_ / "other.txt") << "other text\n";
  const std::string again = bind + " " + (dir_ / "other.txt").string() + " -o " + (dir_ / "again").string() +
                            " --target aarch64 -q --reader " + bound.string() + " 2>&1";
  EXPECT_EQ(CommandOutput(again), "") << again;
  EXPECT_NE(CommandOutput(bind + " --dump " + (dir_ / "again").string()).find("\nother text\n"), std::string::npos);
  EXPECT_EQ(CommandOutput(bind + " --dump " + (dir_ / "again").string()).find("the first line"), std::string::npos);
  EXPECT_EQ(ReadElf(dir_ / "again").machine, EM_AARCH64);
}

// The release quire-bind finds both machines' readers in the build folder.
TEST_F(PortableReader, TargetsListsBothReaders) {
  std::string why;
  if (!HasArmReader(why)) GTEST_SKIP() << why;
  const std::string list = CommandOutput(kStaticDir + "/quire-bind --targets");
  EXPECT_NE(list.find("x86_64   " + kStaticDir + "/quire\n"), std::string::npos) << list;
  EXPECT_NE(list.find("aarch64  " + kArmReader + "\n"), std::string::npos) << list;
}

// The arm64 reader bound for arm64, run under qemu by name in a root that
// holds only qemu, the reader and a terminfo entry (as root; else in this
// root): its first screen, a few keys, and q.
TEST_F(PortableReader, AReaderForArmOpensUnderQemu) {
  std::string why;
  if (!HasArmReader(why)) GTEST_SKIP() << why;
  const std::string qemu = ArmEmulator();
  if (qemu.empty()) GTEST_SKIP() << "qemu-aarch64-static is not installed (qemu-user-static): the arm64 reader is not run";
  std::string source = "@title Arm notes\n";
  for (int i = 1; i <= 60; ++i) source += "line " + std::to_string(i) + "\n";
  const fs::path reader = Bind("arm", source, "--target aarch64");
  std::vector<std::string> argv = {qemu, reader.string()};
  if (geteuid() == 0) {
    const fs::path entry = SystemTerminfoEntry();
    ASSERT_FALSE(entry.empty()) << "no terminfo entry for xterm-256color";
    const fs::path root = dir_ / "root";
    fs::create_directories(root / "usr/share/terminfo/x");
    fs::copy_file(entry, root / "usr/share/terminfo/x/xterm-256color");
    fs::copy_file(qemu, root / "qemu");
    fs::copy_file(reader, root / "reader");
    argv = {"/usr/sbin/chroot", root.string(), "/qemu", "/reader"};
  }
  // Emulated, the reader starts slower: the bounds are wide guards.
  constexpr int kWait = 20000;
  TerminalSession s;
  ASSERT_TRUE(StartSession(s, argv, 25, 80, {"LC_ALL=C.UTF-8"}));
  ASSERT_TRUE(WaitForText(s, "<Q>uit", kWait)) << ScreenRow(s, 1);
  WaitForQuiet(s, 300, kWait);
  EXPECT_EQ(ScreenRow(s, 1).substr(0, 10), "Arm notes ");
  EXPECT_EQ(ScreenRow(s, 2).substr(0, 7), "line 1 ");
  EXPECT_EQ(ScreenRow(s, 24).substr(0, 8), "line 23 ");
  EXPECT_NE(ScreenRow(s, 25).find("\u2191/\u2193"), std::string::npos) << ScreenRow(s, 25);
  struct Step {
    const char* what;
    const char* keys;
    int row;            // a row to read after the keys
    const char* shows;  // what it begins with
  };
  const Step steps[] = {
      {"Down", "\x1b[B", 2, "line 2 "},
      {"PgDn", "\x1b[6~", 2, "line 24 "},
      {"End", "\x1b[F", 24, "line 60 "},
      {"Home", "\x1b[H", 2, "line 1 "},
  };
  for (const Step& step : steps) {
    SendKeys(s, step.keys);
    EXPECT_TRUE(WaitForRow(s, step.row, step.shows, kWait)) << step.what << ": " << ScreenRow(s, step.row);
  }
  EXPECT_TRUE(TypeAndWait(s, "?", "Any key closes this list.", kWait));
  SendKeys(s, "x");
  EXPECT_TRUE(WaitForRow(s, 3, "line 2 ", kWait)) << "the list of keys gives the page back: " << ScreenRow(s, 3);
  SendKeys(s, "q");
  int status = -1;
  ASSERT_TRUE(WaitForExit(s, status, kWait));
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quire
