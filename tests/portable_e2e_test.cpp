// The release reader is one file: statically linked and stripped, and a
// reader bound from it opens in a root that holds nothing but itself and a
// terminfo entry, wherever the entry is kept, in the locale's character set.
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

#include "support/terminal_session.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

const std::string kStaticDir = QUIRE_STATIC_DIR;

std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ElfFacts {
  bool valid = false;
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
  fs::path Bind(const std::string& name, const std::string& source) {
    std::ofstream(dir_ / (name + ".txt")) << source;
    const fs::path out = dir_ / name;
    const std::string command = kStaticDir + "/quire-bind " + out.string() + ".txt -o " +
                                out.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }

  fs::path dir_;
};

TEST_F(PortableReader, ReleaseReadersAreStaticAndStripped) {
  const fs::path programs[] = {kStaticDir + "/quire", Bind("notes", "A few notes\n")};
  for (const fs::path& program : programs) {
    const ElfFacts facts = ReadElf(program);
    ASSERT_TRUE(facts.valid) << program;
    EXPECT_FALSE(facts.interpreter) << program << " needs a dynamic loader";
    EXPECT_FALSE(facts.dynamic) << program << " needs shared libraries";
    EXPECT_FALSE(facts.symbols) << program << " is not stripped";
  }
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
    ASSERT_TRUE(StartSession(s, {"/usr/sbin/chroot", root.string(), "/reader"}, 25, 80, environment));
    ASSERT_TRUE(WaitForText(s, "<Q>uit")) << ScreenRow(s, 1);
    WaitForQuiet(s);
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
  for (const Case& c : {Case{"C.UTF-8", "\u2191/\u2193"}, Case{"en_GB.utf8", "\u2191/\u2193"}, Case{"C", "^/v"}}) {
    SCOPED_TRACE(c.locale);
    TerminalSession s;
    const std::vector<std::string> environment = {std::string("LC_ALL=") + c.locale, "LANG=C"};
    ASSERT_TRUE(StartSession(s, {"/usr/sbin/chroot", root.string(), "/reader"}, 25, 80, environment));
    ASSERT_TRUE(WaitForText(s, "<Q>uit")) << ScreenRow(s, 25);
    WaitForQuiet(s);
    EXPECT_NE(ScreenRow(s, 25).find(c.arrows), std::string::npos) << ScreenRow(s, 25);
    SendKeys(s, "q");
    int status = -1;
    ASSERT_TRUE(WaitForExit(s, status));
  }
}

}  // namespace
}  // namespace quire
