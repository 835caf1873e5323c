// Save to file: the bytes written, the overwrite question, the failures
// and their messages, Esc while the lines are written, and the file name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/save_file.h"
#include "output/text_file.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "support/keys.h"
#include "support/other_user.h"
#include "support/output_harness.h"
#include "viewer/bars.h"
#include "viewer/keyloop.h"

namespace quire {
namespace {

constexpr uint8_t kPrompt = 0x1F;  // promptColour of scheme 0 on a colour display

// One line of every kind the file format turns, margin 3, two sections.
Manuscript Sample() {
  FixtureOptions options;
  options.leftMargin = 3;
  options.sections = {{"One", 1}, {"Two", 6}};
  return MakeManuscript({"\x06" "bold" "\x05" " and ~tilde",
                         "",
                         "\xC9\xCD\xCD\xBB \xB3x\xB3",
                         "\x03u\x04 \x10i\x11",
                         "caf\x82 ni\xA4o",
                         std::string(252, 'x'),
                         std::string(260, 'z')},
                        options);
}

const std::string kSampleSection =
    "\n\n"
    "   <bold> and tilde\n"
    "   \n"
    "   \u2554\u2550\u2550\u2557 \u2502x\u2502\n"
    "   <u> <i>\n"
    "   caf\u00e9 ni\u00f1o\n";
const std::string kSampleWhole =
    kSampleSection + "   " + std::string(252, 'x') + "\n" + "   " + std::string(252, 'z') + "\n";

std::string Message(std::string_view text) {
  return "  " + std::string(text) + ".  Press Esc.  ";
}

TEST(SendToFile, WritesTheLinesAsTheReaderSeesThem) {
  struct Case {
    const char* range;
    const std::string& bytes;
  };
  for (const Case& c : {Case{"w", kSampleWhole}, Case{"s", kSampleSection}}) {
    TempDir dir;
    OutputReader h(Sample());
    const std::string name = dir / "out.txt";
    h.Keys(c.range + name + "\r");
    SendToFile(h.viewer, h.save);
    EXPECT_EQ(FileBytes(name), c.bytes) << c.range;
    EXPECT_EQ(h.Row(25), h.statusLine) << c.range;
    EXPECT_TRUE(h.headless.keys.empty()) << c.range;
    EXPECT_EQ(h.save.outputFileName, name);
  }
}

// A classic line saves every code as it always did, through the items that
// a Unicode line also takes: the glyph of each code in UTF-8, '~' left out.
TEST(SendToFile, ClassicCodesAsBefore) {
  std::string stored, saved;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    if (c == kCR || IsStyleCode(c) || c == kTabCode) continue;
    stored += static_cast<char>(c);
    if (c != kHiddenChar) AppendUtf8(saved, Cp437ToUnicode(c));
  }
  TempDir dir;
  OutputReader h(MakeManuscript({stored}));
  const std::string name = dir / "out.txt";
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(FileBytes(name), "\n\n" + saved + "\n");
}

// A Unicode manuscript's file is its text in UTF-8 as the reader shows it:
// every character as itself, '~' too, lines of any length whole, with the
// margin and the style marks of the classic files.
TEST(SendToFile, UnicodeLinesAsTheyStand) {
  std::string cjk;
  for (int i = 0; i < 2000; ++i) cjk += "\u4E2D";
  const struct {
    const char* what;
    std::string stored, saved;
  } lines[] = {
      {"CJK", "\u65E5\u672C\u8A9E\u3067\u3059", "\u65E5\u672C\u8A9E\u3067\u3059"},
      {"combining marks stay after their letters", "e\u0301 a\u0308\u0304", "e\u0301 a\u0308\u0304"},
      {"emoji and a joined sequence", "\U0001F600 \U0001F468\u200D\U0001F469", "\U0001F600 \U0001F468\u200D\U0001F469"},
      {"'~' is a character", "~/.config ~ 5", "~/.config ~ 5"},
      {"styles as marks", "\x06" "bold" "\x05 \x03u\x04 \x10i\x11", "<bold> <u> <i>"},
      {"an empty line keeps the margin", "", ""},
      {"a control byte as the reader shows it", "a\x01" "b\x1b" "c", "a^Ab^[c"},
      {"a byte of no UTF-8 as U+FFFD", "a\xFF" "b", "a\uFFFD" "b"},
      {"a line over 255 characters", std::string(300, 'y') + "!", std::string(300, 'y') + "!"},
      {"a line over 4,096 bytes (6,000 bytes, 4,000 columns)", cjk + "end", cjk + "end"},
  };
  std::string text, expected = "\n\n";
  for (const auto& line : lines) {
    text += line.stored + "\n";
    expected += "  " + line.saved + "\n";
  }
  UnicodeFront front;
  front.leftMargin = 2;
  TempDir dir;
  OutputReader h(UnicodeManuscript(text, front));
  const std::string name = dir / "out.txt";
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  const std::optional<std::string> saved = FileBytes(name);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, expected);
  // Line by line, to name the one that differs.
  size_t at = 2;
  for (const auto& line : lines) {
    const size_t end = saved->find('\n', at);
    EXPECT_EQ(saved->substr(at, end - at), "  " + line.saved) << line.what;
    at = end + 1;
  }
  EXPECT_EQ(h.Row(25), h.statusLine);
}

// A Unicode manuscript of more lines than a classic one can count saves
// to its last line, whole and from the screen.
TEST(SendToFile, UnicodePastTheClassicLineCount) {
  std::string text;
  for (int n = 1; n <= 70000; ++n) text += std::to_string(n) + "\n";
  TempDir dir;
  OutputReader h(UnicodeManuscript(text));
  const std::string whole = dir / "whole.txt";
  h.Keys("w" + whole + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(FileBytes(whole), "\n\n" + text);
  h.viewer.state.topLine = 69990;
  const std::string screen = dir / "screen.txt";
  h.Keys("c" + screen + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(FileBytes(screen), "\n\n" + text.substr(text.find("\n69989\n") + 7));
}

// The range of a Unicode manuscript: its sections and the screen's lines.
TEST(SendToFile, UnicodeRanges) {
  UnicodeFront front;
  front.sectionNames = {"\u00C9t\u00E9", "\u51AC"};
  front.sectionStarts = {1, 4};
  const std::string text = "\u00E9\u00E9 1\n\u00E9\u00E9 2\n\u00E9\u00E9 3\n\u51AC 4\n\u51AC 5\n";
  const struct {
    const char* keys;
    LineNumber topLine;
    std::string saved;
  } cases[] = {
      {"s", 1, "\n\n\u00E9\u00E9 1\n\u00E9\u00E9 2\n\u00E9\u00E9 3\n"},
      {"s", 5, "\n\n\u51AC 4\n\u51AC 5\n"},
      {"c", 3, "\n\n\u00E9\u00E9 3\n\u51AC 4\n\u51AC 5\n"},
      {"w", 3, "\n\n\u00E9\u00E9 1\n\u00E9\u00E9 2\n\u00E9\u00E9 3\n\u51AC 4\n\u51AC 5\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    OutputReader h(UnicodeManuscript(text, front));
    h.viewer.state.topLine = c.topLine;
    const std::string name = dir / "out.txt";
    h.Keys(c.keys + name + "\r");
    SendToFile(h.viewer, h.save);
    EXPECT_EQ(FileBytes(name), c.saved) << c.keys << " at line " << c.topLine;
  }
}

TEST(SendToFile, ShowsTheNoticeWhileWriting) {
  TempDir dir;
  OutputReader h(Sample());
  const std::string name = dir / "out.txt";
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  ASSERT_EQ(h.snooper.bottomRows.size(), 7u) << "the keyboard is polled once after every line";
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string notice = " . . . sending text to " + upper + " ";
  EXPECT_EQ(h.snooper.bottomRows[0].substr(0, notice.size()), notice);
  EXPECT_EQ(h.snooper.bottomRows[0].substr(notice.size()), h.statusLine.substr(notice.size()));
  EXPECT_EQ(h.snooper.firstAttrs[0], kPrompt);
}

TEST(SendToFile, OffersTheLastName) {
  TempDir dir;
  OutputReader h(Sample());
  const std::string name = dir / "out.txt";
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  h.Keys("s\ry");  // Enter takes the name offered; the file is there now
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(h.RowAtWait(-2).substr(0, 22 + name.size()), " Filename to send to: " + name);
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 41), " File already exists, Overwrite? (Y/N) Y ");
  EXPECT_EQ(FileBytes(name), kSampleSection);
}

TEST(SendToFile, OverwriteQuestion) {
  struct Case {
    const char* answer;
    bool overwritten;
  };
  const Case cases[] = {{"y", true}, {"Y", true}, {"\r", true},
                        {"n", false}, {"N", false}, {"\x1b", false}, {"qxn", false}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = dir / "out.txt";
    WriteFileBytes(name, "old text\n");
    chmod(name.c_str(), 0640);
    OutputReader h(Sample());
    h.Keys("w" + name + "\r" + c.answer);
    SendToFile(h.viewer, h.save);
    EXPECT_EQ(FileBytes(name), c.overwritten ? kSampleWhole : "old text\n") << c.answer;
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.answer << ": the replacement keeps the mode";
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"}) << c.answer << ": nothing beside it";
    EXPECT_EQ(h.Row(25), h.statusLine) << c.answer;
    EXPECT_TRUE(h.headless.keys.empty()) << c.answer;
  }
}

TEST(SendToFile, OverwriteThroughALinkKeepsTheLink) {
  TempDir dir;
  WriteFileBytes(dir / "target.txt", "old\n");
  ASSERT_EQ(symlink("target.txt", (dir / "link.txt").c_str()), 0);
  OutputReader h(Sample());
  h.Keys("w" + dir / "link.txt" + "\ry");
  SendToFile(h.viewer, h.save);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(FileBytes(dir / "target.txt"), kSampleWhole);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.txt", "target.txt"}));
}

// In a shared folder (sticky, writable by all) a link made by someone other
// than the user and the folder's owner is never followed, whether it leads
// to a file or to none yet; the user's own link is. Another user's writable
// file there, which the folder would not let a rename replace, is written
// in place.
TEST(SendToFile, LinksInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as two users (the link's maker and the saver)";
  TempDir shared, system;
  chmod(shared.path.c_str(), 01777);
  WriteFileBytes(system / "passwd", "system\n");
  const std::string made = AsUnprivileged([&] {
    const bool ok = symlink((system / "passwd").c_str(), (shared / "report.txt").c_str()) == 0 &&
                    symlink((system / "new").c_str(), (shared / "new.txt").c_str()) == 0;
    return ok ? "" : "no links";
  });
  ASSERT_EQ(made, "");
  ASSERT_EQ(symlink((system / "mine").c_str(), (shared / "mine.txt").c_str()), 0);
  struct Case {
    const char* name;
    bool asks;  // the overwrite question comes first
    bool refused;
  };
  for (const Case& c : {Case{"report.txt", true, true}, Case{"new.txt", false, true},
                        Case{"mine.txt", false, false}}) {
    OutputReader h(Sample());
    h.Keys("w" + shared / c.name + "\r" + (c.asks ? "y" : "") + "\x1b");
    SendToFile(h.viewer, h.save);
    // Cut at the row's end, where a long name takes " Press Esc." away.
    const std::string message =
        Message("Cannot create " + shared / c.name + ": a link owned by another user").substr(0, 80);
    if (c.refused) {
      EXPECT_EQ(h.RowAtWait(-1).substr(0, message.size()), message) << c.name;
    } else {
      EXPECT_EQ(h.RowAtWait(-1).substr(0, 22), " Filename to send to: ") << c.name << ": no message";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(shared / c.name)) << c.name;
  }
  EXPECT_EQ(FileBytes(system / "passwd"), "system\n");
  EXPECT_EQ(system.Names(), (std::vector<std::string>{"mine", "passwd"}));
  EXPECT_EQ(FileBytes(system / "mine"), kSampleWhole);

  // Root's file that anyone may write, saved over by another user.
  WriteFileBytes(shared / "notes.txt", "old text\n");
  chmod((shared / "notes.txt").c_str(), 0666);
  const std::string last = AsUnprivileged([&] {
    OutputReader h(Sample());
    h.Keys("w" + shared / "notes.txt" + "\ry");
    SendToFile(h.viewer, h.save);
    return h.Row(25) == h.statusLine ? "" : h.Row(25);
  });
  EXPECT_EQ(last, "");
  EXPECT_EQ(FileBytes(shared / "notes.txt"), kSampleWhole);
  struct stat st;
  ASSERT_EQ(stat((shared / "notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "written in place, still root's";
  EXPECT_EQ(shared.Names(), (std::vector<std::string>{"mine.txt", "new.txt", "notes.txt", "report.txt"}));
}

TEST(SendToFile, CannotCreate) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string name;
    bool asks;  // the overwrite question comes first
  };
  std::vector<Case> cases = {
      {"a missing folder", dir / "none/out.txt", false},
      {"a folder's name", dir.path, false},
      {"a folder that takes no files", "/proc/quire-out.txt", false},
      {"an empty name", "", false},
  };
  mkdir((dir / "closed").c_str(), 0555);
  WriteFileBytes(dir / "readonly.txt", "keep\n");
  chmod((dir / "readonly.txt").c_str(), 0444);
  if (geteuid() != 0) {  // root writes through these permissions
    cases.push_back({"a read-only folder", dir / "closed/out.txt", false});
    cases.push_back({"a read-only file", dir / "readonly.txt", true});
  }
  for (const Case& c : cases) {
    OutputReader h(Sample());
    h.Keys("w" + (c.name.empty() ? std::string("\b\b\b") : c.name) + "\r" + (c.asks ? "y" : "") +
           "\x1b");
    h.save.outputFileName = c.name.empty() ? "abc" : "";
    SendToFile(h.viewer, h.save);
    const std::string message = Message("Cannot create " + c.name);
    EXPECT_EQ(h.RowAtWait(-1).substr(0, message.size()), message) << c.what;
    const std::string before = c.asks ? " File already exists" : " Filename to send to: ";
    EXPECT_EQ(h.RowAtWait(-2).substr(0, before.size()), before) << c.what;
    EXPECT_EQ(h.Row(25), h.statusLine) << c.what;
    EXPECT_TRUE(h.headless.keys.empty()) << c.what;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"closed", "readonly.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "closed"));
  EXPECT_EQ(FileBytes(dir / "readonly.txt"), "keep\n");
}

TEST(SendToFile, WriteErrorOnAFullDevice) {
  OutputReader h(Sample());
  h.Keys("w/dev/full\ry\x1b");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(h.RowAtWait(-2).substr(0, 41), " File already exists, Overwrite? (Y/N) Y ");
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 33), Message("File write error"));
  EXPECT_EQ(h.Row(25), h.statusLine);
  struct stat st;
  EXPECT_EQ(stat("/dev/full", &st), 0) << "a device is never deleted";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Files of this process may grow to limit bytes; a write past it fails.
struct FileSizeLimit {
  rlimit saved{};
  void (*savedHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved);
    savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit smaller = saved;
    smaller.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &smaller);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
  }
};

TEST(SendToFile, FailedOverwriteKeepsTheOldFile) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  WriteFileBytes(name, "old text\n");
  OutputReader h(MakeManuscript(NumberedLines(3000)));
  h.Keys("w" + name + "\ry\x1b");
  {
    FileSizeLimit limit(8192);
    SendToFile(h.viewer, h.save);
  }
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 33), Message("File write error"));
  EXPECT_EQ(FileBytes(name), "old text\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"}) << "the unfinished file is gone";
}

// How an overwrite ends: a write fails (past the file size limit), Esc
// while the lines are written, or the whole text written.
enum class Ending { Failure, Esc, Done };

// An overwrite never loses the old file. A name too long for a temporary
// name made from it (reached through a link: the field takes 37
// characters) still gets its replacement beside it; in a folder that
// takes no new file the old file is written in place, its old content kept
// (in memory, or in the temporary folder when large) and put back on a
// failure or Esc. A typed link stays a link, and nothing is left beside.
TEST(SendToFile, OverwriteNeverLosesTheOldFile) {
  struct Case {
    const char* what;
    bool closed;        // the folder takes no new file (as a user other than root)
    size_t nameLength;  // of the old file's name
    bool viaLink;       // the name typed is a link to the old file
    size_t oldSize;
    Ending ending;
  };
  const Case cases[] = {
      {"a long name through a link, a write fails", false, 248, true, 9, Ending::Failure},
      {"a long name through a link, Esc", false, 255, true, 9, Ending::Esc},
      {"a long name through a link, written", false, 255, true, 9, Ending::Done},
      {"a closed folder, a write fails", true, 7, false, 9, Ending::Failure},
      {"a closed folder, Esc", true, 7, false, 9, Ending::Esc},
      {"a closed folder through a link, a write fails", true, 7, true, 9, Ending::Failure},
      {"a closed folder through a link, Esc", true, 7, true, 9, Ending::Esc},
      {"a closed folder, written over a longer file", true, 7, false, 40000, Ending::Done},
      {"a closed folder, a large old file, Esc", true, 7, false, 1536 * 1024, Ending::Esc},
      {"a closed folder, a large old file, written", true, 7, false, 1536 * 1024, Ending::Done},
  };
  std::string whole = "\n\n";
  for (const std::string& line : NumberedLines(2000)) whole += line + "\n";
  for (const Case& c : cases) {
    TempDir dir;
    chmod(dir.path.c_str(), 0755);  // nobody may come in
    mkdir((dir / "in").c_str(), 0755);
    const std::string name = dir / "in/" + std::string(c.nameLength - 4, 'n') + ".txt";
    std::string old(c.oldSize, 'o');
    old.back() = '\n';
    WriteFileBytes(name, old);
    chmod(name.c_str(), 0666);
    if (c.viaLink) {
      ASSERT_EQ(symlink(name.c_str(), (dir / "link.txt").c_str()), 0);
    }
    if (c.closed) chmod((dir / "in").c_str(), 0555);
    const std::string typed = c.viaLink ? dir / "link.txt" : name;
    const auto save = [&] {
      OutputReader h(MakeManuscript(NumberedLines(2000)));
      if (c.ending == Ending::Esc) h.PressAtPoll(1500, Key{kEsc, false});
      h.Keys("w" + typed + "\ry\x1b");
      if (c.ending == Ending::Failure) {
        FileSizeLimit limit(8192);
        SendToFile(h.viewer, h.save);
      } else {
        SendToFile(h.viewer, h.save);
      }
      return h.RowAtWait(-1) + (h.Row(25) == h.statusLine ? "" : " (no status line)");
    };
    // The last key wait: the message, Esc read in the middle of the save, or
    // the question when the save went through.
    const std::string last = c.closed ? AsUnprivileged(save) : save();
    const std::string expected = c.ending == Ending::Failure ? Message("File write error")
                                 : c.ending == Ending::Esc   ? " . . . sending text to "
                                                             : " File already exists, Overwrite? (Y/N) Y ";
    EXPECT_EQ(last.substr(0, expected.size()), expected) << c.what;
    EXPECT_EQ(last.find("(no status line)"), std::string::npos) << c.what;
    const std::optional<std::string> bytes = FileBytes(name);
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_TRUE(*bytes == (c.ending == Ending::Done ? whole : old))
        << c.what << ": " << bytes->size() << " bytes";
    EXPECT_EQ(std::filesystem::is_symlink(dir / "link.txt"), c.viaLink) << c.what;
    EXPECT_EQ(dir.Names().size(), c.viaLink ? 2u : 1u) << c.what;
    const auto inside = std::filesystem::directory_iterator(dir / "in");
    EXPECT_EQ(std::distance(begin(inside), end(inside)), 1) << c.what << ": nothing beside";
  }
}

TEST(SendToFile, FailedNewFileKeepsWhatWasWritten) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  OutputReader h(MakeManuscript(NumberedLines(3000)));
  h.Keys("w" + name + "\r\x1b");
  {
    FileSizeLimit limit(8192);
    SendToFile(h.viewer, h.save);
  }
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 33), Message("File write error"));
  EXPECT_LT(h.snooper.polls, 3000) << "the save stopped at the failure";
  std::string whole = "\n\n";
  for (const std::string& line : NumberedLines(3000)) whole += line + "\n";
  const std::optional<std::string> bytes = FileBytes(name);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 8192u);
  EXPECT_EQ(*bytes, whole.substr(0, 8192));
}

TEST(SendToFile, EscWhileWritingDeletesTheFile) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  OutputReader h(MakeManuscript(NumberedLines(2000)));
  h.viewer.state.topLine = 50;
  DrawPage(h.viewer);
  ShowBars(h.viewer);
  h.statusLine = h.Row(25);
  ClearArea(h.screen, 1, 2, 80, 24, 7, 0);
  h.PressAtPoll(5, Key{kEsc, false});
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(h.snooper.polls, 5);
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 23), " . . . sending text to ") << "Esc, read mid-save";
  EXPECT_EQ(h.RowAtWait(-2).substr(0, 22), " Filename to send to: ") << "no message after it";
  EXPECT_EQ(h.Row(2).substr(0, 8), "line 50 ") << "the page is drawn again";
  EXPECT_EQ(h.Row(25), h.statusLine);
}

// Esc cancels a save that a pipe holds up (it takes nothing, its reader
// never reads): the keyboard is looked at while the write waits.
TEST(SendToFile, EscWhileAPipeHoldsTheSave) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reading = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reading, 0);
  fcntl(reading, F_SETPIPE_SZ, 4096);
  OutputReader h(MakeManuscript(NumberedLines(2000)));
  static int pipe;
  static timespec fullSince;
  pipe = reading;
  fullSince = {};
  // Esc once the pipe has been full for 300 ms: only a save that waits for
  // it, and looks at the keyboard meanwhile, reads that key.
  h.screen.device.keyWaiting = [](void*, const Screen&) {
    int queued = 0;
    ioctl(pipe, FIONREAD, &queued);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (queued < 4096) return false;
    if (fullSince.tv_sec == 0) fullSince = now;
    return (now.tv_sec - fullSince.tv_sec) * 1000 + (now.tv_nsec - fullSince.tv_nsec) / 1000000 > 300;
  };
  h.Keys("w" + fifo + "\ry\x1b");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(h.RowAtWait(-1).substr(0, 23), " . . . sending text to ") << "Esc, read mid-save";
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(h.headless.keys.empty()) << "nothing else read";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"fifo"});
  close(reading);
}

// Esc while writing a new file through a link deletes the file, not the link.
TEST(SendToFile, EscThroughALinkToANewFileKeepsTheLink) {
  TempDir dir;
  ASSERT_EQ(symlink("target.txt", (dir / "link.txt").c_str()), 0);
  OutputReader h(MakeManuscript(NumberedLines(2000)));
  h.PressAtPoll(1500, Key{kEsc, false});
  h.Keys("w" + dir / "link.txt" + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"link.txt"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
}

// Keys other than Esc typed while the text is written are kept, in order,
// for the key loop, and the save goes on to its end.
TEST(SendToFile, OtherKeysWhileWritingAreKept) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  OutputReader h(MakeManuscript(NumberedLines(200)));
  h.PressAtPoll(3, Key{'x', false});
  h.PressAtPoll(4, Key{kEsc, true});  // an extended 27 is no Esc
  h.Keys("w" + name + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(h.snooper.polls, 202) << "a look a line, and one more after each key read";
  std::string whole = "\n\n";
  for (const std::string& line : NumberedLines(200)) whole += line + "\n";
  EXPECT_EQ(FileBytes(name), whole);
  EXPECT_TRUE(h.headless.keys.empty());
  EXPECT_EQ(std::vector<Key>(h.screen.keysAhead.begin(), h.screen.keysAhead.end()),
            (std::vector<Key>{Key{'x', false}, Key{kEsc, true}}));
}

// A key typed while the text is written acts once the save is over, as a
// key typed ahead does: PgDn typed mid-save moves the page after it.
TEST(SendToFile, AKeyTypedDuringTheSaveActsAfterIt) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  OutputReader h(MakeManuscript(NumberedLines(200)));
  // PgDn is typed once the notice of the save is on the screen.
  static bool typed;
  static Headless* keys;
  typed = false;
  keys = &h.headless;
  h.screen.device.keyWaiting = [](void*, const Screen& screen) {
    if (typed || RowText(screen, screen.rows).substr(0, 23) != " . . . sending text to ") return false;
    typed = true;
    keys->keys.push_front(Ext(scan::kPgDn));
    return true;
  };
  h.Keys("tw" + name + "\rq");
  KeyLoop(h.viewer);
  EXPECT_TRUE(typed);
  std::string whole = "\n\n";
  for (const std::string& line : NumberedLines(200)) whole += line + "\n";
  EXPECT_EQ(FileBytes(name), whole);
  EXPECT_EQ(h.viewer.state.topLine, 23) << "PgDn acted after the save";
  EXPECT_TRUE(h.headless.keys.empty());
  EXPECT_TRUE(h.screen.keysAhead.empty()) << "the q ended the loop";
}

TEST(SendToFile, EscWhileOverwritingKeepsTheOldFile) {
  TempDir dir;
  const std::string name = dir / "out.txt";
  WriteFileBytes(name, "old text\n");
  OutputReader h(MakeManuscript(NumberedLines(2000)));
  h.PressAtPoll(5, Key{kEsc, false});
  h.Keys("w" + name + "\ry");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(FileBytes(name), "old text\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"});
}

// A signal or a lost terminal that ends the program in the middle of a save
// takes back what the save had half done, as Esc does: a new file goes, an
// overwritten one stays as it was and its replacement goes.
TEST(SendToFile, EndingMidSaveLeavesNoFileBehind) {
  for (const bool overwrite : {false, true}) {
    TempDir dir;
    const std::string name = dir / "out.txt";
    if (overwrite) WriteFileBytes(name, "old text\n");
    OutputReader h(MakeManuscript(NumberedLines(2000)));
    static const TempDir* folder;
    static const OutputReader* reader;
    static std::vector<std::string> namesAtTheEnd;
    static int polls;
    folder = &dir;
    reader = &h;
    namesAtTheEnd = {"not ended"};
    polls = 0;
    // What the terminal does on the way out, at the fifth poll of the save:
    // the take-backs of the program's command table.
    h.screen.device.keyWaiting = [](void*, const Screen&) {
      if (++polls == 5 && reader->save.writing != nullptr) {
        TakeBackCommands(reader->viewer);
        namesAtTheEnd = folder->Names();
      }
      return false;
    };
    h.Keys("w" + name + (overwrite ? "\ry" : "\r") + "\x1b");
    SendToFile(h.viewer, h.save);
    EXPECT_EQ(namesAtTheEnd, overwrite ? std::vector<std::string>{"out.txt"}
                                       : std::vector<std::string>{})
        << overwrite;
    if (overwrite) {
      EXPECT_EQ(FileBytes(name), "old text\n");
    }
    EXPECT_EQ(h.save.writing, nullptr) << "nothing half done after the save";
  }
}

TEST(SendToFile, EscAtTheQuestionsWritesNothing) {
  for (const char* keys : {"\x1b", "w\x1b"}) {
    TempDir dir;
    OutputReader h(Sample());
    h.save.outputFileName = dir / "out.txt";
    h.Keys(keys);
    SendToFile(h.viewer, h.save);
    EXPECT_TRUE(dir.Names().empty()) << keys;
    EXPECT_EQ(h.save.outputFileName, dir / "out.txt") << keys;
    EXPECT_EQ(h.Row(25), h.statusLine) << keys;
  }
}

TEST(SendToFile, NameWithAnAccent) {
  TempDir dir;
  OutputReader h(Sample());
  const std::string typed = dir / "caf\x82.txt";  // as the input field holds it
  h.Keys("w" + typed + "\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"caf\u00e9.txt"});
  EXPECT_EQ(FileBytes(dir / "caf\u00e9.txt"), kSampleWhole);
  EXPECT_NE(h.snooper.bottomRows[0].find("CAF\x82.TXT "), std::string::npos)
      << "the notice shows the name as the screen shows it";

  const std::string missing = dir / "n\x82/out.txt";
  h.Keys("w" + missing + "\r\x1b");
  SendToFile(h.viewer, h.save);
  const std::string message = Message("Cannot create " + missing);
  EXPECT_EQ(h.RowAtWait(-1).substr(0, message.size()), message) << "the name as typed";
}

TEST(SendToFile, TypedTildeMeansTheHomeFolder) {
  TempDir home;
  const char* savedHome = std::getenv("HOME");
  const std::string restore = savedHome ? savedHome : "";
  setenv("HOME", home.path.c_str(), 1);
  OutputReader h(Sample());
  h.Keys("w~/notes.txt\r");
  SendToFile(h.viewer, h.save);
  EXPECT_EQ(FileBytes(home / "notes.txt"), kSampleWhole) << "the field takes '~' in a file name";
  EXPECT_EQ(h.save.outputFileName, "~/notes.txt") << "offered next time as typed";
  if (savedHome) {
    setenv("HOME", restore.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST(OutputPath, TheTypedName) {
  const char* savedHome = std::getenv("HOME");
  const std::string restore = savedHome ? savedHome : "";
  setenv("HOME", "/home/ann", 1);
  struct Case {
    const char* typed;
    const char* path;
  };
  const Case cases[] = {
      {"~/notes.txt", "/home/ann/notes.txt"},
      {"~notes.txt", "~notes.txt"},
      {"~", "~"},
      {"a/~/b", "a/~/b"},
      {"$HOME/x", "$HOME/x"},
      {"*.txt", "*.txt"},
      {"caf\x82 \x81" "ber", "caf\u00e9 \u00fcber"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputPath(c.typed), c.path) << c.typed;
  unsetenv("HOME");
  EXPECT_EQ(OutputPath("~/notes.txt"), "~/notes.txt") << "no home: nothing to expand";
  if (savedHome) {
    setenv("HOME", restore.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace
}  // namespace quire
