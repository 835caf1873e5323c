// The state file: its text read and written, the bound of 500 places, the
// key, and keeping places in a scratch folder: damaged, empty, foreign and
// huge files, a folder that cannot be made, a lock held by another reader
// and several readers ending at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/places.h"
#include "support/files.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

// Both keys have the form the parser accepts, 32 lowercase hexadecimal digits; a capital or a
// 31-character key is refused in the cases below.
const std::string kKeyA(32, 'a');
const std::string kKeyB(32, 'b');

// The column offset is derived from the line so that it differs between places: 1234 gives 2, 300
// gives 6. Comparing whole places then catches a field that was lost on the way.
KeptPlace Place(uint32_t top, std::string search = "", int scheme = -1, bool menu = false) {
  KeptPlace p;
  p.topLine = top;
  p.columnOffset = top % 7;
  p.scheme = scheme;
  p.onMenu = menu;
  p.currentSection = 2;
  p.searchText = std::move(search);
  return p;
}

// A scratch folder, removed at the end.
struct Scratch {
  fs::path path;
  Scratch() {
    char name[] = "/tmp/quire-places-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so the name has to be a writable array
    // and not a pointer to a literal.
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~Scratch() {
    // The overload with an error code does not report a failed removal by throwing, which from a
    // destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // The folders state/quire are only named here, not made. KeepPlace has to make them, and tests
  // that write the file themselves make them first.
  PlaceBook Book(const std::string& key = kKeyA) const {
    return PlaceBook{(path / "state" / "quire" / "places").string(), key};
  }
};

TEST(Places, TextReadsBackWhatWasWritten) {
  // The second search text holds a line feed, a carriage return and a space. Written raw, these
  // would break a format of one line per place with fields parted by spaces.
  const std::vector<PlaceEntry> entries = {
      {kKeyA, Place(1234, "two words", 7, true)},
      {kKeyB, Place(1, "\x80\xff\x01\n\r end", -1, false)},  // any byte survives the hex
  };
  std::vector<PlaceEntry> read;
  ASSERT_TRUE(ParsePlaces(FormatPlaces(entries), read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].key, kKeyA);
  EXPECT_EQ(read[0].place, entries[0].place);
  EXPECT_EQ(read[1].place, entries[1].place);
}

TEST(Places, DamagedLinesAreSkipped) {
  const std::string good = kKeyA + " 10 0 - 0 1 -\n";
  struct Case {
    const char* what;
    std::string text;
    bool isStateFile;
    size_t entries;
  };
  // The result tells whether the text is a state file at all, the count how many of its lines were
  // sound. An empty text passes as a state file with no places, while a wrong first line refuses
  // everything after it. The number 1234567890 would fit 32 bits, so it is its ten digits that are
  // refused. The binary text is given its length because a plain literal would end at the first
  // zero byte.
  const Case cases[] = {
      {"an empty file", "", true, 0},
      {"only the mark", "quire places 1\n", true, 0},
      {"a sound line", "quire places 1\n" + good, true, 1},
      {"another program's file", "[places]\n" + good, false, 0},
      {"another version", "quire places 2\n" + good, false, 0},
      {"binary bytes", std::string("\x7f" "ELF\0\0\n", 7) + good, false, 0},
      {"a key too short", "quire places 1\n" + std::string(31, 'a') + " 10 0 - 0 1 -\n" + good, true, 1},
      {"a capital in the key", "quire places 1\nA" + std::string(31, 'a') + " 10 0 - 0 1 -\n", true, 0},
      {"a field missing", "quire places 1\n" + kKeyB + " 10 0 - 0 1\n" + good, true, 1},
      {"a field too many", "quire places 1\n" + kKeyB + " 10 0 - 0 1 - x\n" + good, true, 1},
      {"a negative line", "quire places 1\n" + kKeyB + " -10 0 - 0 1 -\n" + good, true, 1},
      {"a number too long", "quire places 1\n" + kKeyB + " 1234567890 0 - 0 1 -\n", true, 0},
      {"a menu flag of 2", "quire places 1\n" + kKeyB + " 10 0 - 2 1 -\n", true, 0},
      {"odd hexadecimal", "quire places 1\n" + kKeyB + " 10 0 - 0 1 abc\n", true, 0},
      {"a search text of 256 bytes", "quire places 1\n" + kKeyB + " 10 0 - 0 1 " + std::string(512, 'a') + "\n", true, 0},
      {"two spaces", "quire places 1\n" + kKeyB + " 10  0 - 0 1 -\n", true, 0},
      {"a last line cut short", "quire places 1\n" + good + kKeyB + " 10 0 -", true, 1},
      {"a line end of CR LF", "quire places 1\n" + kKeyB + " 10 0 - 0 1 -\r\n", true, 0},
  };
  for (const Case& c : cases) {
    std::vector<PlaceEntry> entries;
    EXPECT_EQ(ParsePlaces(c.text, entries), c.isStateFile) << c.what;
    EXPECT_EQ(entries.size(), c.entries) << c.what;
  }
}

// Three lines give two entries: the later line of the first key replaces the earlier one and takes
// its own position, so the order runs from the oldest use to the newest.
TEST(Places, TheLatestPlaceOfAKeyCounts) {
  const std::string text = "quire places 1\n" + kKeyA + " 10 0 - 0 1 -\n" + kKeyB + " 20 0 - 0 1 -\n" +
                           kKeyA + " 30 0 - 0 1 -\n";
  std::vector<PlaceEntry> entries;
  ASSERT_TRUE(ParsePlaces(text, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, kKeyB);
  EXPECT_EQ(entries[1].key, kKeyA);
  EXPECT_EQ(entries[1].place.topLine, 30u);
}

TEST(Places, AtMost500AndTheOldestGoesFirst) {
  std::vector<PlaceEntry> entries;
  for (int i = 0; i < 501; ++i) {
    char key[33];
    std::snprintf(key, sizeof key, "%032x", i);
    MergePlace(entries, key, Place(static_cast<uint32_t>(i + 1)));
  }
  std::vector<PlaceEntry> read;
  ASSERT_TRUE(ParsePlaces(FormatPlaces(entries), read));
  ASSERT_EQ(read.size(), kMaxKeptPlaces);
  EXPECT_EQ(read.front().place.topLine, 2u) << "the place kept first is forgotten";
  EXPECT_EQ(read.back().place.topLine, 501u);
  // Using an old place again makes it the newest.
  MergePlace(read, read.front().key, Place(7));
  EXPECT_EQ(read.back().place.topLine, 7u);
  EXPECT_EQ(read.front().place.topLine, 3u);
}

TEST(Places, KeyTellsManuscriptsAndPathsApart) {
  const std::vector<uint8_t> image = {1, 2, 3, 4};
  std::vector<uint8_t> changed = image;
  changed[3] = 5;
  const std::string key = PlaceKey(image, "");
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key, PlaceKey(image, "")) << "the same manuscript, wherever its reader lies";
  EXPECT_NE(key, PlaceKey(changed, "")) << "any change is another manuscript";
  EXPECT_NE(PlaceKey(image, "/a/notes.txt"), PlaceKey(image, "/b/notes.txt"));
  EXPECT_NE(PlaceKey(image, "/a/notes.txt"), key);
  // A path's bytes cannot run on into the image's.
  const std::vector<uint8_t> shifted = {'t', 1, 2, 3, 4};
  // Path and image joined give the same bytes on both sides, "/a/t" followed by 1, 2, 3, 4. The
  // keys differ only if the hash also takes in where the path ends.
  EXPECT_NE(PlaceKey(image, "/a/t"), PlaceKey(shifted, "/a/"));
}

// A mapped image is hashed a part at a time: the key is the one of its
// bytes whole, the one that earlier runs kept their places by.
TEST(Places, KeyOfPartsIsTheKeptKey) {
  std::vector<uint8_t> image(100000);
  // Multiplying by 7 alone would repeat every 256 bytes; the slowly growing second term shifts the
  // pattern, so parts that are swapped or dropped change the bytes hashed.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 300);
  // Hands the image to the visitor in order, as parts of 1, 65535 and 34464 bytes, which add up to
  // the 100000. The uneven first part puts what follows out of step with any block size.
  const auto inParts = [&](const auto& visit) {
    const std::span<const uint8_t> bytes(image);
    visit(bytes.first(1)), visit(bytes.subspan(1, 65535)), visit(bytes.subspan(65536));
  };
  for (const char* path : {"", "/a/notes.txt"}) {
    EXPECT_EQ(PlaceKey(inParts, path), PlaceKey(image, path)) << path;
  }
  // Pins the hash itself, which comparing two fresh keys cannot do. Places are looked up by key,
  // so a different result here would leave those already kept out of reach.
  EXPECT_EQ(PlaceKey(std::vector<uint8_t>{1, 2, 3, 4}, ""), "49a04899597a3567537653a0d9955b86")
      << "the key that runs before this change kept";
}

TEST(Places, KeptAndGivenBack) {
  Scratch scratch;
  KeptPlace place;
  EXPECT_FALSE(ReadKeptPlace(scratch.Book(), place)) << "no file yet";
  ASSERT_TRUE(KeepPlace(scratch.Book(), Place(300, "found")));
  ASSERT_TRUE(KeepPlace(scratch.Book(kKeyB), Place(40)));
  ASSERT_TRUE(ReadKeptPlace(scratch.Book(), place));
  EXPECT_EQ(place, Place(300, "found"));
  // Keeping a second time under the same key replaces the place, and the other key's entry must
  // come through that rewrite unchanged.
  ASSERT_TRUE(KeepPlace(scratch.Book(), Place(301)));
  ASSERT_TRUE(ReadKeptPlace(scratch.Book(), place));
  EXPECT_EQ(place.topLine, 301u);
  ASSERT_TRUE(ReadKeptPlace(scratch.Book(kKeyB), place));
  EXPECT_EQ(place.topLine, 40u);
  EXPECT_EQ((fs::status(scratch.Book().file).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write)
      << "the places are the reader's own";
  EXPECT_FALSE(KeepPlace(PlaceBook{}, Place(1))) << "an empty book keeps nothing";
}

// What a file that was there gives and what keeping a place leaves of it.
TEST(Places, FilesThatAreNotSound) {
  struct Case {
    const char* what;
    std::string text;
    bool replaced;  // keeping a place writes a sound file in its stead
  };
  std::string huge = "quire places 1\n";
  while (huge.size() < 2 * kMaxStateFileBytes) huge += kKeyB + " 10 0 - 0 1 -\n";
  // This is the only line for the first key, so the read before anything is kept must find
  // nothing.
  huge += kKeyA + " 99 0 - 0 1 -\n";  // past what is read
  const Case cases[] = {
      {"empty", "", true},
      {"damaged", std::string("\0\1\2garbage\n\xff\xfe", 14), true},
      {"cut short", "quire pla", true},
      {"huge", huge, true},
      {"huge garbage", std::string(3 * kMaxStateFileBytes, 'x'), true},
      {"another version", "quire places 2\n" + kKeyA + " 99 0 - 0 1 -\n", false},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    const PlaceBook book = scratch.Book();
    fs::create_directories(fs::path(book.file).parent_path());
    WriteText(book.file, c.text);
    KeptPlace place;
    EXPECT_FALSE(ReadKeptPlace(book, place)) << c.what;
    EXPECT_EQ(KeepPlace(book, Place(5)), c.replaced) << c.what;
    EXPECT_EQ(ReadKeptPlace(book, place), c.replaced) << c.what;
    if (c.replaced) {
      EXPECT_EQ(place.topLine, 5u) << c.what;
      // Allows 100 bytes for each of 500 places and for the first line. A huge file must shrink to
      // this bound when it is replaced, not be carried over.
      EXPECT_LE(ReadText(book.file).size(), 100u * 501) << c.what;
    } else {
      // A file of another version is neither read nor overwritten, so its places remain for the
      // program that wrote it.
      EXPECT_EQ(ReadText(book.file), c.text) << c.what << ": left as it was";
    }
  }
}

TEST(Places, AStateFileThatIsAPipeHoldsNothingUp) {
  Scratch scratch;
  const PlaceBook book = scratch.Book();
  fs::create_directories(fs::path(book.file).parent_path());
  // Opening a pipe for reading normally waits until some writer opens it. Code that did so would
  // hang here instead of failing.
  ASSERT_EQ(mkfifo(book.file.c_str(), 0600), 0);
  KeptPlace place;
  EXPECT_FALSE(ReadKeptPlace(book, place));
  EXPECT_FALSE(KeepPlace(book, Place(5)));
}

TEST(Places, AFolderThatCannotBeMadeKeepsNothing) {
  Scratch scratch;
  WriteText(scratch.path / "state", "a file where the folder should be");
  EXPECT_FALSE(KeepPlace(scratch.Book(), Place(5)));
  KeptPlace place;
  EXPECT_FALSE(ReadKeptPlace(scratch.Book(), place));
}

TEST(Places, ALockHeldLongerThanTheWaitKeepsNothing) {
  Scratch scratch;
  const PlaceBook book = scratch.Book();
  ASSERT_TRUE(KeepPlace(book, Place(5)));
  const int lock = open((book.file + ".lock").c_str(), O_RDWR);
  ASSERT_GE(lock, 0);
  // A flock lock belongs to the open file, not to the process, so this one shuts out KeepPlace
  // even though both run in the same process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(KeepPlace(book, Place(6)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "a guard against a hang";
  close(lock);
  KeptPlace place;
  ASSERT_TRUE(ReadKeptPlace(book, place));
  EXPECT_EQ(place.topLine, 5u);
}

// Readers that end at once, each keeping its own manuscript's place: none is lost.
TEST(Places, ReadersEndingAtOnceLoseNoPlace) {
  Scratch scratch;
  constexpr int kReaders = 12;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> readers;
  for (int i = 0; i < kReaders; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // A read on the pipe ends only when every copy of the write end is closed. A child that kept
      // its own copy would wait for itself forever.
      close(go[1]);
      char byte;
      (void)!read(go[0], &byte, 1);  // all start together when the pipe closes
      char key[33];
      std::snprintf(key, sizeof key, "%032x", i);
      // Leaves without running destructors; otherwise the first child to finish would remove the
      // scratch folder that all of them share. The exit status carries the result to the parent.
      _exit(KeepPlace(scratch.Book(key), Place(static_cast<uint32_t>(100 + i))) ? 0 : 1);
    }
    readers.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  // All children must have ended before the file is checked, or a place still being written would
  // count as lost.
  for (const pid_t pid : readers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kReaders; ++i) {
    char key[33];
    std::snprintf(key, sizeof key, "%032x", i);
    KeptPlace place;
    ASSERT_TRUE(ReadKeptPlace(scratch.Book(key), place)) << "reader " << i;
    EXPECT_EQ(place.topLine, static_cast<uint32_t>(100 + i));
  }
  // Only the state file and its lock may remain, so any temporary file used while writing has to
  // be gone by now.
  for (const auto& entry : fs::directory_iterator(scratch.path / "state" / "quire")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "places" || name == "places.lock") << name << " left behind";
  }
}

TEST(Places, TheStateFileFollowsTheSettings) {
  struct Case {
    const char* what;
    const char* stateHome;  // nullptr: unset
    const char* home;
    std::string path;
  };
  const Case cases[] = {
      {"the state home", "/s", "/h", "/s/quire/places"},
      {"no state home", nullptr, "/h", "/h/.local/state/quire/places"},
      {"a state home that is not absolute", "rel", "/h", "/h/.local/state/quire/places"},
      {"an empty state home", "", "/h", "/h/.local/state/quire/places"},
      {"no home either", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // Each case sets or unsets both variables, so nothing carries over from the case before. The
    // changes do outlast the test, because the environment belongs to the process.
    c.stateHome ? setenv("XDG_STATE_HOME", c.stateHome, 1) : unsetenv("XDG_STATE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(StateFilePath(), c.path) << c.what;
  }
}

TEST(Places, WhatKeepsNoPlace) {
  const std::vector<uint8_t> image = {1, 2, 3};
  // The cases that expect an open book need a state folder, and the test before this one ends with
  // both variables unset.
  setenv("XDG_STATE_HOME", "/s", 1);
  struct Case {
    const char* what;
    // Being set is what counts, not the value: an empty string turns the history off just as "1"
    // does.
    const char* noHistory;  // nullptr: unset
    const char* source;
    bool historyOff;
    bool open;
  };
  const Case cases[] = {
      {"a manuscript", nullptr, nullptr, false, true},
      {"a text opened by its name", nullptr, "/t/notes.txt", false, true},
      {"QUIRE_NO_HISTORY", "1", nullptr, false, false},
      {"QUIRE_NO_HISTORY set empty", "", nullptr, false, false},
      {"@history off", nullptr, nullptr, true, false},
      {"standard input", nullptr, "-", false, false},
  };
  for (const Case& c : cases) {
    c.noHistory ? setenv("QUIRE_NO_HISTORY", c.noHistory, 1) : unsetenv("QUIRE_NO_HISTORY");
    c.source ? setenv("QUIRE_VIEW_SOURCE", c.source, 1) : unsetenv("QUIRE_VIEW_SOURCE");
    // Taking the source also removes the variable, so it can be had only once and the result has
    // to be passed on to OpenPlaceBook.
    const ViewedSource source = TakeViewedSource();
    EXPECT_EQ(std::getenv("QUIRE_VIEW_SOURCE"), nullptr) << c.what << ": no program started later sees it";
    const PlaceBook book = OpenPlaceBook(image, source, c.historyOff);
    EXPECT_EQ(book.Open(), c.open) << c.what;
    // For a text opened by name the path is part of the key, so equal texts at two paths keep
    // separate places.
    if (c.source != nullptr && c.open) {
      EXPECT_EQ(book.key, PlaceKey(image, c.source)) << c.what;
    }
  }
  unsetenv("QUIRE_NO_HISTORY");
}

}  // namespace
}  // namespace quire
