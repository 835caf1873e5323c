// quire-bind: source to pieces and back, the limits and their messages, what
// the reader shows of a compressed text, and the command line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "bind.h"
#include "compress.h"
#include "manuscript/appended.h"
#include "manuscript/held_bytes.h"
#include "manuscript/line_decoder.h"
#include "manuscript/reader_mark.h"
#include "screen/charset.h"
#include "support/files.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "viewer/colours.h"
#include "viewer/page.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- fixtures

// Deterministic English-like prose, wrapped at 72 columns, with blank lines,
// indented lines and the odd long line.
std::string Prose(int lines, unsigned seed) {
  // A small stock of common words makes the same fragments come back again and again, which the
  // compression tests need: one of them asks for less than half the size.
  static const char* const kWords[] = {
      "the", "of", "and", "to", "a", "in", "that", "is", "was", "he", "for", "it", "with", "as", "his",
      "on", "be", "at", "by", "had", "not", "are", "but", "from", "or", "have", "an", "they", "which",
      "one", "you", "were", "her", "all", "she", "there", "would", "their", "we", "him", "been", "has",
      "when", "who", "will", "more", "no", "if", "out", "so", "said", "what", "up", "its", "about",
      "into", "than", "them", "can", "only", "other", "new", "some", "could", "time", "these", "two",
      "may", "then", "do", "first", "any", "my", "now", "such", "like", "our", "over", "man", "me",
      "even", "most", "made", "after", "also", "did", "many", "before", "must", "through", "back",
      "years", "where", "much", "your", "way", "well", "down", "should", "because", "each", "just",
      "those", "people", "program", "license", "software", "distribution", "conditions", "work"};
  // The standard fixes the numbers mt19937 gives for a seed, while the results of its
  // distributions may differ between libraries. Drawing with % therefore gives the same text
  // everywhere.
  std::mt19937 random(seed);
  std::string text, line;
  // n goes up where a line is put out, blank ones included, so the text has exactly the number of
  // lines asked for. Words still gathered in line when the count is reached are dropped.
  for (int n = 0; n < lines;) {
    const std::string word = kWords[random() % std::size(kWords)];
    // Drawn afresh for each word. With 70 characters in the line, a word of 5 makes 76 and breaks
    // it at 72; one time in 40 the limit is 150 and the word still goes on, so the line runs past
    // column 72.
    const size_t wrap = random() % 40 == 0 ? 150 : 72;
    if (line.size() + word.size() + 1 > wrap) {
      // The tab is put on after the width was measured, so an indented line reaches up to eight
      // columns further than the wrap.
      if (random() % 6 == 0) line = "\t" + line;
      text += line + "\n";
      ++n;
      // A blank line counts as a line as well; the test of n keeps it from going one past the
      // number asked for.
      if (random() % 9 == 0 && n < lines) text += "\n", ++n;
      line.clear();
    }
    line += line.empty() ? word : " " + word;
  }
  return text;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kPlain =
    "Just a plain text.\n"
    "No markup at all: {braces} and an @ sign, a ~tilde~? no: tildes are refused.\n";

const std::string kMarkup =
    "@title Markup fixture\n"
    "@margin 3\n"
    "@scheme 7\n"
    "@menu-colours 2\n"
    "@menu-header First header\n"
    "@menu-header   Second, indented\n"
    "@info Info one\n"
    "@info\n"
    "@info Info three \n"
    "@output file\n"
    "Before any section\n"
    "@section One\n"
    "{b}Bold{/b} and {i}italic{/i} and {u}underlined{/u}, {b}left on\n"
    "Escaped \\{b} and \\{/i}, a backslash {\\}{b}before bold{/b}, C:\\path\\ and \\\\{u}\n"
    "@@ starts with an at sign\n"
    "@@@ starts with two\n"
    "@section Two\n"
    "\ttab\tstops\there, a\tb\tc\n"
    "{u}{/u}{b}{/b}\n"
    "\n"
    "@section Three\n"
    "Last line\n";

// Accents and box lines have codes that a compressed line uses for words, so those lines must be
// stored literally, while the last line is plain repetition that does compress. Both ways of
// storing a line thus meet in one text. Tests look up lines by their index, so new ones belong at
// the end.
const std::string kLiteral =
    "\t┌──────────────────────────────────┐\n"
    "\t│ Box lines, accents: café, Zürich │\n"
    "\t└──────────────────────────────────┘\n"
    "Ça, naïve façade, Über, señor, smörgåsbord, Æsir, ½ and ¼, 20°C ± 2\n"
    "☺ begins this line, which a compressed text would take as a literal mark\n"
    "{b}☺{/b} after a style code it is an ordinary character\n"
    "This line runs well past the eightieth column before it gets to its accents: é à ü ö ä ß ñ ç ê\n"
    "═══════════════════════════════════════════════════════════════════════════════════════════════════\n"
    "The quick brown fox, the quick brown fox, the quick brown fox, the quick brown fox: the end.\n";

// Lines of many lengths with runs of blanks around columns 64 to 90.
std::string Blanks() {
  std::string text;
  // Each turn adds two lines. In the first a run of 17 blanks starts at column 55, then 56 and so
  // on to 90, enough for two codes of eight blanks and one blank over. In the second the word tail
  // starts between columns 60 and 94, so long runs cross column 80 from many starting places.
  for (int before = 55; before <= 90; before += 1) {
    text += std::string(static_cast<size_t>(before), 'x') + std::string(17, ' ') + "the end of the line\n";
    text += std::string(static_cast<size_t>(before % 9), ' ') + Repeat("ab  ", 12) + "      " +
            std::string(static_cast<size_t>(before - 50), ' ') + "tail\n";
  }
  return text;
}

// Every limit of the layout reached, none passed.
std::string AtEveryLimit() {
  std::string text = "@title " + std::string(30, 'T') + "\n@margin 80\n@scheme 18\n@menu-colours 3\n";
  for (int j = 0; j < 3; ++j) text += "@menu-header " + std::string(40, 'a' + j) + "\n";
  for (int i = 0; i < 10; ++i) text += "@info " + std::string(58, 'A' + i) + "\n";
  int lines = 0;
  // 56 sections of 290 lines make 16,240 lines, and the one long line after them 16,241. The loop
  // at the end adds 559 more to reach 16,800. With nearly all lines a single character, the text
  // stays well under the text block's limit, so it also binds uncompressed.
  for (int k = 1; k <= 56; ++k) {
    text += "@section " + std::string(39, 'S') + static_cast<char>('0' + k % 10) + "\n";
    for (int i = 0; i < 290; ++i, ++lines) text += static_cast<char>('a' + i % 26) + std::string("\n");
  }
  text += "{b}" + std::string(249, 'w') + "{/b}\n";  // 255 with its two style codes
  for (++lines; lines < kMaxLines; ++lines) text += "x\n";
  return text;
}

// 16,800 lines of prose that fit only compressed.
std::string LineLimitProse() {
  std::string text;
  // Prose supplies the words in running text, and reading them back one at a time puts each on a
  // line of its own. Every third line gets " and the" as well, so the text is long in lines and
  // still repetitive enough to compress.
  std::istringstream in(Prose(kMaxLines / 5, 11));
  std::string word;
  for (int n = 0; n < kMaxLines && in >> word; ++n) text += word + (n % 3 == 0 ? " and the\n" : "\n");
  return text;
}

// Exactly 64,512 bytes uncompressed: 1,008 lines of 63 characters and a CR.
std::string FullBlock() {
  std::string text;
  for (int i = 0; i < 1008; ++i) {
    // Padding brings each line to 63 characters whatever the width of its number: "row 1007 " is 9
    // characters and takes 54 letters. The block is exactly full, so one character more must be
    // refused; the text block case of the error table adds one.
    std::string line = "row " + std::to_string(i) + " ";
    text += line + std::string(63 - line.size(), static_cast<char>('a' + i % 26)) + "\n";
  }
  return text;
}

// compress says how the round trip binds the text. fitsUncompressed tells the tests that compare
// with an uncompressed binding whether there can be one.
struct Fixture {
  const char* name;
  std::string source;
  bool compress = true;
  bool fitsUncompressed = true;
};

std::vector<Fixture> Fixtures() {
  return {
      {"plain", "Just a plain text.\nNo markup at all: {braces}, an @ sign.\n\n\tindented\n"},
      {"markup", kMarkup},
      {"literal", kLiteral},
      {"literal uncompressed", kLiteral, false},
      {"blanks", Blanks()},
      {"blanks with margin", "@margin 9\n" + Blanks()},
      {"prose", Prose(400, 1)},
      {"prose with margin", "@margin 12\n" + Prose(300, 2)},
      {"empty", ""},
      {"only directives", "@title Nothing\n@info but info\n"},
      {"at every limit", AtEveryLimit()},
      {"line limit compressed", LineLimitProse(), true, false},
      {"full block uncompressed", FullBlock(), false},
  };
}

// ------------------------------------------------------------------ helpers

struct Pieces {
  // The members stand in the order in which LoadManuscript takes them. An image joins the same
  // pieces in another order: header, words, text.
  std::vector<uint8_t> header, text, words;
  bool operator==(const Pieces&) const = default;
};

// Writes the header and the word table out as bytes, so comparing two Pieces compares what would
// lie in the files and not the fields in memory.
Pieces PiecesOf(const Manuscript& m) { return {WriteHeader(m.header), m.text, WriteWordTable(m.words)}; }

// Prints warnings and errors alike. The file name is always "source", which is why the tests look
// for texts such as "source:2:1: warning: ".
std::string Errors(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += FormatDiagnostic("source", d) + "\n";
  return text;
}

// Binds source, which must bind, and loads the pieces back as the reader does.
Manuscript Bind(std::string_view source, bool compress = true) {
  Manuscript bound;
  std::vector<Diagnostic> diagnostics;
  // compress is set by position and has to stay the first member of BindOptions. The kind is left
  // to the binder. A failure is noted with EXPECT, because ASSERT cannot be used in a function
  // that returns a value, so the caller then goes on with what there is.
  EXPECT_TRUE(BindSource(source, "fixture", bound, diagnostics, BindOptions{compress})) << Errors(diagnostics);
  const Pieces p = PiecesOf(bound);
  Manuscript loaded;
  std::string error;
  // The manuscript handed back is the one loaded from the written pieces, so whatever the writing
  // or loading lost shows up in each test that uses Bind.
  EXPECT_TRUE(LoadManuscript(p.header, p.text, p.words, loaded, error)) << error;
  return loaded;
}

// ------------------------------------------------------------- round trips

TEST(Bind, RoundTripGivesTheSamePieces) {
  // Source becomes pieces, pieces become a dump, and the dump is bound again. The two sets of
  // pieces must agree byte for byte; the dump need not look like the source it came from.
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const Manuscript first = Bind(f.source, f.compress);
    std::vector<Diagnostic> warnings;
    const std::string dumped = DumpSource(first, warnings);
    // A warning from the dump means the markup could not express something, and then the second
    // binding could not be the same either.
    EXPECT_TRUE(warnings.empty()) << Errors(warnings);
    const Manuscript second = Bind(dumped, f.compress);
    EXPECT_TRUE(PiecesOf(first) == PiecesOf(second)) << dumped.substr(0, 2000);
    std::vector<Diagnostic> again;
    // Dumping the second manuscript must give the first dump again, so the dump is a form that no
    // longer changes from one trip to the next.
    EXPECT_EQ(DumpSource(second, again), dumped);
  }
}

TEST(Bind, CompressedLinesExpandToTheSourceCharacters) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const Manuscript compressed = Bind(f.source, true);
    // Such a text has no uncompressed binding to compare with. Its source lines can stand in for
    // one because they hold no markup, tabs or directives, so each is also the line the reader
    // should get.
    if (!f.fitsUncompressed) {  // plain words, one line each
      std::vector<std::string> lines;
      std::istringstream in(f.source);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      EXPECT_EQ(Expanded(compressed, true), lines);
      continue;
    }
    const Manuscript plain = Bind(f.source, false);
    EXPECT_EQ(plain.header.compressed, 0);
    // Compared once with the style codes and once without, as Expanded has a way of its own for
    // each. The size check below allows equality, since a text with nothing to gain may come out
    // as large as before.
    EXPECT_EQ(Expanded(compressed, true), Expanded(plain, true));
    EXPECT_EQ(Expanded(compressed, false), Expanded(plain, false));
    EXPECT_LE(compressed.text.size(), plain.text.size());
  }
}

TEST(Bind, LinesHoldTheSourceCharacters) {
  // The literal lines follow the last section of the markup fixture and go on in it: nine lines of
  // each make the 18, and the literal ones begin at index 9.
  const Manuscript m = Bind(kMarkup + kLiteral);
  const std::vector<std::string> lines = Expanded(m, true);
  ASSERT_EQ(lines.size(), 18u);
  // The codes come in pairs, 6 and 5 for bold, 16 and 17 for italic, 3 and 4 for underline. Tabs
  // run to stops of eight: "tab" ends at column 11 and gets 5 blanks, "stops" ends at 21 and gets
  // 3. Of two backslashes before a mark, the first stays and the second escapes the mark.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Before any section"},
      {1, "\x06" "Bold\x05 and \x10italic\x11 and \x03underlined\x04, \x06left on"},
      {2, "Escaped {b} and {/i}, a backslash \\\x06" "before bold\x05, C:\\path\\ and \\{u}"},
      {3, "@ starts with an at sign"},
      {4, "@@ starts with two"},
      {5, "        tab     stops   here, a b       c"},
      {6, "\x03\x04\x06\x05"},
      {7, ""},
  };
  for (const auto& [index, text] : expected) EXPECT_EQ(lines[index], text) << index;
  const std::vector<std::string> utf8 = {
      "        ┌──────────────────────────────────┐",
      "        │ Box lines, accents: café, Zürich │",
      "☺ begins this line, which a compressed text would take as a literal mark",
      "☺ after a style code it is an ordinary character",
  };
  const std::vector<std::string> noStyles = Expanded(m, false);
  EXPECT_EQ(Cp437ToUtf8(noStyles[9]), utf8[0]);
  EXPECT_EQ(Cp437ToUtf8(noStyles[10]), utf8[1]);
  EXPECT_EQ(Cp437ToUtf8(noStyles[13]), utf8[2]);
  EXPECT_EQ(Cp437ToUtf8(noStyles[14]), utf8[3]);
}

TEST(Bind, HeaderFromDirectivesAndDefaults) {
  const Manuscript m = Bind(kMarkup);
  const ManuscriptHeader& h = m.header;
  EXPECT_EQ(h.title.text(), "Markup fixture");
  EXPECT_EQ(h.leftMargin, 3);
  EXPECT_EQ(h.schemeNumber, 7);
  EXPECT_EQ(h.menuColours, 2);
  // The counts are asserted before the entries are looked at, so that a missing line ends the test
  // here instead of comparing an entry that was not set.
  ASSERT_EQ(h.menuHeaderCount, 2);
  EXPECT_EQ(h.menuHeaderLines[1].text(), "  Second, indented");
  ASSERT_EQ(h.infoLineCount, 3);
  EXPECT_EQ(h.infoLines[1].text(), "");
  EXPECT_EQ(h.infoLines[2].text(), "Info three ");
  EXPECT_EQ(h.outputOptions, 2);
  ASSERT_EQ(h.sectionCount, 3);
  EXPECT_EQ(h.sectionStartCount, 3);
  EXPECT_EQ(h.sectionNames[1].text(), "Two");
  EXPECT_EQ(h.sectionStarts[0], 2);
  EXPECT_EQ(h.sectionStarts[1], 6);
  EXPECT_EQ(h.sectionStarts[2], 9);

  Manuscript plain;
  std::vector<Diagnostic> d;
  ASSERT_TRUE(BindSource("text\n", "notes café", plain, d));
  // The title falls back to the name passed in, put into the PC set, where the accented e is the
  // code 0x82. The checks that follow record what the other fields hold when no directive sets
  // them.
  EXPECT_EQ(plain.header.title.text(), "notes caf\x82");
  EXPECT_EQ(plain.header.leftMargin, 0);
  EXPECT_EQ(plain.header.schemeNumber, 0);
  EXPECT_EQ(plain.header.menuColours, 1);
  EXPECT_EQ(plain.header.outputOptions, 3);
  EXPECT_EQ(plain.header.sectionCount, 0);
  EXPECT_EQ(plain.header.lineCount, 1);
}

// @history off lives in the header's reserved run; a text without it keeps
// the header it always had, filler there included.
TEST(Bind, HistoryOffChangesOnlyTheReservedRun) {
  // The place of the run is written out in numbers here, so a move of the run in the header layout
  // fails this test even if writer and reader both moved with it.
  constexpr size_t kRunAt = 2456, kRunSize = 14;
  const std::vector<uint8_t> plain = WriteHeader(Bind("text\n").header);
  const std::vector<uint8_t> on = WriteHeader(Bind("@history on\ntext\n").header);
  const Manuscript offManuscript = Bind("@history off\ntext\n");
  const std::vector<uint8_t> off = WriteHeader(offManuscript.header);
  // Saying on spells out the default and must leave no trace: the header is the one of a text
  // without the directive.
  EXPECT_EQ(on, plain);
  EXPECT_EQ(std::count(plain.begin() + kRunAt, plain.begin() + kRunAt + kRunSize, kFillerByte), 14);
  for (size_t i = 0; i < kHeaderSize; ++i) {
    if (i < kRunAt || i >= kRunAt + kRunSize) {
      ASSERT_EQ(off[i], plain[i]) << "byte " << i;
    }
  }
  // The directive takes 12 of the 14 bytes; the last two keep the filler, which is the letter I.
  EXPECT_EQ(std::string(off.begin() + kRunAt, off.begin() + kRunAt + kRunSize), "@history offII");
  EXPECT_TRUE(ReadHeader(std::span<const uint8_t, kHeaderSize>(off.data(), kHeaderSize)).historyOff);
  EXPECT_FALSE(ReadHeader(std::span<const uint8_t, kHeaderSize>(plain.data(), kHeaderSize)).historyOff);
  // Any other bytes in the run, as another tool may leave there, keep places.
  std::vector<uint8_t> other = plain;
  // Filled with zeros, the run holds neither filler nor directive. Reading must take the text's
  // history as on unless the words themselves are there.
  std::fill_n(other.begin() + kRunAt, kRunSize, 0);
  EXPECT_FALSE(ReadHeader(std::span<const uint8_t, kHeaderSize>(other.data(), kHeaderSize)).historyOff);
  std::vector<Diagnostic> warnings;
  const std::string dumped = DumpSource(offManuscript, warnings);
  EXPECT_NE(dumped.find("\n@history off\n"), std::string::npos) << dumped;
  EXPECT_TRUE(PiecesOf(Bind(dumped)) == PiecesOf(offManuscript));
}

TEST(Bind, CrLfAndByteOrderMarkAreNotText) {
  // The two sources also differ at the end, where the second has no line end after "two"; that
  // must not add or lose a line.
  EXPECT_TRUE(PiecesOf(Bind("\xEF\xBB\xBF@title T\r\none\r\ntwo\r\n")) == PiecesOf(Bind("@title T\none\ntwo")));
}

// --------------------------------------------------------------- diagnostics

struct ErrorCase {
  const char* what;
  std::string source;
  // Lines and columns begin at 1, and a column counts characters, not bytes: after two accented
  // letters of two bytes each, the next character is in column 3.
  std::string place;    // "line:column"
  // The test looks for the place, "error: " and this text joined together, so it must be the start
  // of the message and not a piece from its middle.
  std::string message;  // a part of the message
  BindOptions options{};
};

TEST(Bind, ErrorsSayWhereAndHowFarOver) {
  std::string sections, infos, lines;
  for (int k = 0; k < 57; ++k) sections += "@section s" + std::to_string(k) + "\nx\n";
  for (int i = 0; i < 12; ++i) infos += "@info i\n";
  for (int i = 0; i < kMaxLines + 1; ++i) lines += "x\n";
  // The column names the first character over the limit, in the source as written. "@title " is 7
  // characters, so the 31st of the title is in column 38. In the line with a bold mark and a tab,
  // these count 1 and 8, so the 247th x is the 256th to be stored; with 4 source characters before
  // the x's it is in column 251.
  const ErrorCase cases[] = {
      {"character the PC set lacks", "ok\nab\xE4\xB8\xAD" "c\n", "2:3", "character U+4E2D '\xE4\xB8\xAD' is not in the PC character set"},
      {"neighbours make one message", "a “quoted” b\n", "1:3", "character U+201C", {.strict = true}},
      {"a run of them", "x Павел\n", "1:3", "5 characters 'Павел' are not in the PC character set"},
      {"columns count characters", "éé\xE2\x80\x94\n", "1:3", "character U+2014 '\xE2\x80\x94'", {.strict = true}},
      {"tilde", "a~b\n", "1:2", "'~' is hidden", {.tilde = 0}},
      {"a style code's character", "a\xE2\x99\xA5\n", "1:2", "character U+2665 '\xE2\x99\xA5' stands for a code the manuscript format reserves"},
      {"invalid UTF-8", "ab\xFF\n", "1:3", "invalid UTF-8"},
      {"line past 255", std::string(256, 'x') + "\n", "1:256", "the line holds 256 characters and style marks, 1 over the limit of 255"},
      {"line past 255 by a tab and marks", "{b}\t" + std::string(250, 'x') + "\n", "1:251", "the line holds 259 characters and style marks, 4 over"},
      {"title", "@title " + std::string(31, 't') + "\n", "1:38", "the title is 31 characters long, 1 over the limit of 30"},
      {"section name", "@section " + std::string(42, 'n') + "\nx\n", "1:50", "a section name is 42 characters long, 2 over the limit of 40"},
      {"info line", "@info " + std::string(59, 'i') + "\n", "1:65", "an info line is 59 characters long, 1 over the limit of 58"},
      {"menu header", "@menu-header " + std::string(41, 'h') + "\n", "1:54", "a menu header line is 41 characters long, 1 over the limit of 40"},
      {"sections", sections, "113:1", "the text has 57 sections, 1 over the limit of 56"},
      {"info lines", infos, "11:1", "the text has 12 info lines, 2 over the limit of 10"},
      {"menu header lines", "@menu-header a\n@menu-header b\n@menu-header c\n@menu-header d\n", "4:1", "the text has 4 menu header lines, 1 over the limit of 3"},
      {"lines", lines, "16801:1", "the text has 16,801 lines, 1 over the limit of 16,800"},
      {"text block", FullBlock().insert(FullBlock().size() - 1, "y"), "1008:65", "the text block takes 64,513 bytes, 1 over the limit of 64,512", {.compress = false}},
      {"margin", "@margin 81\n", "1:9", "expected a number from 0 to 80, not '81'"},
      {"scheme", "@scheme x\n", "1:9", "expected a number from 0 to 18"},
      {"menu colours", "@menu-colours 0\n", "1:15", "expected a number from 1 to 3"},
      {"output", "@output all\n", "1:9", "expected none, print, file or both, not 'all'"},
      {"history", "@history no\n", "1:10", "expected off or on, not 'no'"},
      {"empty section", "@section a\n@section b\nx\n", "2:1", "a section must hold at least one line before the next begins"},
      {"section at the end", "x\n@section a\n", "2:1", "a section must hold at least one line"},
  };
  for (const ErrorCase& c : cases) {
    Manuscript m;
    std::vector<Diagnostic> d;
    // The rows leave the kind alone, and it is set here for all of them. Left to choose, the
    // binder could take the Unicode kind, whose limits differ, and several of these sources would
    // bind.
    BindOptions classic = c.options;  // the classic kind's limits and refusals
    classic.kind = KindChoice::kClassic;
    EXPECT_FALSE(BindSource(c.source, "t", m, d, classic)) << c.what;
    const std::string all = Errors(d);
    // Searches among all the messages, so a row may bring further errors with it; their number and
    // order are not tested here.
    EXPECT_NE(all.find("source:" + c.place + ": error: " + c.message), std::string::npos)
        << c.what << "\n" << all.substr(0, 600);
  }
}

TEST(Bind, TooManyErrorsAreCounted) {
  Manuscript m;
  std::vector<Diagnostic> d;
  // Each of the 80 lines gives one error. 50 are kept and one message is added for the other 30,
  // which makes 51.
  EXPECT_FALSE(BindSource(Repeat("\xE4\xB8\xAD\n", 80), "t", m, d, {.kind = KindChoice::kClassic}));
  ASSERT_EQ(d.size(), 51u);
  EXPECT_EQ(d.back().message, "30 more errors are not shown");
}

TEST(Bind, WarningsDoNotStopTheBinding) {
  const struct {
    std::string source, place, message;
  } cases[] = {
      {"x\n@tilte Oops\n", "2:1", "'@tilte' is no directive and is taken as text (did you mean '@title'?"},
      {"@scheme 1\n@scheme 2\n", "2:1", "'@scheme' is given again; the last one counts"},
      {"a {i}b\n", "1:3", "{i} is not switched off; it ends with the line"},
      {"a\n\f\nb\fc\n", "2:1", "form feeds (page breaks) are left out; the text has 2"},
  };
  for (const auto& c : cases) {
    Manuscript m;
    std::vector<Diagnostic> d;
    EXPECT_TRUE(BindSource(c.source, "t", m, d)) << c.source;
    EXPECT_NE(Errors(d).find("source:" + c.place + ": warning: " + c.message), std::string::npos) << Errors(d);
  }
  Manuscript m;
  std::vector<Diagnostic> d;
  // An unknown word after the @ is text, and here too far from any directive to be taken for a
  // slip, so nothing is said. Two @ signs stand for one, which is how a line can begin with the
  // name of a directive.
  ASSERT_TRUE(BindSource("@param x is text\n@@title too\n", "t", m, d));
  EXPECT_TRUE(d.empty()) << Errors(d);
  EXPECT_EQ(Expanded(m, true), (std::vector<std::string>{"@param x is text", "@title too"}));
}

// ---------------------------------------------------------------- compression

TEST(Bind, TooLargeUncompressedBindsCompressed) {
  const std::string text = Prose(2400, 7);
  Manuscript m;
  std::vector<Diagnostic> d;
  // The kind has to be named, since a binder free to choose could turn to the Unicode kind instead
  // of refusing.
  EXPECT_FALSE(BindSource(text, "t", m, d, {.compress = false, .kind = KindChoice::kClassic}));
  BindStats stats;
  // Cleared so that a failure of the second binding prints its own messages and not those of the
  // refusal above.
  d.clear();
  ASSERT_TRUE(BindSource(text, "t", m, d, {.kind = KindChoice::kClassic}, &stats)) << Errors(d);
  EXPECT_GT(stats.uncompressedBytes, kMaxTextSize);
  EXPECT_LE(stats.textBytes, kMaxTextSize);
  EXPECT_EQ(stats.textBytes, m.text.size());
  EXPECT_EQ(m.header.compressed, 1);
}

TEST(Bind, ProseCompressesToLessThanHalf) {
  Manuscript m;
  std::vector<Diagnostic> d;
  BindStats stats;
  ASSERT_TRUE(BindSource(Prose(1000, 3), "t", m, d, {}, &stats));
  // 128 words is a full table: the codes for them are 127 to 254.
  EXPECT_EQ(stats.words, 128u);
  // Both sides are multiplied out so that no integer division rounds the share. 1000 bytes would
  // have to shrink to 499 or fewer.
  EXPECT_LT(stats.textBytes * 100, stats.plainBytes * 50) << stats.textBytes << " of " << stats.plainBytes;
}

// The same table, encoded by taking the longest fragment that fits at each
// place: never better than the chosen encoding.
size_t LongestMatchBytes(const std::string& plain, const std::vector<std::string>& words, int margin) {
  // Gives the number of bytes such an encoding takes for plain, a line with its style codes and
  // with tabs already spread into blanks. t is the screen column reached so far, which begins
  // after the left margin.
  size_t bytes = 0;
  int t = margin;
  for (size_t i = 0; i < plain.size();) {
    // A style code takes a byte of the line but no column, and no word is looked for at its place.
    if (IsStyleCode(static_cast<uint8_t>(plain[i]))) {
      ++bytes, ++i;
      continue;
    }
    size_t best = 1;
    for (const std::string& w : words) {
      // A fragment may end at column 80 but not beyond. From t = 77 a word of 3 still fits and one
      // of 4 does not; a single character is allowed anywhere.
      const bool fits = w.size() == 1 || t + static_cast<int>(w.size()) <= 80;
      if (w.size() > best && fits && plain.compare(i, w.size(), w) == 0) best = w.size();
    }
    // Eight blanks can be one TAB code where no longer fragment of the table matched. The bound of
    // 71 is the same one that the test below asks of stored lines.
    if (best == 1 && plain.compare(i, 8, "        ") == 0 && t <= 71) best = 8;
    // Whatever was matched costs one byte, while the place in the line and the column move on by
    // its full length.
    ++bytes, i += best, t += static_cast<int>(best);
  }
  return bytes;
}

// Walks the stored lines of a compressed text: no literal mark without need,
// no TAB that the reader could drop, no fragment past column 80, and no line
// longer than a plain longest-match encoding of it.
TEST(Bind, StoredLinesKeepToWhatTheReaderDrawsWhole) {
  for (const Fixture& f : Fixtures()) {
    // Word codes exist in compressed texts alone, and the lines are measured against an
    // uncompressed binding, so a fixture has to allow both.
    if (!f.compress || !f.fitsUncompressed) continue;
    SCOPED_TRACE(f.name);
    const Manuscript m = Bind(f.source);
    const Manuscript plain = Bind(f.source, false);
    const std::vector<std::string> lines = Expanded(plain, true);
    std::vector<std::string> words;
    for (const auto& e : m.words.entries) words.emplace_back(e.text());
    // Stored lines are numbered from 1 and the vector counts from 0, hence lines[n - 1]. The limit
    // of 16,800 lines leaves n room to go one past the last without wrapping.
    for (uint16_t n = 1; n <= m.header.lineCount; ++n) {
      const StoredLine line = OpenLine(m, n);
      const std::string& text = lines[n - 1];
      // Two things force a literal line: a character from 127 to 254, whose code would be read as
      // a word, and a first character of code 1, which would be read as the literal mark itself.
      const bool needsMark = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<uint8_t>(c) >= 127 && static_cast<uint8_t>(c) <= 254;
      }) || (!text.empty() && text[0] == 1);
      // Checked in one direction: a marked line must have had a reason. The mark costs a byte and
      // gives up the words, so one without need makes the text larger.
      if (line.literal) {
        EXPECT_TRUE(needsMark) << "line " << n;
      }
      int t = m.header.leftMargin;
      for (size_t i = 0; i < line.length; ++i) {
        const uint8_t b = line.bytes[i];
        // Unscrolled, nothing may reach column 80 from inside the view and
        // meet the right edge's rules.
        if (b == kTabCode) {
          // A TAB code stands for eight blanks, so from column 71 it ends at 79, just inside the
          // view. From 72 to 79 it would meet the right edge; from 80 on it begins outside the
          // unscrolled view.
          EXPECT_TRUE(t <= 71 || t >= 80) << "TAB at " << t << " in line " << n;
        }
        if (IsWordCode(m, line, b) && WordFor(m, b).size() > 1) {
          EXPECT_TRUE(t + static_cast<int>(WordFor(m, b).size()) <= 80 || t >= 80)
              << "word at " << t << " in line " << n;
        }
        // Must advance as the reader does, or the column checks of the rest of the line mean
        // nothing: 8 for a TAB, the word's length for a word code, 0 for a style code and 1 for a
        // character.
        t += b == kTabCode ? 8 : IsWordCode(m, line, b) ? static_cast<int>(WordFor(m, b).size())
                                                         : IsStyleCode(b) ? 0 : 1;
      }
      if (m.header.compressed && !line.literal) {
        // Literal lines are left out, as they hold no words for the comparison to choose.
        EXPECT_LE(line.length, LongestMatchBytes(text, words, m.header.leftMargin)) << "line " << n;
      }
    }
  }
}

// What the reader shows of a compressed text against the same text stored
// character by character: at every offset the same cells.
TEST(Bind, TheReaderShowsCompressedLinesAsTheirCharacters) {
  const Fixture fixtures[] = {
      {"literal", kLiteral},
      {"blanks", Blanks()},
      {"blanks with margin", "@margin 9\n" + Blanks()},
      {"prose with margin", "@margin 3\n" + Prose(60, 4)},
      {"styles", "@margin 1\n" + Repeat("{b}the {/b}quick {u}brown{/u} fox ", 6) + "\n" +
                     Repeat("  {i}and{/i}     the        ", 8) + "\n"},
      {"long lines", Repeat(Repeat("the quick brown fox\tjumps over the {b}lazy{/b} dog ", 5) + "\n", 3)},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    Harness compressed(Bind(f.source));
    Harness literal(Bind(f.source, false));
    // Without this the comparison could pass on two texts that were both stored character by
    // character.
    ASSERT_EQ(compressed.manuscript.header.compressed, 1);
    // Both viewers get the same colours and a margin as wide as their header says, so a difference
    // in a cell can come from nothing but the way the line is stored.
    for (Harness* h : {&compressed, &literal}) {
      ApplyColourScheme(h->viewer, 0);
      h->viewer.state.marginText.assign(h->manuscript.header.leftMargin, ' ');
    }
    for (uint16_t n = 1; n <= compressed.manuscript.header.lineCount; ++n) {
      for (int offset = 0; offset <= 193; ++offset) {
        // The offset is one byte in the viewer's state; 193, the last one tried, fits. At most
        // offsets the left edge cuts into a word or a TAB code, and the drawing must begin with
        // the right part of it.
        compressed.viewer.state.columnOffset = literal.viewer.state.columnOffset = static_cast<uint8_t>(offset);
        DrawLine(compressed.viewer, n, 2);
        DrawLine(literal.viewer, n, 2);
        for (int column = 1; column <= 80; ++column) {
          const Cell shown = *CellAt(compressed.screen, column, 2), wanted = *CellAt(literal.screen, column, 2);
          // Attributes are compared along with the characters: style codes that scrolled out on
          // the left still decide how the visible cells look.
          ASSERT_TRUE(shown.ch == wanted.ch && shown.attr == wanted.attr)
              << "line " << n << " offset " << offset << " column " << column << "\n"
              << compressed.Row(2) << "\n" << literal.Row(2);
        }
      }
    }
  }
}

TEST(EncodeText, SameLinesGiveTheSameBytes) {
  std::vector<std::string> lines;
  std::istringstream in(Prose(300, 9));
  for (std::string line; std::getline(in, line);) {
    // EncodeText is called directly, without the binder that would have spread the tabs, so they
    // are made blanks here.
    std::replace(line.begin(), line.end(), '\t', ' ');
    lines.push_back(line);
  }
  // Two runs in one process must agree in the words, their order and each encoded line. A choice
  // that hung on memory addresses or on the order of a hash table could differ between them.
  const EncodedText a = EncodeText(lines, {}), b = EncodeText(lines, {});
  EXPECT_EQ(a.words, b.words);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.textBytes, b.textBytes);
}

// -------------------------------------------------------------- dump

TEST(Dump, WhatTheMarkupCannotSayIsWarnedAbout) {
  FixtureOptions o;
  // The values are put straight into a manuscript because no source binds to them: a scheme of 30
  // is refused and '~' does not go in as itself. What the dump writes instead must bind again.
  o.title = "T~";
  o.schemeNumber = 30;
  Manuscript m = MakeManuscript({"a~b", "plain"}, o);
  m.header.menuColours = 9;
  std::vector<Diagnostic> d;
  const std::string text = DumpSource(m, d);
  EXPECT_NE(text.find("@title T\n"), std::string::npos) << text;
  // A scheme past the range becomes its highest value, 18, while menu colours out of range go back
  // to 1, the value a text has without the directive. Characters that cannot be written are left
  // out, so "a~b" becomes "ab".
  EXPECT_NE(text.find("@scheme 18\n"), std::string::npos);
  EXPECT_NE(text.find("\nab\nplain\n"), std::string::npos);
  const std::string all = Errors(d);
  EXPECT_NE(all.find("the title holds the code 126"), std::string::npos) << all;
  EXPECT_NE(all.find("colour scheme 30 is written as 18"), std::string::npos) << all;
  EXPECT_NE(all.find("menu colours 9 are written as 1"), std::string::npos) << all;
  EXPECT_NE(all.find("source:1: warning: the line holds '~'"), std::string::npos) << all;
}

// ------------------------------------------------------- info lines

std::vector<std::string> InfoLines(const Manuscript& m) {
  std::vector<std::string> lines;
  for (int i = 0; i < m.header.infoLineCount; ++i) lines.emplace_back(m.header.infoLines[i].text());
  return lines;
}

// Fixed values, so that the wanted lines can be written out in full. The date and version reach
// the info lines as they are given here.
const DefaultInfo kDefaultInfo{.wanted = true, .source = "notes.txt", .date = "2026-12-24", .version = "9.8.7"};

// Without @info lines a text gets the binder's own; @info lines with text
// replace them, and @info lines with nothing after them keep the box empty.
TEST(Bind, InfoLinesOfItsOwnUnlessTheTextGivesThem) {
  struct Case {
    const char* name;
    std::string source;
    DefaultInfo info;
    std::vector<std::string> lines;
  };
  // The counts have forms for none, one and many, with thousands grouped. In the cut case "Source:
  // ", the town, the two marks and the blanks take 18 characters, so 40 of the 60 letters n fit
  // into the 58 of an info line. One given line with text is enough to keep the empty ones around
  // it.
  const Case cases[] = {
      {"none given", "one\n@section S\ntwo\n", kDefaultInfo,
       {"Source: notes.txt", "Bound on 2026-12-24", "2 lines, 1 section", "Bound with quire-bind 9.8.7"}},
      {"counts grouped, none of a kind", Repeat("line\n", 1234), kDefaultInfo,
       {"Source: notes.txt", "Bound on 2026-12-24", "1,234 lines, no sections", "Bound with quire-bind 9.8.7"}},
      {"a file name in the PC set (\x81 is its u-umlaut), '?' for the rest, cut to the field", "x\n",
       {.wanted = true, .source = "Zürich 東京 " + std::string(60, 'n'), .date = "d", .version = "v"},
       {"Source: Z\x81rich ?? " + std::string(40, 'n'), "Bound on d", "1 line, no sections", "Bound with quire-bind v"}},
      {"given lines replace them all, empty ones kept between", "@info One\n@info\n@info Three\ntext\n",
       kDefaultInfo, {"One", "", "Three"}},
      {"only empty @info lines keep the box empty", "@info\ntext\n@info\n", kDefaultInfo, {}},
      {"not wanted: none", "text\n", DefaultInfo{}, {}},
      {"a text only viewed says so", "one\ntwo\n",
       {.wanted = true, .source = "notes.txt", .date = "2026-12-24", .version = "9.8.7", .viewed = true},
       {"Source: notes.txt", "Viewed on 2026-12-24", "2 lines, no sections", "Viewed with quire 9.8.7"}},
  };
  for (const Case& c : cases) {
    Manuscript m;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(BindSource(c.source, "notes", m, diagnostics, BindOptions{.defaultInfo = c.info})) << c.name;
    const std::vector<std::string>& wanted = c.lines;
    EXPECT_EQ(InfoLines(m), wanted) << c.name;
  }
}

// The dump keeps what the info box shows: the lines the binder wrote, or a
// bare @info for none, so that binding the dump (with the binder's own
// lines wanted, another day) gives the same pieces.
TEST(Dump, TheInfoLinesBindAgainAsTheyWere) {
  for (const char* source : {"text\n", "@info\ntext\n", "@info Mine\ntext\n"}) {
    Manuscript first, second;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(BindSource(source, "notes", first, diagnostics, BindOptions{.defaultInfo = kDefaultInfo}));
    const std::string dumped = DumpSource(first, diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << Errors(diagnostics);
    DefaultInfo later = kDefaultInfo;
    // With a new date, an info line the binder wrote afresh would differ. The pieces can be the
    // same only if the dump's own lines, or its bare @info, replaced the default ones.
    later.date = "2027-01-01";
    ASSERT_TRUE(BindSource(dumped, "notes", second, diagnostics, BindOptions{.defaultInfo = later}));
    EXPECT_TRUE(PiecesOf(first) == PiecesOf(second)) << source << dumped;
  }
  Manuscript blank = MakeManuscript({"text"}, {});
  // Built by hand, since a source with nothing but empty @info lines binds to a count of 0. The
  // dump cannot carry a count of 2 with no text in them, so it says what will become of them.
  blank.header.infoLineCount = 2;
  blank.header.infoLines[0].Set("");
  blank.header.infoLines[1].Set("");
  std::vector<Diagnostic> d;
  DumpSource(blank, d);
  EXPECT_NE(Errors(d).find("the 2 info lines are all empty; bound again, the info box is empty"), std::string::npos)
      << Errors(d);
}

// ------------------------------------------------------------ command line

struct ToolRun {
  // status is the exit status: the tests tell 1, for input or files that will not do, from 2, for
  // a command line that is wrong.
  int status = 0;
  std::string out, err;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run side by side apart. Clearing the
    // folder first removes what an earlier run that ended midway may have left under the same
    // name.
    dir_ = fs::path(::testing::TempDir()) / ("quire-bind-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The arguments go through a shell, which allows redirections and pipes in them. A path with
  // characters the shell would act on has to be quoted by the caller.
  ToolRun Tool(const std::string& arguments) { return Run(std::string(QUIRE_BIND_PATH) + " " + arguments); }
  ToolRun Run(const std::string& command_line) {
    // The redirections stand at the end, so in a pipeline they apply to the last command, which is
    // the tool. Its output files lie in the test's folder too and are overwritten by the next run.
    const std::string command = command_line + " >" + (dir_ / "out").string() + " 2>" + (dir_ / "err").string();
    ToolRun run;
    // system gives a wait status, not the exit status itself; WEXITSTATUS takes that out.
    run.status = WEXITSTATUS(std::system(command.c_str()));
    run.out = ReadText(dir_ / "out");
    run.err = ReadText(dir_ / "err");
    return run;
  }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }
  // No temporary file of the tool is left anywhere in the test's folder.
  void ExpectNoTemporaries() const {
    // Looks through the subfolders as well, since the pieces are written into one. A test that
    // itself creates files with such names cannot use this check.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename().string().find("quire-bind-tmp"), std::string::npos) << entry.path();
    }
  }

  fs::path dir_;
};

// The reader and a reader bound from it keep the mark and the length
// record in their own sections, where a view finds them without looking
// through the whole program; the answers are the whole look's.
TEST_F(CommandLine, AReaderKeepsItsMarkAndRecordInTheirSections) {
  WriteText(At("notes.txt"), kMarkup);
  ASSERT_EQ(Tool(At("notes.txt") + " -o " + At("notes") + " --reader " + QUIRE_READER_PATH).status, 0);
  // Both programs are checked because binding copies the reader and appends to it: the sections
  // have to be found in the copy just as in the original.
  for (const std::string& path : {std::string(QUIRE_READER_PATH), At("notes")}) {
    std::vector<uint8_t> program;
    ASSERT_TRUE(ReadWholeFile(path, program));
    const std::span<const uint8_t> mark = ElfSection(program, kReaderMarkSection);
    EXPECT_EQ(std::string(mark.begin(), mark.end()), ReaderMark()) << path;
    const std::span<const uint8_t> record = ElfSection(program, kProgramEndSection);
    ASSERT_EQ(record.size(), kProgramEndRecordSize) << path;
    // The span points into program, so the difference of the two pointers is the record's place in
    // the file, which the search through the whole program must give too.
    EXPECT_EQ(FindProgramEndRecord(program), static_cast<size_t>(record.data() - program.data())) << path;
    EXPECT_TRUE(CarriesReaderMark(program)) << path;
  }
}

TEST_F(CommandLine, AReaderAndItsPiecesDumpToTheSameSource) {
  WriteText(At("notes.txt"), kMarkup + kLiteral);
  ASSERT_EQ(Tool(At("notes.txt") + " -o " + At("notes") + " --pieces " + At("p") + " --reader " + QUIRE_READER_PATH).status, 0);
  struct stat info{};
  ASSERT_EQ(::stat(At("notes").c_str(), &info), 0);
  // The reader is made to be run, so its owner must be able to execute it.
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  std::vector<uint8_t> reader;
  ASSERT_TRUE(ReadWholeFile(At("notes"), reader));
  ASSERT_TRUE(FindTrailer(reader).has_value());
  const ToolRun fromReader = Tool("--dump " + At("notes"));
  const ToolRun fromPieces = Tool("--dump " + At("p"));
  ASSERT_EQ(fromReader.status, 0) << fromReader.err;
  EXPECT_EQ(fromReader.out, fromPieces.out);
  // The way round through the command line: pieces to a dump in a file, that file to new pieces,
  // and each of the three must have the same bytes.
  ASSERT_EQ(Tool("--dump " + At("p") + " -o " + At("again.txt")).status, 0);
  ASSERT_EQ(Tool(At("again.txt") + " --pieces " + At("q")).status, 0);
  for (const char* piece : {"header.bin", "text.bin", "words.bin"}) {
    EXPECT_EQ(ReadText(dir_ / "p" / piece), ReadText(dir_ / "q" / piece)) << piece;
  }
  // Binding a bound reader again replaces its manuscript instead of adding one.
  WriteText(At("other.txt"), "other\n");
  ASSERT_EQ(Tool(At("other.txt") + " -o " + At("other") + " --reader " + At("notes")).status, 0);
  EXPECT_EQ(Tool("--dump " + At("other")).out.find("\nother\n") != std::string::npos, true);
  // The manuscript of one line is smaller than the one it replaces. Had it been added behind the
  // old one, the file would have grown.
  EXPECT_EQ(fs::file_size(At("other")) < fs::file_size(At("notes")), true);
}

// The binder's own info lines from the command line: the file's name (or
// standard input), the day SOURCE_DATE_EPOCH gives, so that two binds
// give the same bytes, and the version.
TEST_F(CommandLine, InfoLinesNameTheSourceTheDayAndTheVersion) {
  WriteText(At("notes.txt"), "one\ntwo\n");
  const std::string epoch = "SOURCE_DATE_EPOCH=1798070400 ";  // 2026-12-24 12:00 UTC
  // The variable is set in front of the command and so holds for that run alone. The test compares
  // two separate runs, which agree only if no time of the clock gets into the image.
  ASSERT_EQ(Run(epoch + QUIRE_BIND_PATH + " " + At("notes.txt") + " --image " + At("a")).status, 0);
  ASSERT_EQ(Run(epoch + QUIRE_BIND_PATH + " " + At("notes.txt") + " --image " + At("b")).status, 0);
  EXPECT_EQ(ReadText(dir_ / "a"), ReadText(dir_ / "b"));
  const std::string dumped = Tool("--dump " + At("a")).out;
  EXPECT_NE(dumped.find("@info Source: notes.txt\n@info Bound on 2026-12-24\n@info 2 lines, no sections\n"
                        "@info Bound with quire-bind " QUIRE_VERSION "\n"),
            std::string::npos)
      << dumped;
  ASSERT_EQ(Run(std::string("printf 'x\\n' | ") + QUIRE_BIND_PATH + " - --image " + At("c")).status, 0);
  // A bad value does not stop the binding. With -q the summary is gone, so standard error holds
  // the warning and nothing else, and it can be compared whole.
  const ToolRun odd = Run("SOURCE_DATE_EPOCH=yesterday " + std::string(QUIRE_BIND_PATH) + " -q " + At("notes.txt") +
                          " --image " + At("d"));
  EXPECT_EQ(odd.status, 0);
  EXPECT_EQ(odd.err, "quire-bind: warning: SOURCE_DATE_EPOCH 'yesterday' is not a number of seconds; the info lines "
                     "give today's date\n");
  EXPECT_NE(Tool("--dump " + At("c")).out.find("@info Source: standard input\n"), std::string::npos);
}

TEST_F(CommandLine, AnErrorLeavesNoFileBehind) {
  WriteText(At("bad.txt"), "fine\nnot \xE4\xB8\xAD fine\n");
  // Asks for all three kinds of output at once, so that one error in the source has to hold back
  // each of them. The message is compared whole, which also shows that no second one follows it.
  const ToolRun run = Tool(At("bad.txt") + " --kind classic -o " + At("bad") + " --pieces " + At("p") + " --image " +
                       At("img") + " --reader " + QUIRE_READER_PATH);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, At("bad.txt") + ":2:5: error: character U+4E2D '\xE4\xB8\xAD' is not in the PC character set\n");
  EXPECT_FALSE(fs::exists(At("bad")));
  EXPECT_FALSE(fs::exists(At("img")));
  EXPECT_FALSE(fs::exists(dir_ / "p" / "text.bin"));
  ExpectNoTemporaries();
  WriteText(At("good.txt"), "fine\n");
  EXPECT_EQ(Tool(At("good.txt") + " -o " + At("good") + " --reader " + At("missing")).status, 1);
  EXPECT_FALSE(fs::exists(At("good")));
  // The last of three outputs cannot be written: the first two go too.
  const ToolRun late = Tool(At("good.txt") + " --image " + At("img") + " --pieces " + At("p") + " -o " +
                            At("nowhere/reader") + " --reader " + QUIRE_READER_PATH);
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("cannot write"), std::string::npos) << late.err;
  EXPECT_FALSE(fs::exists(At("img")));
  EXPECT_FALSE(fs::exists(dir_ / "p" / "header.bin"));
  ExpectNoTemporaries();
}

// Outputs that clash are refused before any is written: one file named
// twice (the later write would replace the earlier), an existing directory,
// or a pipe or a device, which the rename would replace by a plain file.
TEST_F(CommandLine, ClashingOutputsWriteNothing) {
  WriteText(At("good.txt"), "fine\n");
  fs::create_directories(At("dir"));
  // Opening a pipe to write waits for someone to read it. The refusal must therefore come from
  // looking at the kind of file, not from trying.
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
  // A null device of our own, where this run may make one (as root).
  const bool device = ::mknod(At("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    std::string outputs, error;
  };
  // Where the run may not make a device, its row uses the pipe once more. The second row names the
  // text piece by a detour through "..", so the names differ as written and the clash has to be
  // found from the file they lead to.
  const Case cases[] = {
      {"--image " + At("same") + " -o " + At("same"), At("same") + " is named for two outputs"},
      {"--pieces " + At("p") + " --image " + At("p") + "/../p/text.bin", "/text.bin is named for two outputs"},
      {"--image " + At("img") + " -o " + At("dir"), "cannot write " + At("dir") + ": it is a directory"},
      {"--image " + At("pipe"), "cannot write " + At("pipe") + ": it is not a regular file"},
      {"--image " + At("img") + " -o " + At(device ? "null" : "pipe"), ": it is not a regular file"},
      {std::string("--dump ") + QUIRE_READER_PATH + " -o " + At("pipe"),
       "cannot write " + At("pipe") + ": it is not a regular file"},
  };
  for (const Case& c : cases) {
    // A dump has no source and takes no --reader, so its row is run as it stands.
    const bool dump = c.outputs.rfind("--dump", 0) == 0;
    const ToolRun run = Tool(dump ? c.outputs : At("good.txt") + " " + c.outputs + " --reader " + QUIRE_READER_PATH);
    EXPECT_EQ(run.status, 1) << c.outputs;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // In the rows with two outputs one of them could have been written. It must not be there
    // either: the whole set is judged before the first byte goes out.
    EXPECT_FALSE(fs::exists(At("same")));
    EXPECT_FALSE(fs::exists(At("img")));
    EXPECT_FALSE(fs::exists(dir_ / "p" / "header.bin"));
    EXPECT_TRUE(fs::is_fifo(At("pipe")));
    if (device) {
      EXPECT_TRUE(fs::is_character_file(At("null")));
    }
    ExpectNoTemporaries();
  }
}

// An output that is a file the run reads would destroy it: the same file by
// any path or link, or the reader that -o copies, is refused before anything
// is written, and the file keeps its bytes.
TEST_F(CommandLine, AnOutputThatIsAnInputIsRefused) {
  WriteText(At("notes.txt"), "my only copy\n");
  fs::create_directories(At("sub"));
  // A hard link has nothing in its name or its path that points to the source; only the identity
  // of the file gives it away. The symbolic link has to be followed to be recognised.
  fs::create_hard_link(At("notes.txt"), At("hard.txt"));
  fs::create_symlink(At("notes.txt"), At("soft.txt"));
  fs::copy_file(QUIRE_READER_PATH, At("reader"));
  const std::string reader = " --reader " + At("reader");
  struct Case {
    std::string arguments, error;
  };
  // The rows reach the same file by its own name, a path with "..", either link, standard input,
  // and the source itself given as a link. The last two protect other files the run reads: the
  // reader to be copied and the manuscript to be dumped.
  const Case cases[] = {
      {At("notes.txt") + " -o " + At("notes.txt") + reader, "it is the source"},
      {At("notes.txt") + " --image " + At("sub") + "/../notes.txt", "it is the source"},
      {At("notes.txt") + " -o " + At("hard.txt") + reader, "it is the source"},
      {At("notes.txt") + " -o " + At("soft.txt") + reader, "it is the source"},
      {At("soft.txt") + " --image " + At("notes.txt"), "it is the source"},
      {At("notes.txt") + " --pieces " + At("sub") + " --image " + At("hard.txt"), "it is the source"},
      {"- -o " + At("notes.txt") + reader + " <" + At("notes.txt"), "it is the source (standard input)"},
      {At("notes.txt") + " -o " + At("reader") + reader, "it is the reader that -o copies"},
      {"--dump " + At("reader") + " -o " + At("reader"), "it is the manuscript to dump"},
  };
  std::vector<uint8_t> program, now;
  ASSERT_TRUE(ReadWholeFile(At("reader"), program));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(At("notes.txt")), "my only copy\n");
    EXPECT_TRUE(fs::is_symlink(At("soft.txt")));
    // Two names for the file mean that neither was replaced. An output renamed onto one of them
    // would leave the other alone with a count of 1, even if the bytes happened to match.
    EXPECT_EQ(fs::hard_link_count(At("notes.txt")), 2u);
    EXPECT_TRUE(ReadWholeFile(At("reader"), now) && now == program);
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "header.bin"));
    ExpectNoTemporaries();
  }
  // A copy of the source is a file of its own.
  fs::copy_file(At("notes.txt"), At("copy.txt"));
  // Its content equals the source, yet overwriting it loses nothing that the run reads. What
  // counts is whether it is the same file, not whether it holds the same text.
  EXPECT_EQ(Tool(At("notes.txt") + " --image " + At("copy.txt")).status, 0);
}

// Only a reader is copied for -o: any other program, or a file that merely
// ends in a manuscript's trailer, would make an output that is no reader.
TEST_F(CommandLine, TheReaderMustBeAReader) {
  WriteText(At("good.txt"), "fine\n");
  WriteText(At("text"), "just a text\n");
  ASSERT_EQ(Tool(At("good.txt") + " --image " + At("image")).status, 0);
  std::vector<uint8_t> program;
  ASSERT_TRUE(ReadWholeFile("/bin/true", program));
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(At("image"), image));
  // Taken before the image is added: the trailer must name the place where the image begins, which
  // is the old end of the program.
  const uint64_t offset = program.size();
  program.insert(program.end(), image.begin(), image.end());
  const std::vector<uint8_t> trailer = MakeTrailer(offset, image);
  program.insert(program.end(), trailer.begin(), trailer.end());
  std::ofstream(At("true-bound"), std::ios::binary).write(reinterpret_cast<const char*>(program.data()),
                                                             static_cast<std::streamsize>(program.size()));
  // The last one has a sound manuscript and trailer behind a foreign program, so a check that
  // looked at the end of the file alone would let it pass.
  for (const std::string& other : {std::string("/bin/true"), std::string(QUIRE_BIND_PATH), At("text"), At("true-bound")}) {
    SCOPED_TRACE(other);
    const ToolRun run = Tool(At("good.txt") + " -o " + At("made") + " --reader " + other);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not a Quire reader"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(At("made")));
  }
  ASSERT_EQ(Tool(At("good.txt") + " -o " + At("bound") + " --reader " + QUIRE_READER_PATH).status, 0);
  // The other side of the rule: a reader that already carries a manuscript is still a reader and
  // is accepted.
  EXPECT_EQ(Tool(At("good.txt") + " -o " + At("again") + " --reader " + At("bound")).status, 0);
}

// The temporary file is made afresh: a link or a file that stands where a
// fixed temporary name would be is neither written through nor removed, and
// the outputs get the usual modes.
TEST_F(CommandLine, TemporariesFollowNoLinkAndReplaceNothing) {
  WriteText(At("good.txt"), "fine\n");
  WriteText(At("victim"), "keep me");
  // The link and the file below stand at the output's name with a fixed ending, where a
  // predictable temporary name would land. Writing through the link would change victim.
  fs::create_symlink(At("victim"), At("img.quire-bind-tmp"));
  WriteText(At("reader.quire-bind-tmp"), "someone's file");
  ASSERT_EQ(Tool(At("good.txt") + " --image " + At("img") + " -o " + At("reader") + " --reader " +
                 QUIRE_READER_PATH).status, 0);
  EXPECT_EQ(ReadText(At("victim")), "keep me");
  EXPECT_EQ(ReadText(At("reader.quire-bind-tmp")), "someone's file");
  EXPECT_TRUE(fs::is_symlink(At("img.quire-bind-tmp")));
  // The mask can be read only by setting a new one, so it is set to 0 and put back at once. With a
  // mask of 022 the image gets 0644 and the reader 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat image{}, reader{};
  ASSERT_EQ(::stat(At("img").c_str(), &image), 0);
  ASSERT_EQ(::stat(At("reader").c_str(), &reader), 0);
  EXPECT_EQ(image.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(reader.st_mode & 0777, 0777 & ~mask);
}

// A directory opens like a file but cannot be read: refused, not a crash.
TEST_F(CommandLine, ADirectoryIsNoSourceAndNoReader) {
  fs::create_directories(At("d"));
  const ToolRun source = Tool(At("d") + " --image " + At("img"));
  EXPECT_EQ(source.status, 1);
  EXPECT_EQ(source.err, "quire-bind: cannot read " + At("d") + ": Is a directory\n");
  // Viewing says it as quire says it of the files it is given.
  const ToolRun viewed = Tool("--view " + At("d") + " </dev/null");
  EXPECT_EQ(viewed.status, 1);
  EXPECT_EQ(viewed.err, "quire-bind: cannot open " + At("d") + ": it is a folder\n");
  WriteText(At("good.txt"), "fine\n");
  const ToolRun reader = Tool(At("good.txt") + " -o " + At("r") + " --reader " + At("d"));
  EXPECT_EQ(reader.status, 1);
  EXPECT_NE(reader.err.find("cannot read the reader"), std::string::npos) << reader.err;
  // Standard input can be a directory too, when the shell opens one for it; the failure then comes
  // with the first read.
  EXPECT_EQ(Tool("- --image " + At("img") + " <" + At("d")).status, 1);
  EXPECT_FALSE(fs::exists(At("img")));
  EXPECT_FALSE(fs::exists(At("r")));
}

// A bound reader whose appended part is cut short, damaged or gone says so
// and fails; it never opens the guide in its place. Only a reader that
// never had a manuscript appended opens the guide (here it then finds no
// terminal).
TEST_F(CommandLine, AReaderWithADamagedManuscriptSaysSo) {
  WriteText(At("notes.txt"), Prose(50, 3));
  ASSERT_EQ(Tool(At("notes.txt") + " -o " + At("notes") + " --reader " + QUIRE_READER_PATH).status, 0);
  std::vector<uint8_t> bound, plain;
  ASSERT_TRUE(ReadWholeFile(At("notes"), bound));
  ASSERT_TRUE(ReadWholeFile(QUIRE_READER_PATH, plain));
  const auto appended = FindTrailer(bound);
  ASSERT_TRUE(appended);
  // Ties the parts together: the program part of a bound reader is as long as the plain reader, so
  // the offsets used below count from there.
  ASSERT_EQ(appended->offset, plain.size());
  // In the image the header comes first, then the word table, then the text, so this is the
  // eleventh byte of the text block.
  const auto textByte = static_cast<size_t>(appended->offset + kHeaderSize + kWordTableSize + 10);
  const auto flip = [&](size_t at) {
    std::vector<uint8_t> b = bound;
    // Turns over a single bit and leaves the length alone, so only a look at the content can find
    // the damage.
    b[at] ^= 0x20;
    return b;
  };
  const std::vector<uint8_t> truncated(bound.begin(), bound.end() - 1);
  // As long as the plain reader, and still it must be reported as damaged where the plain one
  // opens its guide. That can work only because binding also leaves its trace inside the program
  // part.
  const std::vector<uint8_t> programOnly(bound.begin(), bound.begin() + static_cast<long>(appended->offset));
  std::vector<uint8_t> extended = bound;
  extended.push_back('x');
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The trailer is the last kTrailerSize bytes, so its parts are reached by counting back from the
  // end: the mark at its beginning, the length 24 bytes in, and the checksum at the very end. The
  // byte added at the end moves the trailer away from where it is looked for.
  const Case cases[] = {
      {"cut short by one byte", truncated},
      {"one flipped byte in the text block", flip(textByte)},
      {"one flipped byte in the header", flip(static_cast<size_t>(appended->offset + 3))},
      {"a damaged trailer length", flip(bound.size() - kTrailerSize + 24)},
      {"a damaged trailer mark", flip(bound.size() - kTrailerSize)},
      {"a damaged trailer checksum", flip(bound.size() - 1)},
      {"the whole manuscript gone", programOnly},
      {"a byte added at the end", extended},
  };
  for (const Case& c : cases) {
    WriteText(At("damaged"), std::string_view(reinterpret_cast<const char*>(c.file.data()), c.file.size()));
    // The file is written as plain data, so it has to be made executable before it can be run.
    fs::permissions(At("damaged"), fs::perms::owner_all);
    const ToolRun run = Run(At("damaged") + " </dev/null");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err.rfind("quire: this reader's manuscript is damaged", 0), 0u) << c.what << ": " << run.err;
    const ToolRun dump = Tool("--dump " + At("damaged"));
    EXPECT_EQ(dump.status, 1) << c.what;
    // The dump reads the same damaged file and must not put out a part of it before it fails.
    EXPECT_TRUE(dump.out.empty()) << c.what;
  }
  // The sound reader, a plain one and a plain one with bytes after it show
  // their text: written out, as their output is no terminal.
  std::vector<uint8_t> plainWithJunk = plain;
  // Bytes after a reader that was never bound are no damage, in contrast to the bound one with a
  // byte added. The two files differ in nothing else that the reader could go by than what binding
  // wrote.
  plainWithJunk.insert(plainWithJunk.end(), {'j', 'u', 'n', 'k'});
  for (const std::vector<uint8_t>* file : {&bound, &plain, &plainWithJunk}) {
    WriteText(At("reader"), std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    fs::permissions(At("reader"), fs::perms::owner_all);
    const ToolRun run = Run(At("reader") + " 5 </dev/null");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.empty());
  }
  // Binding a damaged reader again gives a sound one.
  WriteText(At("damaged"), std::string_view(reinterpret_cast<const char*>(truncated.data()), truncated.size()));
  // The cut reader no longer has a whole trailer, yet the binder must find where its program ends
  // and drop the rest. The result is then the same file as from the plain reader.
  ASSERT_EQ(Tool(At("notes.txt") + " -o " + At("again") + " --reader " + At("damaged")).status, 0);
  std::vector<uint8_t> again;
  ASSERT_TRUE(ReadWholeFile(At("again"), again));
  EXPECT_TRUE(again == bound) << "the same reader as binding the plain one";
  // A file that is no reader cannot have a manuscript appended.
  WriteText(At("fake"), "#!/bin/sh\necho hi\n");
  const ToolRun fake = Tool(At("notes.txt") + " -o " + At("fake-bound") + " --reader " + At("fake"));
  EXPECT_EQ(fake.status, 1);
  EXPECT_NE(fake.err.find("is not a Quire reader"), std::string::npos) << fake.err;
  EXPECT_FALSE(fs::exists(At("fake-bound")));
}

// The same for a Unicode reader large enough to be mapped, not read: cut
// short, or damaged in a piece, the index or the front, it is refused with
// the same message before any line is shown; the sound one writes its text.
TEST_F(CommandLine, AMappedUnicodeReaderWithADamagedManuscriptSaysSo) {
  std::string text;
  for (unsigned n = 1; text.size() < 600000; ++n) {
    // The multiplication wraps at 32 bits, so the numbers jump about instead of counting up. The
    // '~' in each line also has to come out as itself, which the classic kind would not give.
    text += std::to_string(n * 2654435761u) + " Σ ~ " + std::to_string(n) + "\n";
  }
  WriteText(At("big.txt"), text);
  ASSERT_EQ(Tool(At("big.txt") + " --kind unicode -o " + At("big") + " --reader " + QUIRE_READER_PATH).status, 0);
  std::vector<uint8_t> bound;
  ASSERT_TRUE(ReadWholeFile(At("big"), bound));
  const auto appended = FindTrailer(bound);
  ASSERT_TRUE(appended);
  // Guards the purpose of the test: a smaller manuscript would be read whole, and the cases below
  // would then not touch the mapped way.
  ASSERT_GE(appended->length, kSmallestMapped);
  const auto at = [&](uint64_t offset) { return static_cast<size_t>(appended->offset + offset); };
  const auto flip = [&](size_t where) {
    std::vector<uint8_t> b = bound;
    b[where] ^= 0x20;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The offsets count from the start of the manuscript, not of the file. The damage lies at the
  // front, in the line count, in the middle and close to the end, so a check of the first piece
  // alone would miss some of it.
  const Case cases[] = {
      {"cut short by one byte", {bound.begin(), bound.end() - 1}},
      {"cut short by half", {bound.begin(), bound.begin() + static_cast<long>(at(appended->length / 2))}},
      {"a byte flipped in the middle of the pieces", flip(at(appended->length / 2))},
      {"a byte flipped in the last piece", flip(at(appended->length - 10))},
      {"a byte flipped in the front", flip(at(kUnicodeFixedSize + 2))},
      {"a byte flipped in the line count", flip(at(24))},
  };
  for (const Case& c : cases) {
    WriteText(At("damaged"), std::string_view(reinterpret_cast<const char*>(c.file.data()), c.file.size()));
    fs::permissions(At("damaged"), fs::perms::owner_all);
    const ToolRun run = Run(At("damaged") + " </dev/null");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err.rfind("quire: this reader's manuscript is damaged", 0), 0u) << c.what << ": " << run.err;
    // The damage may lie far behind the first lines. Nothing may have been written by the time it
    // is found, so the check has to come before the output.
    EXPECT_TRUE(run.out.empty()) << c.what;
  }
  const ToolRun sound = Run(At("big") + " </dev/null");
  EXPECT_EQ(sound.status, 0) << sound.err;
  // The output is compared whole with the source, which shows each piece came back and in order.
  EXPECT_EQ(sound.out, text);
}

TEST_F(CommandLine, StatsAndUsage) {
  WriteText(At("notes.txt"), Prose(200, 5));
  const ToolRun stats = Tool(At("notes.txt") + " --stats");
  EXPECT_EQ(stats.status, 0);
  EXPECT_NE(stats.out.find("text block"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("compressed"), std::string::npos);
  // No arguments, an unknown option and options that do not go together are faults of the command
  // line and give 2. A file that holds no manuscript gives 1.
  EXPECT_EQ(Tool("").status, 2);
  EXPECT_EQ(Tool(At("notes.txt") + " --bogus").status, 2);
  EXPECT_EQ(Tool("--dump " + At("notes.txt") + " --stats").status, 2);
  const ToolRun notAManuscript = Tool("--dump " + At("notes.txt"));
  EXPECT_EQ(notAManuscript.status, 1);
  EXPECT_NE(notAManuscript.err.find("error"), std::string::npos);
  const ToolRun plainReader = Tool(std::string("--dump ") + QUIRE_READER_PATH);
  EXPECT_NE(plainReader.err.find("a program that carries no manuscript"), std::string::npos) << plainReader.err;
}

// ------------------------------------------------------------ other formats

TEST_F(CommandLine, TheFormatComesFromTheNameTheContentOrFrom) {
  const std::string markdown = "# Only\n\n*x*\n";
  // A manual page as formatted for a printer: a letter, a backspace and the same letter again make
  // it bold, so the heading reads NAME.
  const std::string manual = "X(1)   y   X(1)\n\nN\bNA\bAM\bME\bE\n       x\n";
  struct Case {
    const char* name;
    std::string text, options;
    const char* section;  // the first section the dump names, or "" for none
  };
  // Names and contents are crossed: the same Markdown is taken as text under .txt, the manual page
  // is known by its content under .txt, and --from wins over the name in both directions. Level 0
  // makes no sections of the headings.
  const Case cases[] = {
      {"notes.md", markdown, "", "@section Only\n"},
      {"notes.markdown", markdown, "", "@section Only\n"},
      {"notes.txt", markdown, "", ""},
      {"notes.txt", markdown, "--from markdown", "@section Only\n"},
      {"notes.md", markdown, "--from text", ""},
      {"notes.md", markdown, "--section-levels 0", ""},
      {"page.txt", manual, "", "@section NAME\n"},
      {"page.md", manual, "--from man", "@section NAME\n"},
  };
  for (const Case& c : cases) {
    WriteText(At(c.name), c.text);
    const ToolRun bind = Tool(At(c.name) + " " + c.options + " --image " + At("image"));
    ASSERT_EQ(bind.status, 0) << c.name << " " << c.options << ": " << bind.err;
    const std::string dump = Tool("--dump " + At("image")).out;
    const size_t at = dump.find("@section ");
    // Cuts out the first section line with its line end. A dump without one gives "", which is how
    // the table writes no section.
    EXPECT_EQ(at == std::string::npos ? "" : dump.substr(at, dump.find('\n', at) - at + 1), c.section)
        << c.name << " " << c.options;
  }
  EXPECT_EQ(Tool(At("notes.md") + " --from html --image " + At("image")).status, 2);
  EXPECT_EQ(Tool(At("notes.md") + " --section-levels 7 --image " + At("image")).status, 2);
  EXPECT_EQ(Tool("--view " + At("notes.md") + " -o " + At("reader")).status, 2) << "--view writes no file";
}

TEST_F(CommandLine, MarkdownMessagesNameTheSourcesPlaces) {
  WriteText(At("notes.md"), "# Title\n\nA paragraph\nwith a \u2603 in it.\n");
  const ToolRun bind = Tool(At("notes.md") + " --kind classic --image " + At("image"));
  EXPECT_EQ(bind.status, 1);
  EXPECT_NE(bind.err.find(At("notes.md") + ":4:8: error: character U+2603"), std::string::npos) << bind.err;
  EXPECT_FALSE(fs::exists(At("image")));
}

// Viewing refuses no text for a character or a length the manuscript cannot
// hold (the reader shows what it can); a directive that is wrong is still
// the person's error to mend.
TEST_F(CommandLine, ViewWithErrorsOpensNoReader) {
  WriteText(At("bad.txt"), "@scheme 99\ntext\n");
  const ToolRun view = Tool("--view " + At("bad.txt") + " </dev/null");
  EXPECT_EQ(view.status, 1);
  EXPECT_NE(view.err.find(At("bad.txt") + ":1:9: error: expected a number from 0 to 18"), std::string::npos)
      << view.err;
  EXPECT_EQ(view.out, "") << "no reader ran";
}

TEST_F(CommandLine, AFormattedSourceTooLargeIsRefusedBeforeItIsLaidOut) {
  // Two limits stand one behind the other. 2,000,000 bytes are still read and then refused for the
  // format, before the costly layout; the 5,000,000 below already pass what is read for any
  // classic source.
  WriteText(At("big.md"), std::string(2'000'000, 'x'));  // laid out, hundreds of megabytes
  const ToolRun bind = Tool(At("big.md") + " --kind classic --image " + At("image"));
  EXPECT_EQ(bind.status, 1);
  EXPECT_NE(bind.err.find("error: the source is 2,000,000 bytes; a Markdown text or manual page over 1,048,576 "
                          "bytes cannot fit one manuscript (64,512 bytes of text)"),
            std::string::npos)
      << bind.err;
  WriteText(At("huge.md"), std::string(5'000'000, 'x'));
  EXPECT_NE(Tool(At("huge.md") + " --kind classic --image " + At("image")).err.find(
                "error: the source is 5,000,000 bytes, more than any manuscript can hold"),
            std::string::npos)
      << "the reading stops first";
}

// No message may carry a raw control byte: a file name or a text could
// otherwise move the cursor, clear the screen or retitle the terminal.
TEST_F(CommandLine, MessagesShowControlBytesAsEscapes) {
  // The name holds a raw escape character and a bracket, so it is put in single quotes for the
  // shell wherever it is used.
  const std::string name = At("bad\x1b[2Jname.txt");
  WriteText(name, "@tilte x\x1b]0;owned\x07\na\x1b[31mred \xE4\xB8\xAD\r\x7f\n");
  // The control bytes come in by four ways: a file that exists and its text, a file that is
  // missing, an unknown option, and the value of an option, for which printf makes the byte in the
  // shell.
  const std::vector<ToolRun> runs = {Tool("'" + name + "' --kind classic --image " + At("img")),
                                     Tool("'" + At("none\x1b[H.txt") + "' --image " + At("img")),
                                     Tool("'--bogus\x1b[2J' x"),
                                     Tool("x --tilde=$(printf '\\033') --image " + At("img"))};
  for (const ToolRun& run : runs) {
    EXPECT_NE(run.status, 0);
    EXPECT_FALSE(run.err.empty());
    for (const char c : run.err) {
      // The cast matters where char is signed: the bytes of UTF-8 characters would be negative
      // there and fail the comparison although they are wanted.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << run.err;
    }
  }
  EXPECT_NE(runs[0].err.find("bad\\x1b[2Jname.txt:2:2: error: character U+001B is not in the PC character set"),
            std::string::npos) << runs[0].err;
  EXPECT_NE(runs[0].err.find("'@tilte' is no directive"), std::string::npos) << runs[0].err;
  EXPECT_NE(runs[1].err.find("cannot read " + At("none\\x1b[H.txt") + ": No such file or directory"),
            std::string::npos) << runs[1].err;
  EXPECT_EQ(runs[2].err.rfind("quire-bind: unknown option '--bogus\\x1b[2J'\nusage:", 0), 0u) << runs[2].err;
}

TEST_F(CommandLine, RefusalsSayWhy) {
  WriteText(At("good.txt"), "fine\n");
  std::vector<uint8_t> program;
  ASSERT_TRUE(ReadWholeFile("/bin/true", program));
  std::ofstream(At("program"), std::ios::binary).write(reinterpret_cast<const char*>(program.data()),
                                                        static_cast<std::streamsize>(program.size()));
  // Only the beginning of standard error is compared, so a row can stop before a part that varies,
  // such as the byte at which binary data was found. The last row takes for granted that the
  // reader of this build is one for x86_64.
  const struct {
    std::string arguments;
    int status;
    std::string err;  // the start of standard error
  } cases[] = {
      {At("none.txt") + " --image " + At("img"), 1, "quire-bind: cannot read " + At("none.txt") + ": No such file or directory\n"},
      {"--view " + At("none.txt"), 1, "quire-bind: cannot open " + At("none.txt") + ": No such file or directory\n"},
      {At("good.txt") + " --scheme 5 --stats", 2, "quire-bind: --scheme is the colour scheme of the reader that --view runs"},
      {"--dump " + At("good.txt") + " --scheme 5", 2, "quire-bind: --dump takes no other option than -o and -q"},
      {At("program") + " --image " + At("img"), 1, At("program") + ": error: not a text file (binary data at byte "},
      {At("good.txt") + " -o", 2, "quire-bind: -o needs a value\nusage:"},
      {At("good.txt") + " " + At("good.txt") + " --stats", 2, "quire-bind: one source only"},
      {At("good.txt"), 2, "quire-bind: nothing to make: give -o, --pieces, --image or --stats\nusage:"},
      {At("good.txt") + " --stats=yes", 2, "quire-bind: --stats takes no value\n"},
      {At("good.txt") + " --image " + At("img") + " --width 0", 2, "quire-bind: --width takes a number of columns from 1 to 255, not '0'\n"},
      {At("good.txt") + " --image " + At("img") + " --tilde=ab", 2, "quire-bind: --tilde takes one character"},
      {At("good.txt") + " --image " + At("img") + " --encoding=NOPE", 1, At("good.txt") + ": error: unknown encoding 'NOPE'"},
      {At("good.txt") + " -o " + At("img") + " --target arm64", 2, "quire-bind: --target takes x86_64 or aarch64, not 'arm64'\n"},
      {At("good.txt") + " --image " + At("img") + " --target aarch64", 2,
       "quire-bind: --target names the machine of the reader that -o writes: give -o\nusage:"},
      {"--view " + At("good.txt") + " --target x86_64", 2,
       "quire-bind: --view runs the reader on this machine: it takes no --target\nusage:"},
      {"--dump " + At("good.txt") + " -o " + At("img") + " --target aarch64", 2,
       "quire-bind: --dump takes no other option than -o and -q\nusage:"},
      {At("good.txt") + " -o " + At("img") + " --target aarch64 --reader " + QUIRE_READER_PATH, 1,
       std::string("quire-bind: ") + QUIRE_READER_PATH + " is a reader for x86_64, not for aarch64\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.arguments;
    // img is the output in the rows that name one; not even an empty file may be left there,
    // whether the options or the input were refused.
    EXPECT_FALSE(fs::exists(At("img"))) << c.arguments;
  }
}

// A machine whose reader is not in any place looked at is refused with the
// places, and --targets lists them (this test build has no arm64 reader).
TEST_F(CommandLine, AMachineWithoutItsReaderIsRefusedWithThePlaces) {
  // The test needs the reader to be absent. An installed one would be found and bound, so the test
  // is skipped then.
  const fs::path installed = fs::path(QUIRE_INSTALL_LIBEXECDIR) / "quire/aarch64/quire";
  if (fs::exists(installed)) GTEST_SKIP() << "an arm64 reader is installed at " << installed;
  WriteText(At("good.txt"), "fine\n");
  const std::string beside = (fs::path(QUIRE_BIND_PATH).parent_path() / "aarch64/quire").string();
  const ToolRun run = Tool(At("good.txt") + " -o " + At("arm") + " --target aarch64");
  EXPECT_EQ(run.status, 1);
  // The first place named is beside the binder and the last is the installed one. The places
  // between them are left open, so the search may gain one without a change here.
  EXPECT_EQ(run.err.rfind("quire-bind: no reader for aarch64 is installed: looked for " + beside + ", ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find(" or " + installed.string() + " (--reader names one)\n"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(At("arm")));
  const ToolRun list = Tool("--targets");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.rfind(std::string("x86_64   ") + QUIRE_READER_PATH + "\n", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("\naarch64  none: looked for " + beside + ", "), std::string::npos) << list.out;
}

// --strict keeps the refusals of characters the PC set lacks, '~' among
// them unless --tilde says what stands for it.
TEST_F(CommandLine, StrictKeepsTheRefusals) {
  WriteText(At("t.txt"), "~/x \u201Cy\u201D\n");
  const ToolRun strict = Tool(At("t.txt") + " --strict --image " + At("img"));
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find(":1:1: error: '~' is hidden"), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find(":1:5: error: character U+201C"), std::string::npos) << strict.err;
  // --tilde lifts the refusal of '~' alone. The quotation marks still stop the run, so the status
  // stays 1, and what is looked for is that the message about '~' is gone.
  const ToolRun tilde = Tool(At("t.txt") + " --strict --tilde=- --image " + At("img"));
  EXPECT_EQ(tilde.status, 1);
  EXPECT_EQ(tilde.err.find("error: '~'"), std::string::npos) << tilde.err;
  EXPECT_FALSE(fs::exists(At("img")));
  const ToolRun plain = Tool(At("t.txt") + " --tilde error --image " + At("img"));
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find(":1:1: error: '~' is hidden"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find("U+201C"), std::string::npos) << "stand-ins still go in: " << plain.err;
}

// A bind that worked says what it made, on standard error; -q keeps quiet.
TEST_F(CommandLine, ASuccessSaysWhatItMade) {
  std::string text = "@section One\n" + Prose(600, 8) + "@section Two\nlast\n";
  WriteText(At("notes.txt"), text);
  const ToolRun run = Tool(At("notes.txt") + " -o " + At("notes") + " --reader " + QUIRE_READER_PATH);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // 600 lines of prose and the one after the second directive make 601, as directives are no lines
  // of the text. The sizes that follow depend on the word choice and are not compared.
  const std::string start = At("notes") + ": 601 lines, 2 sections, text block ";
  ASSERT_EQ(run.err.substr(0, start.size()), start) << run.err;
  const std::string rest = run.err.substr(start.size());
  EXPECT_NE(rest.find(" bytes ("), std::string::npos) << rest;
  EXPECT_NE(rest.find("% of the text), reader "), std::string::npos) << rest;
  const std::string why = " MB; classic: the text fits the PC set and the classic limits\n";
  EXPECT_EQ(rest.substr(rest.size() - why.size()), why) << rest;
  const ToolRun image = Tool(At("notes.txt") + " --image " + At("img"));
  EXPECT_EQ(image.err.find(", reader"), std::string::npos) << image.err;
  EXPECT_EQ(image.err.rfind(At("img") + ": 601 lines, 2 sections", 0), 0u) << image.err;
  WriteText(At("quoted.txt"), "\u201Cquoted\u201D\n");
  const ToolRun quiet = Tool(At("quoted.txt") + " --kind classic -q --image " + At("img2"));
  EXPECT_EQ(quiet.status, 0);
  // -q drops the summary and nothing else, so the warning is all that is left and is compared
  // whole.
  EXPECT_EQ(quiet.err, At("quoted.txt") + ": warning: 2 characters the PC set lacks replaced by stand-ins: "
                                           "\u201C 1, \u201D 1; --strict refuses them\n")
      << "warnings stay";
}

// A Latin-1 text binds as the text it is, and its dump is UTF-8.
TEST_F(CommandLine, ALatinOneTextBinds) {
  WriteText(At("old.txt"), "Caf\xE9 cr\xE8me \x93" "br\xFBl\xE9" "e\x94\r\n\xA9 1998\r\n");
  const ToolRun run = Tool(At("old.txt") + " --kind classic --image " + At("img"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(At("old.txt") + ":1:4: warning: the text is not valid UTF-8"), std::string::npos) << run.err;
  const ToolRun dump = Tool("--dump " + At("img"));
  EXPECT_NE(dump.out.find("\nCaf\u00E9 cr\u00E8me \"br\u00FBl\u00E9e\"\n(c) 1998\n"), std::string::npos) << dump.out;
}

// A manuscript made by another program from the format's description (here
// by hand: a byte 255, scheme 25 and a '~' that a bind from a source would
// never give) is attached as it is, from its pieces or its image: the
// reader, the image and the pieces hold exactly its bytes, which load.
TEST_F(CommandLine, AttachesPiecesAndImagesByteForByte) {
  FixtureOptions options;
  options.schemeNumber = 25;
  options.sections = {{"One", 1}, {"Two", 2}};
  const Manuscript made = MakeManuscript({"a ~tilde and \xFF", "\x06" "bold" "\x05"}, options);
  const std::vector<uint8_t> header = WriteHeader(made.header), words = WriteWordTable(made.words);
  fs::create_directories(At("made"));
  WriteText(At("made/header.bin"), std::string(header.begin(), header.end()));
  WriteText(At("made/words.bin"), std::string(words.begin(), words.end()));
  WriteText(At("made/text.bin"), std::string(made.text.begin(), made.text.end()));
  // This order, header, words, text, is the one of an image. The files in the folder are told
  // apart by name, so the order is fixed only here.
  const std::string image = ReadText(At("made/header.bin")) + ReadText(At("made/words.bin")) +
                            ReadText(At("made/text.bin"));
  // The image appended to a reader that -o wrote.
  const auto appended = [&](const std::string& reader) {
    const std::string bytes = ReadText(reader);
    const std::vector<uint8_t> file(bytes.begin(), bytes.end());
    const std::optional<AppendedImage> found = FindTrailer(file);
    // Where no trailer is found the answer is a text that cannot equal the image, so the
    // comparison fails instead of reading past an empty result.
    return found ? bytes.substr(found->offset, found->length) : std::string("(none)");
  };
  const std::string reader = std::string(" --reader ") + QUIRE_READER_PATH;
  ToolRun run = Tool("--from pieces " + At("made") + " -o " + At("r1") + " --image " + At("i1") + reader);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadText(At("i1")), image);
  EXPECT_EQ(appended(At("r1")), image);
  // Uses the image the first run wrote, so pieces to image and image to pieces are tested as one
  // round.
  run = Tool("--from image " + At("i1") + " -o " + At("r2") + " --pieces " + At("p2") + reader);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(appended(At("r2")), image);
  for (const char* piece : {"header.bin", "text.bin", "words.bin"}) {
    EXPECT_EQ(ReadText(At("p2/") + piece), ReadText(At("made/") + piece)) << piece;
  }
  Manuscript loaded;
  std::string error;
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  ASSERT_TRUE(LoadManuscriptImage(bytes, loaded, error)) << error;
  // A bind through a dump would have made this 18. It is still 25, so the bytes went through
  // without being taken apart and written anew.
  EXPECT_EQ(loaded.header.schemeNumber, 25);
  EXPECT_EQ(loaded.text, made.text);
}

// What is not a sound manuscript is refused with the loader's reason, and
// an option that shapes a text has no place in an attach.
TEST_F(CommandLine, AttachRefusals) {
  const Manuscript made = MakeManuscript({"a line"});
  const std::vector<uint8_t> header = WriteHeader(made.header), words = WriteWordTable(made.words);
  fs::create_directories(At("cut"));
  // One byte short of the 36,946 of a whole header; the other two pieces are sound, so the message
  // must be about the header.
  WriteText(At("cut/header.bin"), std::string(header.begin(), header.end() - 1));
  WriteText(At("cut/words.bin"), std::string(words.begin(), words.end()));
  WriteText(At("cut/text.bin"), std::string(made.text.begin(), made.text.end()));
  WriteText(At("short.img"), "not a manuscript");
  // The status separates the cases: what is wrong with the manuscript gives 1, an option out of
  // place gives 2. In the last row the options are refused before the file, which is no manuscript
  // either, comes into it.
  const struct {
    const char* what;
    std::string arguments;
    int status;
    std::string err;
  } cases[] = {
      {"a cut header", "--from pieces " + At("cut") + " --image " + At("x"), 1,
       "quire-bind: " + At("cut") + ": error: header.bin has 36,945 bytes"},
      {"no pieces", "--from pieces " + At("none") + " --image " + At("x"), 1,
       "quire-bind: " + At("none") + ": error: cannot read header.bin, text.bin and words.bin in it"},
      {"a short image", "--from image " + At("short.img") + " --image " + At("x"), 1,
       "quire-bind: " + At("short.img") + ": error: the manuscript has 16 bytes"},
      {"a folder as an image", "--from image " + At("cut") + " --image " + At("x"), 1,
       "quire-bind: " + At("cut") + ": error: a folder, not an image"},
      {"an option that shapes a text", "--from image " + At("short.img") + " --wrap --image " + At("x"), 2,
       "quire-bind: --from image attaches a manuscript as it is"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.what;
  }
  EXPECT_FALSE(fs::exists(At("x")));
}

// Markdown is bounded before the parser sees it: a table row of more cells
// than a page can show, an overlong line, more marks than the parser is
// given or a text larger than the kind's bound (far larger than a classic
// manuscript holds) is refused with its figure, and a source of the worst
// kinds within the bounds binds (or is refused by the binder) in a little
// time and memory.
TEST_F(CommandLine, MarkdownBounds) {
  const auto row = [](int cells) { return "|" + Repeat("a|", cells) + "\n"; };
  const auto rule = [](int cells) { return "|" + Repeat("-|", cells) + "\n"; };
  // Lines of 16 KB of unit, up to the whole source's limit.
  const auto lines = [](const std::string& unit) {
    // The unit is repeated up to 16,383 bytes and a line end added, half of what a Markdown line
    // may have. For "*a" that is 8,191 times, a line of 16,383 bytes, and eight of them make
    // 131,064, just under the classic bound.
    const std::string line = Repeat(unit, static_cast<int>(16383 / unit.size())) + "\n";
    return Repeat(line, static_cast<int>(131072 / line.size()));
  };
  // The table error is placed at the bar that closes the 1,000th cell. With an outer bar in column
  // 1 and two characters a cell that is column 2001; without the outer bar it is 2000. For the
  // classic kind the size is refused before the marks are counted.
  const struct {
    const char* what;
    std::string source;
    std::string err;  // the refusal; empty: none of the bounds refuses it
    std::string options = "";
  } cases[] = {
      {"brackets, 1 MB", std::string(524288, '[') + std::string(524288, ']'),
       ": error: the Markdown text has 1,048,576 marks and line ends, 524,288 over the limit of 524,288"},
      {"brackets, 1 MB, for the classic kind", std::string(524288, '[') + std::string(524288, ']'),
       ": error: the Markdown text is 1,048,576 bytes, 917,504 over the limit of 131,072", " --kind classic"},
      {"one mark too many", std::string(524289, '*'),
       ": error: the Markdown text has 524,289 marks and line ends, 1 over the limit of 524,288"},
      {"a text over 4 MiB", Repeat(std::string(1023, 'a') + "\n", 4096) + "a",
       ": error: the Markdown text is 4,194,305 bytes, 1 over the limit of 4,194,304"},
      {"a table of 20,000 columns", row(20000) + rule(20000),
       ":1:2001: error: the line has 20,000 table cells, 19,000 over the limit of 1,000 for a table row"},
      {"a row of 1,001 cells", row(1001) + rule(1001),
       ":1:2001: error: the line has 1,001 table cells, 1 over the limit of 1,000 for a table row"},
      {"cells without the outer bars", Repeat("a|", 1000) + "a\n",
       ":1:2000: error: the line has 1,001 table cells, 1 over the limit of 1,000"},
      {"escaped bars part no cells", Repeat("a\\|", 1200) + "\n", ""},
      {"a long line", std::string(32769, 'a') + "\n",
       ":1:1: error: the line is 32,769 bytes long, 1 over the limit of 32,768 for a Markdown line"},
      {"brackets on one long line", std::string(40000, '[') + std::string(40000, ']'),
       ":1:1: error: the line is 80,000 bytes long"},
      {"a table of 1,000 columns", row(1000) + rule(1000) + Repeat(row(1000), 60), ""},
      {"runs of emphasis marks", lines("*a"), ""},
      {"runs of brackets", Repeat(std::string(16383, '[') + "\n", 4) + Repeat(std::string(16383, ']') + "\n", 4), ""},
      {"open links", lines("[a]("), ""},
      {"one paragraph of words", lines("word "), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(At("big.md"), c.source);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = Tool(At("big.md") + " --image " + At("img") + c.options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An empty err does not mean success: the binder may still refuse the text for a reason of its
    // own. The status is therefore not checked, only that none of these bounds spoke.
    if (c.err.empty()) {
      EXPECT_EQ(run.err.find("over the limit of 1,000 for"), std::string::npos) << run.err.substr(0, 300);
      EXPECT_EQ(run.err.find("for a Markdown line"), std::string::npos) << run.err.substr(0, 300);
      EXPECT_EQ(run.err.find("the Markdown text is"), std::string::npos) << run.err.substr(0, 300);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.substr(0, At("big.md").size() + c.err.size()), At("big.md") + c.err) << run.err;
    }
    // Only guards against the quadratic table and the parser's node per
    // mark: the sanitizers' share makes any figure near 64 MB meaningless
    // here (a release build takes under 50 MB and a fraction of a second).
    EXPECT_LT(seconds, 60.0);
    struct rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // The figure is the largest of all children waited for so far in this process, so it does not
    // fall again between cases, and a heavy child of an earlier test counts as well. Linux gives
    // it in kilobytes.
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "kilobytes, sanitizers' share included";
  }
}

// Markdown over the classic kind's bound binds as the Unicode kind, which
// has none of its text block's limits.
TEST_F(CommandLine, MarkdownOverTheClassicBoundBindsAsUnicode) {
  std::string text;
  for (int i = 1; i <= 7000; ++i) {
    // A heading comes before paragraphs 1, 1001 and so on to 6001, which gives the 7 sections the
    // summary must name.
    if (i % 1000 == 1) text += "# Part " + std::to_string(i / 1000 + 1) + "\n\n";
    text += "Paragraph " + std::to_string(i) + " has *words*, a [link](https://example.org/" + std::to_string(i) +
            ") and `code`, as a README has them.\n\n";
  }
  // Makes sure that the text lies well over the classic bound of 131,072 bytes; if the paragraphs
  // shrank, the test would show nothing.
  ASSERT_GT(text.size(), size_t{512} << 10);
  WriteText(At("long.md"), text);
  const ToolRun run = Tool(At("long.md") + " --image " + At("img"));
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
  EXPECT_NE(run.err.find("7 sections"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Unicode"), std::string::npos) << run.err;
  const ToolRun classic = Tool(At("long.md") + " --image " + At("img") + " --kind classic");
  EXPECT_EQ(classic.status, 1);
  EXPECT_NE(classic.err.find("over the limit of 131,072"), std::string::npos) << classic.err;
}

// Writes block into pipe again and again, up to total bytes or the first
// write that fails (which may still count as whole); gives the bytes written.
size_t Feed(std::FILE* pipe, const std::string& block, size_t total) {
  size_t sent = 0;
  while (sent < total) {
    // The last block is cut to what is left, so no more than total is offered. What fwrite took
    // may still sit in a buffer, so the count can run ahead of what the other side has read.
    const size_t n = std::fwrite(block.data(), 1, std::min(block.size(), total - sent), pipe);
    if (n == 0 || std::ferror(pipe)) break;
    sent += n;
  }
  return sent;
}

// A huge source is refused from a count of its lines or bytes, quickly and
// in a little memory: only the lines' count is kept, never the bytes. A
// pipe, which may never end, is read no further than the kept bytes' limit.
TEST_F(CommandLine, AHugeSourceIsRefusedQuicklyInLittleMemory) {
  // Without this the first write after the tool has closed its end would kill the test program.
  // Ignored, the signal turns into a failed write, which ends Feed. The setting stays for the rest
  // of the process.
  std::signal(SIGPIPE, SIG_IGN);  // the binary source is refused before it is all written
  // The messages stop in the middle of their figure, since how much was read when the refusal came
  // is not fixed to the byte. A block is about 64 KiB: the line of 52 bytes, 1,260 times, is
  // 65,520.
  const struct {
    const char* what;
    std::string block;
    std::string err;
  } cases[] = {
      {"many lines", Repeat("a line of an ordinary text, as long files have them\n", 1260),
       "<stdin>:16801:1: error: the text has more than 8"},
      {"one long line", std::string(65536, 'x'), "<stdin>: error: the source is more than 4,2"},
      {"binary", std::string(65536, '\0'), "<stdin>: error: not a text file (binary data at byte 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The classic kind's limits; the Unicode kind's are far larger.
    const std::string command = std::string(QUIRE_BIND_PATH) + " - --kind classic --image " + At("img") + " 2>" + At("err");
    const auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    const size_t sent = Feed(pipe, c.block, size_t{200} << 20);
    // 200 MiB were on offer. The allowance of 8 covers what the binder reads before it gives up
    // and what the pipe and the buffers had already taken in.
    EXPECT_LT(sent, size_t{8} << 20) << "the binder stopped reading";
    // pclose waits for the tool, so the message file is complete when it is read and the child's
    // memory is counted below.
    const int status = ::pclose(pipe);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadText(At("err"));
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
    // Only a guard against reading on and on: a shared, loaded machine makes
    // any tighter figure flaky (a release build takes well under a second).
    EXPECT_LT(seconds, 30.0);
    struct rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kilobytes, sanitizers' share included";
  }
  EXPECT_FALSE(fs::exists(At("img")));
}

// The Unicode kind keeps up to 256 MiB of a source; a pipe that brings more
// is read no further than that (it may never end) and refused with the
// figure, the rest never read.
TEST_F(CommandLine, APipeOverTheUnicodeBoundIsRefusedUnread) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string command = std::string(QUIRE_BIND_PATH) + " - --image " + At("img") + " 2>" + At("err");
  const auto start = std::chrono::steady_clock::now();
  std::FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  const std::string block = Repeat("a line of an ordinary text, as long files have them\n", 1260);
  const size_t sent = Feed(pipe, block, size_t{320} << 20);
  // 256 MiB is the bound of 268,435,456 bytes; the 4 above it leave room for the pipe and the
  // buffers. That 320 were offered shows that the tool stopped by itself.
  EXPECT_LT(sent, size_t{260} << 20) << "the binder stopped reading at its bound";
  const int status = ::pclose(pipe);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadText(At("err"));
  EXPECT_EQ(err.substr(0, 34), "<stdin>: error: the source is more") << err;
  EXPECT_NE(err.find("; 268,435,456 bytes are read at most"), std::string::npos) << err;
  // The first line end is also the last character, so nothing follows the one message, such as
  // complaints about the part that was read.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one message: " << err;
  EXPECT_LT(seconds, 120.0) << "only a guard against reading on and on";
  EXPECT_FALSE(fs::exists(At("img")));
}

}  // namespace
}  // namespace quire
