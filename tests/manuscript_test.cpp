// The manuscript layout, the loader's checks, the reading rule and the
// appended-image trailer.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>

#include "manuscript/appended.h"
#include "manuscript/manuscript.h"
#include "support/fixture.h"

namespace quire {
namespace {

// Exercises the manuscript format from its bytes upwards: where header fields land, what the
// loader refuses, how a stored line is opened, and how an image appended to a program is found
// again. Most tests build a good manuscript with MakeManuscript, turn it into bytes and damage a
// single spot, so that a refusal can be traced to that spot. The trailer tests do the same with a
// small made-up file, and the end record tests with a copy of the running test program in memory.
std::string Text(const StoredLine& line) {
  return std::string(reinterpret_cast<const char*>(line.bytes), line.length);
}

// Turns the header and the word table back into bytes first, so a field broken in the struct
// reaches the loader as it would from a stored manuscript.
bool Load(const Manuscript& m, Manuscript& out, std::string& error) {
  const std::vector<uint8_t> header = WriteHeader(m.header);
  const std::vector<uint8_t> words = WriteWordTable(m.words);
  return LoadManuscript(header, m.text, words, out, error);
}

TEST(Header, FieldsLandAtTheirOffsets) {
  FixtureOptions o;
  o.title = "Title";
  o.leftMargin = 4;
  o.schemeNumber = 12;
  o.sections = {{"One", 1}, {"Two", 2}};
  o.infoLines = {"info"};
  o.outputOptions = 2;
  const Manuscript m = MakeManuscript({"a", "bc"}, o);
  const std::vector<uint8_t> b = WriteHeader(m.header);
  ASSERT_EQ(b.size(), kHeaderSize);
  EXPECT_EQ(b[1], 4);
  EXPECT_EQ(b[2], 12);
  // Strings are stored as a length byte followed by their characters: 5 for "Title" here, then 'T'
  // in the next byte.
  EXPECT_EQ(b[3], 5);
  EXPECT_EQ(b[4], 'T');
  EXPECT_EQ(b[159], 2);
  // Section names stand 41 bytes apart, so this is the length byte of the second one, "Two".
  EXPECT_EQ(b[160 + 41], 3);
  EXPECT_EQ(b[160 + 41 + 1], 'T');
  EXPECT_EQ(b[2470], 2);
  // Each index entry takes two bytes, low byte first. Room for 16800 lines is 33600 bytes, which
  // puts the next field at 2472 + 33600 = 36072.
  EXPECT_EQ(b[2472 + 2], 2);  // line 2 begins after "a" and its CR
  EXPECT_EQ(b[36072], 2);
  EXPECT_EQ(b[36073 + 2], 2);
  EXPECT_EQ(b[36354], 1);
  EXPECT_EQ(b[36355 + 1], 'i');
  EXPECT_EQ(b[36945], 2);
  EXPECT_EQ(b[0], kFillerByte);        // reserved
  EXPECT_EQ(b[3 + 1 + 5], kFillerByte);  // tail of the title
}

TEST(Header, ReadGivesBackWhatWriteStored) {
  FixtureOptions o;
  o.sections = {{"Alpha", 1}, {"Beta", 3}};
  o.infoLines = {"x", "y"};
  o.compressed = true;
  const Manuscript m = MakeManuscript({"a", "b", "c"}, o);
  const std::vector<uint8_t> b = WriteHeader(m.header);
  const ManuscriptHeader h = ReadHeader(std::span<const uint8_t, kHeaderSize>(b.data(), kHeaderSize));
  // Comparing the written bytes instead of single fields covers the whole block, filler included.
  EXPECT_EQ(WriteHeader(h), b);
}

// Each broken piece must be refused before anything is drawn from it.
TEST(LoadManuscript, RefusesPiecesThatWouldBeReadOutside) {
  struct Case {
    const char* what;
    std::function<void(Manuscript&)> breakIt;
    const char* message;
  };
  const Case cases[] = {
      {"no lines", [](Manuscript& m) { m.header.lineCount = 0; }, "0 lines"},
      {"too many lines", [](Manuscript& m) { m.header.lineCount = 16801; }, "16801 lines"},
      {"index past the text", [](Manuscript& m) { m.header.LineIndex[1] = 500; }, "line 2 begins at byte 500"},
      {"index at the end", [](Manuscript& m) { m.header.LineIndex[2] = static_cast<uint16_t>(m.text.size()); }, "line 3 begins"},
      {"no CR after the last line", [](Manuscript& m) { m.text.back() = 'x'; }, "line 3 has no end"},
      {"margin over 80", [](Manuscript& m) { m.header.leftMargin = 81; }, "left margin 81"},
      {"too many sections", [](Manuscript& m) { m.header.sectionCount = 57; }, "57 sections"},
      {"fewer starts than sections", [](Manuscript& m) { m.header.sectionStartCount = 1; }, "only 1 section starts"},
      {"start beyond the last line", [](Manuscript& m) { m.header.sectionStarts[1] = 4; }, "section 2 starts at line 4"},
      {"starts not increasing", [](Manuscript& m) { m.header.sectionStarts[1] = 1; }, "not after section 1"},
      {"too many info lines", [](Manuscript& m) { m.header.infoLineCount = 11; }, "11 information lines"},
      {"too many menu header lines", [](Manuscript& m) { m.header.menuHeaderCount = 4; }, "4 menu header lines"},
  };
  FixtureOptions o;
  o.sections = {{"One", 1}, {"Two", 2}};
  for (const Case& c : cases) {
    // Each case starts from a fresh manuscript, as breakIt changes it in place and a second fault
    // could hide the one being tested.
    Manuscript m = MakeManuscript({"first", "second", "third"}, o);
    c.breakIt(m);
    Manuscript out;
    std::string error;
    EXPECT_FALSE(Load(m, out, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST(LoadManuscript, RefusesOverlongFieldsInTheBlock) {
  const Manuscript m = MakeManuscript({"x"});
  std::vector<uint8_t> header = WriteHeader(m.header);
  const std::vector<uint8_t> words = WriteWordTable(m.words);
  Manuscript out;
  std::string error;
  // Byte 3 is the title's length byte. It is set in the finished block, since the length stored
  // there is what the loader has to check.
  header[3] = 31;  // title length over its capacity
  EXPECT_FALSE(LoadManuscript(header, m.text, words, out, error));
  EXPECT_NE(error.find("title"), std::string::npos) << error;
}

TEST(LoadManuscript, RefusesWrongSizesAndBadWords) {
  FixtureOptions o;
  o.compressed = true;
  Manuscript m = MakeManuscript({"a\x80z"}, o);  // uses word 2
  Manuscript out;
  std::string error;
  const std::vector<uint8_t> header = WriteHeader(m.header);
  std::vector<uint8_t> words = WriteWordTable(m.words);
  EXPECT_FALSE(LoadManuscript(std::span(header).first(100), m.text, words, out, error));
  // One byte over the limit, and made of CRs so that the text still ends as a text must.
  std::vector<uint8_t> big(kMaxTextSize + 1, kCR);
  EXPECT_FALSE(LoadManuscript(header, big, words, out, error));
  EXPECT_NE(error.find("64513"), std::string::npos) << error;
  // A word takes six bytes, a length and up to five characters, so word 2 has its length at byte
  // 6. The text reaches it through the code 0x80, one after 0x7F for word 1.
  words[6] = 6;  // word 2 claims six characters
  EXPECT_FALSE(LoadManuscript(header, m.text, words, out, error));
  EXPECT_NE(error.find("uses word 2"), std::string::npos) << error;
  // A word that the text uses may not be empty either.
  words[6] = 0;
  EXPECT_FALSE(LoadManuscript(header, m.text, words, out, error));
  // Putting back an allowed length makes the same pieces load, which shows that the two refusals
  // before came from this byte alone.
  words[6] = 5;
  EXPECT_TRUE(LoadManuscript(header, m.text, words, out, error)) << error;
}

TEST(LoadManuscript, AcceptsNoSectionsAndGapsBetweenLines) {
  Manuscript m = MakeManuscript({"one", "two"});
  m.text.insert(m.text.end(), {' ', ' ', 't', 'x', kCR});
  m.header.LineIndex[1] = static_cast<uint16_t>(m.text.size() - 2);  // line 2 after a gap
  Manuscript out;
  std::string error;
  ASSERT_TRUE(Load(m, out, error)) << error;
  EXPECT_EQ(Text(OpenLine(out, 2)), "x");
}

TEST(OpenLine, ReadingRule) {
  struct Case {
    const char* what;
    bool compressed;
    std::string stored;
    std::string text;
    bool literal;
  };
  const Case cases[] = {
      {"empty line", true, "", "", false},
      {"literal empty line", true, "\x01", "", true},
      {"mark is a character when not compressed", false, "\x01" "ab", "\x01" "ab", false},
      {"literal line drops its mark", true, "\x01\xC8x", "\xC8x", true},
      {"1 in the middle is a character", true, "a\x01", "a\x01", false},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.compressed = c.compressed;
    const Manuscript m = MakeManuscript({c.stored}, o);
    // The mark 0x01 counts only as the first byte of a line in a compressed manuscript; there it
    // sets literal and is left out of the text.
    const StoredLine line = OpenLine(m, 1);
    EXPECT_EQ(Text(line), c.text) << c.what;
    EXPECT_EQ(line.literal, c.literal) << c.what;
  }
  const Manuscript m = MakeManuscript({"only"});
  // A line number past the last line gives an empty line, not a failure.
  EXPECT_EQ(OpenLine(m, 2).length, 0u);
}

TEST(Trailer, FindsTheImageAndRefusesBrokenTrailers) {
  std::vector<uint8_t> file(100, 0x7F);  // the program
  const std::vector<uint8_t> image(40, 'm');
  file.insert(file.end(), image.begin(), image.end());
  // The trailer records where the image begins, which is the program's length of 100, and goes
  // behind the image: program, image, trailer.
  std::vector<uint8_t> trailer = MakeTrailer(100, image);
  ASSERT_EQ(trailer.size(), kTrailerSize);
  file.insert(file.end(), trailer.begin(), trailer.end());
  const auto found = FindTrailer(file);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->offset, 100u);
  EXPECT_EQ(found->length, 40u);
  AppendedImage place;
  std::string problem;
  // Takes only what follows the program, together with the program's length, whereas FindTrailer
  // is given the whole file.
  EXPECT_TRUE(CheckAppendedPart(std::span(file).subspan(100), 100, place, problem)) << problem;

  struct Case {
    const char* what;
    size_t at;        // from the end of the file
    uint8_t value;
    const char* problem;
  };
  // Positions count back from the end, so kTrailerSize is the trailer's first byte, kTrailerSize +
  // 7 lies within the image and 1 is the last byte of all. kTrailerSize - 24 is byte 24 of the
  // trailer, where the length of 40 becomes 41.
  const Case cases[] = {
      {"a byte of the image", kTrailerSize + 7, 'n', "do not match its checksum"},
      {"the length", kTrailerSize - 24, 41, "trailer is damaged"},
      {"the offset's top byte", kTrailerSize - 23, 0xFF, "trailer is damaged"},
      {"the mark", kTrailerSize, 'q', "does not end with the manuscript's trailer"},
      {"the trailer's checksum", 1, 0, "trailer is damaged"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = file;
    damaged[damaged.size() - c.at] = c.value;
    EXPECT_FALSE(FindTrailer(damaged)) << c.what;
    // Both ways in must refuse the same damage; only this one also says why.
    EXPECT_FALSE(CheckAppendedPart(std::span(damaged).subspan(100), 100, place, problem)) << c.what;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
  // The trailer says the image begins at 100, which does not agree with a program of 101 bytes.
  EXPECT_FALSE(CheckAppendedPart(std::span(file).subspan(101), 101, place, problem))
      << "a program of another length";
  EXPECT_FALSE(CheckAppendedPart(std::span(file).subspan(100, 79), 100, place, problem)) << "cut short";
  EXPECT_FALSE(CheckAppendedPart({}, 100, place, problem)) << "nothing appended";
  // Ten bytes are fewer than a trailer has, so there is no place to look for the mark.
  EXPECT_FALSE(FindTrailer(std::vector<uint8_t>(10, 0)));
}

// The length record is found by its mark, read and written in place.
TEST(ProgramEndRecord, FoundReadAndWritten) {
  std::vector<uint8_t> reader;
  ASSERT_TRUE(ReadWholeFile("/proc/self/exe", reader));
  const auto at = FindProgramEndRecord(reader);
  ASSERT_TRUE(at) << "this test program holds the record too";
  EXPECT_EQ(ReadProgramLength(reader, *at), 0u);
  EXPECT_EQ(OwnProgramLength(), 0u) << "a program that never had a manuscript appended";
  // The value needs more than 32 bits, so a length cut to four bytes would show. Only the copy in
  // memory is changed, not the program on disk.
  WriteProgramLength(reader, *at, 0x123456789Au);
  EXPECT_EQ(ReadProgramLength(reader, *at), 0x123456789Au);
  // Searches just the bytes before the record, where no second mark may turn up.
  EXPECT_EQ(FindProgramEndRecord(std::span(reader).first(*at)), std::nullopt) << "one record only";
  EXPECT_EQ(FindProgramEndRecord(std::vector<uint8_t>(100, 'Q')), std::nullopt);
}

// The record is found in its own section by the program's section
// headers; headers that do not hold together are passed over and the
// record is looked for through the whole program, with the same answer.
TEST(ProgramEndRecord, FoundInItsSectionOrByItsMark) {
  std::vector<uint8_t> program;
  ASSERT_TRUE(ReadWholeFile("/proc/self/exe", program));
  const std::span<const uint8_t> own = ElfSection(program, kProgramEndSection);
  ASSERT_EQ(own.size(), kProgramEndRecordSize) << "this test program has the section";
  const auto at = FindProgramEndRecord(program);
  ASSERT_TRUE(at);
  // The section is a view into program's own bytes, so the difference of the two pointers is its
  // offset in the file. It holds only while program is not resized.
  EXPECT_EQ(*at, static_cast<size_t>(own.data() - program.data()));
  EXPECT_TRUE(ElfSection(program, ".quire").empty()) << "a name's start is no name";
  EXPECT_TRUE(ElfSection(program, ".quire_end.").empty());
  // Each entry overwrites header bytes at the given offset, low byte first. The size 0x28 is 40,
  // that of a 32-bit section header, where a 64-bit one has 64.
  const struct {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } damages[] = {
      {"no ELF file", 0, {'x'}},
      {"a 32-bit one", EI_CLASS, {ELFCLASS32}},
      {"a big-endian one", EI_DATA, {ELFDATA2MSB}},
      {"section headers past the end", offsetof(Elf64_Ehdr, e_shoff), std::vector<uint8_t>(8, 0x7F)},
      {"more of them than the file holds", offsetof(Elf64_Ehdr, e_shnum), {0xFF, 0xFF}},
      {"a header of another size", offsetof(Elf64_Ehdr, e_shentsize), {0x28, 0}},
      {"no table of names", offsetof(Elf64_Ehdr, e_shstrndx), {0xFE, 0xFF}},
  };
  for (const auto& d : damages) {
    std::vector<uint8_t> damaged = program;
    std::copy(d.bytes.begin(), d.bytes.end(), damaged.begin() + static_cast<long>(d.at));
    EXPECT_TRUE(ElfSection(damaged, kProgramEndSection).empty()) << d.what;
    EXPECT_EQ(FindProgramEndRecord(damaged), at) << d.what;
  }
  // A 64-bit ELF header is 64 bytes long, so 40 bytes end before the fields that lead to the
  // sections.
  EXPECT_TRUE(ElfSection(std::span(program).first(40), kProgramEndSection).empty()) << "cut within the header";
}

// A directory or a missing file is "cannot be read", not a thrown error.
TEST(Trailer, ReadWholeFileRefusesWhatIsNoFile) {
  std::vector<uint8_t> bytes;
  // On Linux a directory can be opened for reading and fails only at the read, so a successful
  // open proves nothing.
  EXPECT_FALSE(ReadWholeFile(std::filesystem::temp_directory_path().string(), bytes));
  EXPECT_FALSE(ReadWholeFile("/nonexistent/quire-file", bytes));
  EXPECT_TRUE(ReadWholeFile("/proc/self/exe", bytes));
  EXPECT_GT(bytes.size(), kTrailerSize);
}

TEST(Image, JoinAndLoadRoundTrip) {
  FixtureOptions o;
  o.sections = {{"S", 1}};
  const Manuscript m = MakeManuscript({"hello", "world"}, o);
  const std::vector<uint8_t> image = JoinPieces(m);
  Manuscript out;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(image, out, error)) << error;
  // Joining the loaded pieces again compares header, text and words in one step.
  EXPECT_EQ(JoinPieces(out), image);
  // Cut right after the header, the image has neither text nor words left.
  EXPECT_FALSE(LoadManuscriptImage(std::span(image).first(kHeaderSize), out, error));
}

}  // namespace
}  // namespace quire
