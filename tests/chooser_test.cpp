// The word chooser on real texts: every manuscript decodes to exactly the
// characters of its text, keeps to what the reader draws whole, and takes
// no more bytes (but a hair) than the chooser it replaced, kept in
// reference_chooser.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind.h"
#include "compress.h"
#include "front.h"
#include "manuscript/line_decoder.h"
#include "reference_chooser.h"
#include "screen/charset.h"
#include "support/files.h"
#include "support/fixture.h"

namespace quire {
namespace {

struct Text {
  std::string name;
  std::string source;  // markup
};

std::string Licence(const char* name) { return ReadText(std::string("/usr/share/common-licenses/") + name); }

std::string Manual(const std::string& formatted) {
  Translation t;
  TranslateManual(formatted, {}, t);
  return t.markup;
}

std::string Markdown(const std::string& source) {
  Translation t;
  TranslateMarkdown(source, {}, t);
  return t.markup;
}

// Every character of the PC set that a text may hold: alone, in words, in
// runs, at the start of a line (where 1 would be a literal mark), in lines
// that hold one and in lines that hold many.
std::string EveryPcCharacter() {
  std::string text;
  std::string all, half;
  for (int c = 1; c <= 255; ++c) {
    if (c == 3 || c == 4 || c == 5 || c == 6 || c == 9 || c == 10 || c == 13 || c == 16 || c == 17 || c == '~') continue;
    const std::string ch = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    all += ch;
    if (c % 2 == 0) half += ch;
    if (c >= 127) {
      text += "the word " + ch + "ber and " + ch + ch + " twice, the end\n";
      text += ch + " begins, " + ch + "\n";
    }
  }
  text += all + "\n" + half + "\n";
  text += Cp437ToUtf8("\x01") + " begins this line\n{b}" + Cp437ToUtf8("\x01") + "{/b} after a mark\n";
  for (int i = 0; i < 40; ++i) text += "plain words of the line " + std::to_string(i) + " and the rest of it\n";
  return text;
}

// Places where a word or a TAB meets the right edge: blanks and words
// starting at every column around 72 to 82, with a margin and without, and
// style codes that split words.
std::string RightEdge(int margin) {
  std::string text = "@margin " + std::to_string(margin) + "\n";
  for (int before = 60; before <= 84; ++before) {
    const std::string lead(static_cast<size_t>(before - margin), 'x');
    text += lead + "        the end\n";
    text += lead + "the quick brown\n";
    text += lead.substr(0, lead.size() / 2) + "{b}the{/b} quick {u}brown{/u} fox" + lead.substr(lead.size() / 2) + " the\n";
  }
  for (int i = 0; i < 30; ++i) text += std::string(static_cast<size_t>(i % 17), ' ') + "the quick brown fox jumps over the lazy dog\n";
  text += "\n        \n                \n";
  return text;
}

// One sentence on every line but for its number: the words must tile it
// from its start, each line alike.
std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + " of the text the binder keeps, with {b}bold{/b} words\n";
  return text;
}

std::vector<Text> Texts() {
  return {
      {"GPL-3", Licence("GPL-3")},
      {"LGPL-3", Licence("LGPL-3")},
      {"Apache-2.0", Licence("Apache-2.0")},
      {"GPL-2", Licence("GPL-2")},
      {"the guide", ReadText(QUIRE_SOURCE_DIR "/tests/classic/guide.txt")},
      {"a manual page", Manual(ReadText(QUIRE_SOURCE_DIR "/tests/classic/manual.man"))},
      {"a README", Markdown(ReadText(QUIRE_SOURCE_DIR "/tests/classic/readme.md"))},
      {"every PC character", EveryPcCharacter()},
      {"a sentence repeated with its number", Numbered(1000)},
      {"the right edge", RightEdge(0)},
      {"the right edge, margin 5", RightEdge(5)},
  };
}

Manuscript Bound(const std::string& source, bool compress) {
  Manuscript m;
  std::vector<Diagnostic> d;
  BindOptions options;
  options.compress = compress;
  options.kind = KindChoice::kClassic;
  EXPECT_TRUE(BindSource(source, "text", m, d, options)) << (d.empty() ? "" : d.front().message);
  return m;
}

// A stored line read back with its table: words and TABs as their
// characters, the literal mark left out.
std::string Decoded(const EncodedText& e, size_t l) {
  const std::string& stored = e.lines[l];
  const bool literal = e.compressed && !stored.empty() && stored[0] == 1;
  std::string out;
  for (size_t i = literal ? 1 : 0; i < stored.size(); ++i) {
    const auto b = static_cast<uint8_t>(stored[i]);
    if (b == kTabCode) out.append(8, ' ');
    else if (e.compressed && !literal && b >= kFirstWordCode && b <= kLastWordCode) out += e.words.at(b - kFirstWordCode);
    else out += stored[i];
  }
  return out;
}

// Unscrolled, nothing may reach column 80 from inside the view: a TAB
// stands wholly left of it or wholly right of it, a word of two or more
// characters ends by it or starts past it.
void ExpectDrawnWhole(const Manuscript& m) {
  for (uint16_t n = 1; n <= m.header.lineCount; ++n) {
    const StoredLine line = OpenLine(m, n);
    int t = m.header.leftMargin;
    for (size_t i = 0; i < line.length; ++i) {
      const uint8_t b = line.bytes[i];
      const bool word = IsWordCode(m, line, b);
      const int width = b == kTabCode ? 8 : word ? static_cast<int>(WordFor(m, b).size()) : IsStyleCode(b) ? 0 : 1;
      if (b == kTabCode) {
        ASSERT_TRUE(t <= 71 || t >= 80) << "TAB at " << t << " in line " << n;
      }
      if (word && width > 1) {
        ASSERT_TRUE(t + width <= 80 || t >= 80) << "word at " << t << " in line " << n;
      }
      t += width;
    }
  }
}

TEST(WordChooser, RealTextsDecodeToTheirCharactersInNoMoreBytesThanBefore) {
  for (const Text& text : Texts()) {
    SCOPED_TRACE(text.name);
    ASSERT_FALSE(text.source.empty());
    const Manuscript plain = Bound(text.source, false);
    const Manuscript m = Bound(text.source, true);
    ASSERT_EQ(plain.header.compressed, 0);
    ASSERT_NE(m.header.compressed, 0);
    const std::vector<std::string> lines = Expanded(plain, true);
    EXPECT_EQ(Expanded(m, true), lines);
    EXPECT_EQ(Expanded(m, false), Expanded(plain, false));
    ExpectDrawnWhole(m);

    const EncodeOptions options{.leftMargin = m.header.leftMargin};
    const EncodedText now = EncodeText(lines, options);
    const EncodedText before = reference::EncodeText(lines, options);
    EXPECT_EQ(now.textBytes, m.text.size());
    ASSERT_EQ(now.lines.size(), lines.size());
    ASSERT_EQ(before.lines.size(), lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
      // Style codes are stored as themselves in both.
      ASSERT_EQ(Decoded(now, l), lines[l]) << "line " << l + 1;
      ASSERT_EQ(Decoded(before, l), lines[l]) << "line " << l + 1;
    }
    // A hair: one part in 64. (Each real text here takes 1 to 4 % fewer
    // bytes than before; a greedy choice can still come out a little behind
    // on some small text, as on "every PC character", 1 % over.)
    EXPECT_LE(now.textBytes, before.textBytes + before.textBytes / 64)
        << "now " << now.textBytes << ", before " << before.textBytes;
  }
}

// Without vector instructions the chooser works out the same costs, so it
// stores the same bytes.
TEST(WordChooser, CostsWorkedOutWithoutVectorsGiveTheSameBytes) {
  for (const Text& text : Texts()) {
    SCOPED_TRACE(text.name);
    const Manuscript plain = Bound(text.source, false);
    const std::vector<std::string> lines = Expanded(plain, true);
    const EncodeOptions options{.leftMargin = plain.header.leftMargin};
    const EncodedText vector = EncodeText(lines, options);
    UseVectorCosts(false);
    const EncodedText scalar = EncodeText(lines, options);
    UseVectorCosts(true);
    EXPECT_EQ(scalar.words, vector.words);
    EXPECT_EQ(scalar.lines, vector.lines);
    EXPECT_EQ(scalar.origins, vector.origins);
    EXPECT_EQ(scalar.textBytes, vector.textBytes);
  }
}

// A line of more characters than a manuscript line holds (the binder
// never gives one) costs as much as a literal line held by characters the
// table lacks, without any: it is encoded like any other, the same bytes
// every time, and decodes to its characters.
TEST(WordChooser, LinesLongerThanALineHoldsAreEncodedTheSameEveryTime) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    lines.push_back("line " + std::to_string(i) + " of the reader, the manuscript and the page");
    if (i % 4 != 0) continue;
    std::string line;
    for (int w = 0; w < 50; ++w) line += "word" + std::to_string(w * 7 % 13) + " ";
    lines.push_back(line);
  }
  ASSERT_GT(lines[1].size(), 255u);
  const EncodedText first = EncodeText(lines, {});
  const EncodedText again = EncodeText(lines, {});
  EXPECT_EQ(again.words, first.words);
  EXPECT_EQ(again.lines, first.lines);
  ASSERT_EQ(first.lines.size(), lines.size());
  for (size_t l = 0; l < lines.size(); ++l) EXPECT_EQ(Decoded(first, l), lines[l]) << "line " << l + 1;
}

}  // namespace
}  // namespace quire
