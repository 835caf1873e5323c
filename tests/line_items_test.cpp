// The one line reading for both kinds, and the Unicode kind's image: what
// items a stored line gives, what the writer and the loader agree on, and
// which damaged images the loader refuses.
#include <gtest/gtest.h>

#include <functional>

#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "screen/charset.h"
#include "support/fixture.h"

namespace quire {
namespace {

// Items as tokens: a character of width 1 as itself, another width after a
// colon, a word's characters with their length and place, <S> a style.
std::string Describe(const Manuscript& m, LineNumber n) {
  // ReadItem returns false at the end of the line, so a line without items gives an empty string.
  // The tests rely on that for empty lines and for line numbers outside the manuscript.
  std::string out;
  LineReader r = StartReading(m, n);
  for (LineItem item; ReadItem(r, item);) {
    if (!out.empty()) out += ' ';
    switch (item.kind) {
      case ItemKind::Style: out += "<" + std::to_string(item.style) + ">"; break;
      case ItemKind::Tab: out += "TAB"; break;
      case ItemKind::Hidden: out += "HIDDEN"; break;
      case ItemKind::Char:
        AppendUtf8(out, item.ch);
        if (item.width != 1) out += ":" + std::to_string(item.width);
        // A wordLength of 0 marks a character that did not come from a word code. The index counts
        // from 0, so word "w1" prints as "w/2.0 1/2.1".
        if (item.wordLength != 0) out += "/" + std::to_string(item.wordLength) + "." + std::to_string(item.wordIndex);
        break;
    }
  }
  return out;
}

// Bytes from 127 up have two readings. In a compressed line \x7F is the first word, while after a
// leading \x01 or in an uncompressed line it is the character ⌂. The rows pin both.
TEST(LineItems, ClassicTable) {
  struct Case {
    const char* what;
    bool compressed;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"plain characters", false, "ab", "a b"},
      {"a PC code maps through the table", false, "\x84\xB3\x01", "ä │ ☺"},
      {"TAB, style and '~' keep their kinds", false, "\t\x06~\x05", "TAB <6> HIDDEN <5>"},
      {"a word gives its characters with its length", true, "\x7F!", "w/2.0 1/2.1 !"},
      {"a literal line has no words", true, "\x01\x7F", "⌂"},
      {"an uncompressed line keeps byte 127 a character", false, "\x7F", "⌂"},
      {"empty line", true, "", ""},
  };
  for (const Case& c : cases) {
    FixtureOptions o;
    o.compressed = c.compressed;
    for (int e = 1; e <= 128; ++e) o.words.push_back("w" + std::to_string(e));
    const Manuscript m = MakeManuscript({c.stored}, o);
    EXPECT_EQ(Describe(m, 1), c.expected) << c.what;
  }
}

TEST(LineItems, ClassicCodesAndLineText) {
  FixtureOptions o;
  o.compressed = true;
  for (int e = 1; e <= 128; ++e) o.words.push_back("w" + std::to_string(e));
  const Manuscript m = MakeManuscript({"\x01\x84~\t\x06" "b", "b\x7F"}, o);
  LineReader r = StartReading(m, 1);
  LineItem item;
  ASSERT_TRUE(ReadItem(r, item));
  // The first item is already past the literal mark, and code keeps the stored byte, while the
  // character in ch is the Unicode one.
  EXPECT_EQ(item.code, 0x84);
  // LineText keeps '~' with either flag and turns the TAB into eight spaces. The flag decides only
  // whether the style byte \x06 stays.
  EXPECT_EQ(LineText(m, 1, false), "ä~        b");
  EXPECT_EQ(LineText(m, 1, true), "ä~        \x06" "b");
  EXPECT_EQ(LineText(m, 2, true), "bw1");
  // Line numbers count from 1, so 0 and 3 lie on either side of the two lines and read as empty.
  EXPECT_EQ(Describe(m, 0), "");
  EXPECT_EQ(Describe(m, 3), "");
  EXPECT_EQ(TotalLines(m), 2u);
}

UnicodeFront SmallFront() {
  UnicodeFront f;
  f.title = "Ünïcode 中文";
  f.leftMargin = 2;
  f.schemeNumber = 5;
  f.sectionNames = {"Ελληνικά", "日本語"};
  f.sectionStarts = {1, 3};
  f.infoLines = {"~ one", "two"};
  f.menuHeaderLines = {"Меню"};
  return f;
}

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed load the test is marked as failed but still runs on with m, so callers
// assert the line count where they depend on it.
Manuscript LoadUnicode(const std::vector<uint8_t>& image) {
  Manuscript m;
  std::string error;
  EXPECT_TRUE(LoadManuscriptImage(image, m, error)) << error;
  return m;
}

// Unlike the classic kind, TAB is no item of its own here: as a control byte it shows as '^' and
// the character 64 places higher, so 9 gives "^ I" and 27 gives "^ [". Style bytes are taken out
// before that rule applies.
TEST(LineItems, UnicodeTable) {
  struct Case {
    const char* what;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII", "ab", "a b"},
      {"'~' and TAB are characters", "~\t", "~ ^ I"},
      {"wide characters take two columns", "中文", "中:2 文:2"},
      {"a combining mark takes none", "e\xCC\x81", "e \xCC\x81:0"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80:2"},
      {"style switches", "\x06" "b\x05\x10" "i\x11\x03" "u\x04", "<6> b <5> <16> i <17> <3> u <4>"},
      {"a control byte shows as ^X", "\x1b[", "^ [ ["},
      {"DEL shows as ^?", "\x7f", "^ ?"},
      {"bytes that are not UTF-8", "a\xFF\xC3", "a \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"a C1 control and a bidirectional override", "\xC2\x85\xE2\x80\xAE", "\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"empty line", "", ""},
  };
  std::string text;
  // The rows share one image, with row i stored as line i + 1. A stored value must not contain LF,
  // or the rows after it would be compared with the wrong lines.
  for (const Case& c : cases) text += c.stored + "\n";
  const Manuscript m = LoadUnicode(WriteUnicodeImage(SmallFront(), text));
  // Stops here if the count is off, since the comparisons below would then pair rows with other
  // rows' lines.
  ASSERT_EQ(TotalLines(m), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Describe(m, static_cast<LineNumber>(i + 1)), cases[i].expected) << cases[i].what;
  }
  EXPECT_EQ(Describe(m, 0), "");
  EXPECT_EQ(Describe(m, static_cast<LineNumber>(std::size(cases) + 1)), "");
}

TEST(UnicodeImage, FrontRoundTrip) {
  const Manuscript m = LoadUnicode(WriteUnicodeImage(SmallFront(), "a\nb\nc\n"));
  EXPECT_EQ(m.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(LabelUtf8(m, Label::Title, 0), "Ünïcode 中文");
  // Labels are counted from 0 but SectionStart counts from 1: label 1 and section 2 are the same
  // section. The header's sectionStarts array counts from 0 again.
  EXPECT_EQ(LabelUtf8(m, Label::Section, 1), "日本語");
  EXPECT_EQ(LabelUtf8(m, Label::Info, 0), "~ one");
  EXPECT_EQ(LabelUtf8(m, Label::MenuHeader, 0), "Меню");
  // An index past the last label gives an empty string, and a section number past the last one
  // gives start 0, which is no line number.
  EXPECT_EQ(LabelUtf8(m, Label::Info, 2), "");
  EXPECT_EQ(SectionCount(m), 2);
  EXPECT_EQ(SectionStart(m, 2), 3u);
  EXPECT_EQ(SectionStart(m, 3), 0u);
  // The classic header, for code that reads only it: PC codes, '?' for the rest.
  EXPECT_EQ(m.header.title.text(), "\x9An\x8B" "code ??");
  EXPECT_EQ(m.header.sectionCount, 2);
  EXPECT_EQ(m.header.sectionStarts[1], 3);
  EXPECT_EQ(m.header.leftMargin, 2);
  EXPECT_EQ(m.header.schemeNumber, 5);
  EXPECT_EQ(m.header.lineCount, 3);
  EXPECT_EQ(LineText(m, 2, false), "b");
  // OpenLine reads only the classic kind.
  EXPECT_EQ(OpenLine(m, 1).length, 0u);
}

TEST(UnicodeImage, ManyPiecesReadInAnyOrder) {
  std::string text;
  // More lines than 16 bits can count. The classic header's lineCount then stays at 65535 instead
  // of wrapping to 70000 - 65536 = 4464, and TotalLines gives the real number.
  const LineNumber count = 70000;
  for (LineNumber n = 1; n <= count; ++n) text += "line " + std::to_string(n) + " ~ Σ\n";
  const std::vector<uint8_t> image = WriteUnicodeImage(UnicodeFront{}, text);
  const Manuscript m = LoadUnicode(image);
  ASSERT_EQ(TotalLines(m), count);
  EXPECT_GT(m.unicode->pieces.size(), 5u);
  EXPECT_EQ(m.header.lineCount, 65535);
  for (const LineNumber n : {count, LineNumber{1}, LineNumber{35000}, LineNumber{2}, count - 1, LineNumber{65536}}) {
    EXPECT_EQ(LineText(m, n, true), "line " + std::to_string(n) + " ~ Σ");
  }
  // Only a few decoded pieces are kept.
  EXPECT_LE(m.unicode->cache.size(), 8u);
  // The same text gives the same bytes.
  EXPECT_EQ(WriteUnicodeImage(UnicodeFront{}, text), image);
}

// Text given to the writer in parts, whatever their bounds (a part may end
// inside a line or a character, or hold many pieces), makes the image that
// the whole text makes, piece for piece.
TEST(UnicodeImage, TextInPartsMakesTheSameImage) {
  std::string text;
  for (int n = 1; n <= 30000; ++n) text += "line " + std::to_string(n) + " ~ Σ 中文\n";
  const struct {
    const char* what;
    std::string text;
  } texts[] = {{"many pieces", text}, {"no LF at the end", text + "last"}, {"one line", "a\n"}, {"empty", ""}};
  // The short texts cover the ends of the writer's work: a last line without LF, a text that is
  // one small piece, and no text at all.
  for (const auto& t : texts) {
    SCOPED_TRACE(t.what);
    const std::vector<uint8_t> whole = WriteUnicodeImage(SmallFront(), t.text);
    // Parts of one byte split each Σ and each wide character. The sizes around kPieceTextTarget
    // make part bounds fall just before and just after the point where a piece is full, where a
    // writer that looked only at whole parts would cut differently.
    for (const size_t part : {size_t{1}, size_t{7}, size_t{4096}, kPieceTextTarget - 1, kPieceTextTarget + 3}) {
      UnicodeWriter writer;
      // substr shortens the last part to what is left. For the empty text the loop does not run,
      // so FinishUnicodeImage must also work on a writer that was given nothing.
      for (size_t at = 0; at < t.text.size(); at += part) AddUnicodeText(writer, std::string_view(t.text).substr(at, part));
      EXPECT_EQ(FinishUnicodeImage(writer, SmallFront()), whole) << "parts of " << part;
    }
  }
  const Manuscript m = LoadUnicode(WriteUnicodeImage(SmallFront(), text));
  ASSERT_EQ(TotalLines(m), 30000u);
  EXPECT_EQ(LineText(m, 30000, true), "line 30000 ~ Σ 中文");
  EXPECT_GT(m.unicode->pieces.size(), 3u);
}

// A view's fast level stores the same lines.
TEST(UnicodeImage, AFastLevelKeepsTheLines) {
  std::string text;
  const LineNumber count = 40000;
  for (LineNumber n = 1; n <= count; ++n) text += "line " + std::to_string(n) + " ~ \u4E2D\n";
  UnicodeFront front;
  front.title = "T";
  const std::vector<uint8_t> bound = WriteUnicodeImage(front, text);
  const std::vector<uint8_t> viewed = WriteUnicodeImage(front, text, kViewCompressionLevel);
  // Different bytes show that the level had an effect; otherwise the loop below would read the
  // same image twice and prove nothing about the fast one.
  EXPECT_NE(viewed, bound);
  for (const std::vector<uint8_t>* image : {&bound, &viewed}) {
    const Manuscript m = LoadUnicode(*image);
    ASSERT_EQ(TotalLines(m), count);
    EXPECT_GT(m.unicode->pieces.size(), 2u);
    for (const LineNumber n : {LineNumber{1}, LineNumber{20000}, count}) {
      EXPECT_EQ(LineText(m, n, true), "line " + std::to_string(n) + " ~ \u4E2D");
    }
  }
}

// Overwrites four bytes with the lowest byte first: 100000 (0x000186A0) is stored as A0 86 01 00.
// The image must already reach at + 4, as nothing is inserted.
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each case spoils one thing in a sound image and expects the loader's message for just that
// fault. Of the fixed fields, the cases change the line count at 24, the piece count at 28 and the
// front's size at 32.
TEST(UnicodeImage, DamagedImagesAreRefused) {
  UnicodeFront front;
  front.title = "T";
  front.sectionNames = {"S"};
  front.sectionStarts = {2};
  const std::vector<uint8_t> sound = WriteUnicodeImage(front, "one\ntwo\nthree\n");
  // The front: 5 settings, title (2 bytes), 0 menu header lines, 1 section
  // "S" (3 bytes), 0 info lines, one start (4 bytes).
  const size_t frontAt = kUnicodeFixedSize;
  // The sum is 16. Counted from frontAt, the title's length is at 5 and its "T" at 6, the section
  // count at 8, the "S" at 10 and the start at 12, which are the offsets the cases use.
  const size_t frontSize = 5 + 2 + 1 + 3 + 1 + 4;
  // The index entry holds, four bytes each, the piece's first line, line count, text size, stored
  // size and stored position, at offsets 0, 4, 8, 12 and 16. The text is 14 bytes, so a text size
  // of 13 contradicts the frame.
  const size_t indexAt = frontAt + frontSize;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* expected;
  };
  const Case cases[] = {
      {"cut short", [](auto& b) { b.pop_back(); }, "where it gives its length"},
      {"only the fixed fields' start", [](auto& b) { b.resize(20); }, "too few for its fixed fields"},
      {"no lines", [](auto& b) { Put32(b, 24, 0); }, "0 lines"},
      {"no pieces", [](auto& b) { Put32(b, 28, 0); }, "0 pieces"},
      {"front past the end", [](auto& b) { Put32(b, 32, 100000); }, "pass the image's end"},
      {"front longer than its fields", [=](auto& b) { Put32(b, 32, frontSize + 1); }, "follow the front's last field"},
      {"margin over 80", [=](auto& b) { b[frontAt] = 81; }, "left margin 81"},
      {"scheme over 18", [=](auto& b) { b[frontAt + 1] = 19; }, "colour scheme 19"},
      {"menu colours 0", [=](auto& b) { b[frontAt + 2] = 0; }, "menu colours 0"},
      {"a title not UTF-8", [=](auto& b) { b[frontAt + 6] = 0xFF; }, "the title holds byte 1, which is not UTF-8"},
      {"a control in a name", [=](auto& b) { b[frontAt + 10] = 0x1B; }, "sections 1 holds the control character 27"},
      {"57 sections", [=](auto& b) { b[frontAt + 8] = 57; }, "57 sections"},
      {"a section past the last line", [=](auto& b) { Put32(b, frontAt + 12, 4); }, "section 1 starts at line 4"},
      {"a piece at another line", [=](auto& b) { Put32(b, indexAt, 2); }, "piece 1 begins at line 2"},
      {"a piece of no lines", [=](auto& b) { Put32(b, indexAt + 4, 0); }, "piece 1 has 0 lines"},
      {"a piece with fewer lines than the manuscript", [=](auto& b) { Put32(b, indexAt + 4, 2); }, "the pieces hold 2 lines, not 3"},
      {"a piece's text size not its frame's", [=](auto& b) { Put32(b, indexAt + 8, 13); }, "not one compressed frame"},
      {"a piece stored elsewhere", [=](auto& b) { Put32(b, indexAt + 16, 7); }, "is stored at byte 7"},
      {"a piece past the end", [=](auto& b) { Put32(b, indexAt + 12, 100000); }, "past the image's"},
      {"a piece's frame damaged", [=](auto& b) { b[indexAt + kPieceEntrySize] ^= 0xFF; }, "not one compressed frame"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    std::vector<uint8_t> image = sound;
    c.damage(image);
    Manuscript m;
    std::string error;
    EXPECT_FALSE(LoadManuscriptImage(image, m, error)) << c.what;
    // The message is checked too, because an image refused for another reason would otherwise pass
    // as a success.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

// text as one frame of zstd's pre-1.0 format (v0.7: its magic number, a
// header giving a content size of one byte, one raw block, the end block),
// which the library decodes like any other frame.
std::vector<uint8_t> OldFormatFrame(const std::string& text) {
  // The size must fit one byte, so text may be at most 255 bytes long. It is written twice, as the
  // content size and as the last byte of the raw block's header.
  const auto n = static_cast<uint8_t>(text.size());
  std::vector<uint8_t> frame = {0x27, 0xB5, 0x2F, 0xFD, 0x20, n, 0x40, 0, n};
  frame.insert(frame.end(), text.begin(), text.end());
  frame.insert(frame.end(), {0xC0, 0, 0});
  return frame;
}

// No image holds a frame of an old format: the loader refuses one in the
// image and in a piece that comes later, where the library would have read
// it (and the static reader has no decoder for it).
TEST(UnicodeImage, FramesOfOldFormatsAreRefused) {
  const std::string text = "one\ntwo\nthree\n";
  const std::vector<uint8_t> sound = WriteUnicodeImage(UnicodeFront{}, text);
  // The default front is 9 bytes: 5 settings, one length byte for the empty title and three zero
  // counts. A change to the front's layout must be followed here, or the writes below hit other
  // fields.
  const size_t indexAt = kUnicodeFixedSize + 5 + 1 + 3;
  const size_t pieceAt = indexAt + kPieceEntrySize;
  // Keeps everything before the sound frame and puts the old one in its place. It holds the same
  // text, so the line count and text size in the index stay right.
  std::vector<uint8_t> image(sound.begin(), sound.begin() + pieceAt);
  const std::vector<uint8_t> old = OldFormatFrame(text);
  image.insert(image.end(), old.begin(), old.end());
  // The piece's stored size and the image's length, at byte 16, must match the new frame.
  // Otherwise the loader would refuse the image for its sizes and never get as far as the format.
  Put32(image, indexAt + 12, static_cast<uint32_t>(old.size()));
  Put32(image, 16, static_cast<uint32_t>(image.size()));
  Manuscript m;
  std::string error;
  EXPECT_FALSE(LoadManuscriptImage(image, m, error));
  EXPECT_NE(error.find("piece 1 is not one compressed frame"), std::string::npos) << error;

  ASSERT_TRUE(LoadManuscriptImage(sound, m, error)) << error;
  // The old frame is now offered as a second piece of three lines. A refused append must leave the
  // manuscript as it was, still with three lines, the last of them readable.
  EXPECT_FALSE(AppendUnicodePiece(m, 3, static_cast<uint32_t>(text.size()), old, error));
  EXPECT_NE(error.find("piece 2 is not one compressed frame"), std::string::npos) << error;
  ASSERT_EQ(TotalLines(m), 3u);
  EXPECT_EQ(LineText(m, 3, false), "three");
}

// What the loader's check of a frame's header lets through is found when
// the piece is decoded: its lines then read as empty, the others as they are.
TEST(UnicodeImage, PiecesDamagedPastTheirFrameHeaderReadEmpty) {
  const std::vector<uint8_t> sound = WriteUnicodeImage(UnicodeFront{}, "one\ntwo\n");
  const size_t indexAt = kUnicodeFixedSize + 5 + 1 + 3;
  const size_t pieceAt = indexAt + kPieceEntrySize;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The damage has to agree with the sizes and counts that the loader checks. In the first case
  // the image and the index both say one line, so only decoding shows that the frame holds two. A
  // zstd checksum is the frame's last four bytes, so size - 6 lies before it, in the block.
  const Case cases[] = {
      {"a frame that decodes to the wrong lines", [=](auto& b) { Put32(b, 24, 1), Put32(b, indexAt + 4, 1); }},
      {"a frame whose checksum fails", [](auto& b) { b.back() ^= 0x01; }},
      {"a frame whose text is changed", [=](auto& b) { b[b.size() - 6] ^= 0x01; }},
      {"bytes after the frame", [=](auto& b) {
         b.insert(b.end(), {0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0});  // an empty skippable frame
         // The stored size now covers the frame and the eight bytes after it, and the image's
         // length grows with it, so the extra bytes count as part of the piece.
         Put32(b, indexAt + 12, static_cast<uint32_t>(b.size() - pieceAt));
         Put32(b, 16, static_cast<uint32_t>(b.size()));
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = sound;
    c.damage(image);
    // LoadUnicode expects the load to succeed, which is half of what is tested: the damage must
    // show only when the line is read.
    const Manuscript m = LoadUnicode(image);
    EXPECT_EQ(LineText(m, 1, false), "") << c.what;
  }
}

TEST(UnicodeImage, ClassicImageStillLoadsAsClassic) {
  const Manuscript classic = MakeManuscript({"abc"});
  Manuscript m;
  std::string error;
  // The caller does not say which kind the bytes are. The loader tells from the image itself and
  // sets kind.
  ASSERT_TRUE(LoadManuscriptImage(JoinPieces(classic), m, error)) << error;
  EXPECT_EQ(m.kind, ManuscriptKind::Classic);
  EXPECT_EQ(LineText(m, 1, false), "abc");
}

}  // namespace
}  // namespace quire
