// Binding for viewing: a text is bound into the kind that shows it fastest
// without losing anything, and shown whatever that kind cannot hold (lines
// past the limits; bound as the classic kind, characters the PC set lacks
// and lines too long); what changed or was left out is said, not refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "message/message.h"
#include "stream_view.h"
#include "support/files.h"
#include "view.h"

namespace quire {
namespace {

namespace fs = std::filesystem;

class Viewing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("quire-view-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binds the texts (name, content) for viewing, into the kind as chosen.
  bool View(const std::vector<std::pair<std::string, std::string>>& texts, ViewResult& result,
            KindChoice kind = KindChoice::kFitting) {
    ViewRequest request;
    request.bind.kind = kind;
    for (const auto& [name, content] : texts) {
      WriteText(dir_ / name, content);
      request.sources.push_back((dir_ / name).string());
    }
    return BindForViewing(request, result);
  }
  bool ViewClassic(const std::vector<std::pair<std::string, std::string>>& texts, ViewResult& result) {
    return View(texts, result, KindChoice::kClassic);
  }

  std::string Line(const Manuscript& m, LineNumber n) { return LineText(m, n, false); }

  fs::path dir_;
};

// The kind is the one that shows the text fastest and as it is: the
// classic kind, uncompressed, only for a text that fits it so; the image
// handed to the reader is the manuscript's.
TEST_F(Viewing, TheKindShownIsTheFastestThatKeepsTheText) {
  std::string hundredKb;
  for (int i = 1; hundredKb.size() < 100'000; ++i) hundredKb += "plain line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string text;
    ManuscriptKind kind;
  };
  const Case cases[] = {
      {"a small text of the PC set", "plain \u00E9t\u00E9 text\n", ManuscriptKind::Classic},
      {"a character the PC set lacks", "\u201Cquoted\u201D\n", ManuscriptKind::Unicode},
      {"a '~'", "~/notes\n", ManuscriptKind::Unicode},
      {"a text past the uncompressed text block", hundredKb, ManuscriptKind::Unicode},
  };
  for (const Case& c : cases) {
    ViewResult r;
    ASSERT_TRUE(View({{"a.txt", c.text}}, r)) << c.what;
    EXPECT_EQ(r.manuscript.kind, c.kind) << c.what;
    if (c.kind == ManuscriptKind::Classic) {
      EXPECT_EQ(r.manuscript.header.compressed, 0) << c.what;
    }
    EXPECT_TRUE(r.changes.empty()) << c.what << ": " << r.changes.front();
    EXPECT_EQ(r.leftOut, "") << c.what;
    Manuscript handed;
    std::string error;
    ASSERT_TRUE(LoadManuscriptImage(r.image, handed, error)) << c.what << ": " << error;
    EXPECT_EQ(handed.kind, c.kind) << c.what;
    ASSERT_EQ(TotalLines(handed), TotalLines(r.manuscript)) << c.what;
    EXPECT_EQ(Line(handed, TotalLines(handed)), Line(r.manuscript, TotalLines(handed))) << c.what;
  }
}

// What the classic kind would change or break shows as it is.
TEST_F(Viewing, ATextTheClassicKindCannotHoldShowsAsItIs) {
  ViewResult r;
  const std::string text = "\u4E2D\u6587 and \u201Cquotes\u201D in ~/dir, well\u2010known\n" + std::string(300, 'x') +
                           "\nbell \x07 and \x03 and \u202E\n";
  ASSERT_TRUE(View({{"a.txt", text}}, r));
  EXPECT_EQ(r.manuscript.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(Line(r.manuscript, 1), "\u4E2D\u6587 and \u201Cquotes\u201D in ~/dir, well\u2010known");
  EXPECT_EQ(Line(r.manuscript, 2), std::string(80, 'x')) << "a long line is wrapped to the page";
  EXPECT_EQ(Line(r.manuscript, 6), "bell ^G and ^C and \uFFFD") << "a control character is stored";
  EXPECT_TRUE(r.changes.empty()) << r.changes.front();
  // A code line over what a classic line holds stays one line.
  const std::string code = "```\n{{" + std::string(300, 'c') + "\n```\n";
  ASSERT_TRUE(View({{"a.md", code}}, r));
  EXPECT_EQ(Line(r.manuscript, 1), "    {{" + std::string(300, 'c'));
  // The lines past the classic limits, and a text far past its block, fit whole.
  std::string many;
  for (int i = 1; many.size() < 300'000; ++i) many += "line " + std::to_string(i) + "\n";
  const auto lines = static_cast<LineNumber>(std::count(many.begin(), many.end(), '\n'));
  ASSERT_TRUE(View({{"many.txt", "@section One\nx\n@section Two\n" + many}}, r));
  EXPECT_EQ(r.leftOut, "");
  EXPECT_EQ(TotalLines(r.manuscript), lines + 1);
  EXPECT_EQ(Line(r.manuscript, lines + 1), "line " + std::to_string(lines));
  EXPECT_EQ(SectionStart(r.manuscript, 2), 2u);
}

// Bound as the classic kind (--kind classic).
TEST_F(Viewing, WhatTheFormatCannotHoldIsShownAndSaid) {
  ViewResult r;
  ASSERT_TRUE(ViewClassic({{"a.txt", "\u4E2D\u6587 and \u201Cquotes\u201D\n" + std::string(300, 'x') + "\n"}}, r));
  EXPECT_EQ(Line(r.manuscript, 1), "?? and \"quotes\"");
  EXPECT_EQ(Line(r.manuscript, 2), std::string(80, 'x')) << "a long line is wrapped to the page";
  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_EQ(r.changes[0], (dir_ / "a.txt").string() +
                              ": 4 characters the PC set lacks shown as stand-ins: \u201C 1, \u201D 1, \u4E2D 1, \u6587 1");
  EXPECT_EQ(r.leftOut, "");
}

TEST_F(Viewing, APageLineLongerThanAStoredLineGoesOnInTheNext) {
  ViewResult r;
  const std::string code = "```\n{{" + std::string(300, 'c') + "\n```\n";
  ASSERT_TRUE(ViewClassic({{"a.md", code}}, r));
  EXPECT_EQ(Line(r.manuscript, 1), "    {{" + std::string(249, 'c'));
  EXPECT_EQ(Line(r.manuscript, 2), std::string(51, 'c'));
}

TEST_F(Viewing, LinesPastTheLimitsAreLeftOutAndCounted) {
  std::string many;
  for (int i = 1; i <= 20000; ++i) many += "line " + std::to_string(i) + "\n";
  ViewResult r;
  ASSERT_TRUE(ViewClassic({{"many.txt", many}}, r));
  const int shown = r.manuscript.header.lineCount;
  EXPECT_GT(shown, 10000) << "compressed, more of the text fits";
  EXPECT_LT(shown, 20000);
  EXPECT_EQ(r.leftOut, "Only " + Grouped(static_cast<size_t>(shown)) + " of 20,000 lines fit; " +
                           Grouped(static_cast<size_t>(20000 - shown)) + " left out");
  EXPECT_EQ(r.manuscript.header.infoLines[0].text(), r.leftOut) << "the info box says it";
  EXPECT_EQ(Line(r.manuscript, shown), "line " + std::to_string(shown)) << "the lines shown are the first";

  std::string longer;
  for (int i = 1; i <= 17000; ++i) longer += "x\n";
  ASSERT_TRUE(ViewClassic({{"longer.txt", longer}}, r));
  EXPECT_EQ(r.leftOut, "Only 16,800 of 17,000 lines fit; 200 left out");
  EXPECT_EQ(r.manuscript.header.menuHeaderCount, 0) << "no menu opens";

  // A text of sections opens on its menu, which says it above the names;
  // the lines count the source's, directives too.
  ASSERT_TRUE(ViewClassic({{"sections.txt", "@section One\nx\n@section Two\n" + longer}}, r));
  EXPECT_EQ(r.leftOut, "Only 16,802 of 17,003 lines fit; 201 left out");
  ASSERT_EQ(r.manuscript.header.menuHeaderCount, 1);
  EXPECT_EQ(r.manuscript.header.menuHeaderLines[0].text(), "Only 16,802 of 17,003 lines fit");
  Manuscript handed;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(r.image, handed, error)) << error;
  EXPECT_EQ(handed.header.infoLines[0].text(), r.leftOut) << "the image handed on says it too";
}

// A text many times what the text block holds is read only as far as any
// compression could fit; its other lines are counted, and the lines shown
// run on to the block's end, as with a text a little past it.
TEST_F(Viewing, ATextFarPastTheBlockCountsEveryLine) {
  std::string words;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  std::string small, big;
  for (int i = 1; small.size() < 250'000; ++i) small += words + std::to_string(i) + "\n";
  const size_t smallLines = static_cast<size_t>(std::count(small.begin(), small.end(), '\n'));
  for (int i = 1; big.size() < 2'000'000; ++i) big += words + std::to_string(i) + "\n";
  const size_t bigLines = static_cast<size_t>(std::count(big.begin(), big.end(), '\n'));
  ViewResult a, b;
  ASSERT_TRUE(ViewClassic({{"small.txt", small}}, a));
  ASSERT_TRUE(ViewClassic({{"big.txt", big}}, b));
  const size_t shown = b.manuscript.header.lineCount;
  EXPECT_LT(shown, smallLines) << "the small text must pass the block too";
  EXPECT_GE(shown + 20, static_cast<size_t>(a.manuscript.header.lineCount)) << "less fits of the bigger text";
  EXPECT_EQ(b.leftOut, "Only " + Grouped(shown) + " of " + Grouped(bigLines) + " lines fit; " +
                           Grouped(bigLines - shown) + " left out");
}

// A Markdown text larger than its reader takes (here the classic kind's
// 128 KB, the Unicode kind's being 4 MiB) is cut at a line end, where
// binding refuses it; the Unicode manuscript it is says so in its info box
// and above its menu, in the image handed to the reader.
TEST_F(Viewing, AMarkdownTextPastItsReadersBoundIsShownInPart) {
  std::string markdown = "# One\n\nfirst\n\n# Two\n\n";
  for (int i = 1; markdown.size() < 200'000; ++i) markdown += "Paragraph " + std::to_string(i) + ".\n\n";
  ViewResult r;
  ASSERT_TRUE(View({{"big.md", markdown}}, r));
  EXPECT_EQ(r.leftOut, "") << "the Unicode kind's reader takes it whole";
  WriteText(dir_ / "big.md", markdown);
  ViewRequest request;
  request.sources = {(dir_ / "big.md").string()};
  request.front.mostMarkdownBytes = kMostMarkdownBytes;
  ASSERT_TRUE(BindForViewing(request, r));
  EXPECT_EQ(r.manuscript.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(Line(r.manuscript, SectionStart(r.manuscript, 2) + 3), "Paragraph 1.");
  EXPECT_NE(r.leftOut.find(" lines fit; "), std::string::npos) << r.leftOut;
  Manuscript handed;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(r.image, handed, error)) << error;
  ASSERT_FALSE(handed.unicode->front.infoLines.empty());
  EXPECT_EQ(handed.unicode->front.infoLines[0], r.leftOut);
  const std::string shortNote = r.leftOut.substr(0, r.leftOut.find(" lines fit") + 10);
  EXPECT_EQ(handed.unicode->front.menuHeaderLines, std::vector<std::string>{shortNote});
  EXPECT_EQ(TotalLines(handed), TotalLines(r.manuscript));
  EXPECT_EQ(Line(handed, TotalLines(handed)), Line(r.manuscript, TotalLines(handed)));
}

// A Markdown file read to be laid out in parts is the text the whole view
// reads: a UTF-8 file as it stands, CR LF and Windows-1252 decoded, a text
// past the bound cut at a line end with the rest counted, binary data
// refused.
TEST_F(Viewing, AMarkdownFileReadForPartsIsTheTextReadWhole) {
  const struct {
    const char* what;
    std::string bytes;
    size_t most;  // the bound
    std::string text;
    uint64_t linesCut;
  } cases[] = {
      {"UTF-8", "# Caf\xC3\xA9\n\ntext\n", 1000, "# Caf\xC3\xA9\n\ntext\n", 0},
      {"CR LF", "# A\r\n\r\ntext\r\n", 1000, "# A\n\ntext\n", 0},
      {"Windows-1252", "# Caf\xE9\n", 1000, "# Caf\xC3\xA9\n", 0},
      {"a byte-order mark", "\xEF\xBB\xBF# A\n", 1000, "# A\n", 0},
      {"past the bound", "# A\n\none\ntwo\nthree\n", 12, "# A\n\none\n", 2},
      {"past the bound, the last line unended", "# A\n\none\ntwo more", 12, "# A\n\none\n", 1},
  };
  for (const auto& c : cases) {
    WriteText(dir_ / "t.md", c.bytes);
    ViewRequest request;
    request.sources = {(dir_ / "t.md").string()};
    request.front.mostMarkdownBytes = c.most;
    ViewedText read;
    ASSERT_TRUE(ReadViewedMarkdown(request, read)) << c.what;
    EXPECT_EQ(read.text, c.text) << c.what;
    EXPECT_EQ(read.linesCut, c.linesCut) << c.what;
  }
  WriteText(dir_ / "t.md", std::string("# A\n\0\0\0", 7));
  ViewRequest request;
  request.sources = {(dir_ / "t.md").string()};
  ViewedText read;
  EXPECT_FALSE(ReadViewedMarkdown(request, read));
}

TEST_F(Viewing, SeveralTextsAreSectionsNamedAfterTheirFiles) {
  ViewResult r;
  ASSERT_TRUE(View({{"one.md", "# One\n\ntext\n"}, {"two.txt", "@scheme 5\n{b}\n"}, {"empty.txt", ""}}, r));
  const ManuscriptHeader& h = r.manuscript.header;
  ASSERT_EQ(h.sectionCount, 3);
  EXPECT_EQ(h.sectionNames[0].text(), "one.md");
  EXPECT_EQ(h.sectionNames[1].text(), "two.txt");
  EXPECT_EQ(h.sectionNames[2].text(), "empty.txt");
  EXPECT_EQ(h.schemeNumber, 0) << "a text file's line set the scheme";
  const auto ruled = [](const std::string& name) {  // the name in a rule 80 columns wide
    std::string line = "\u2500\u2500 " + name + " ";
    for (size_t i = name.size() + 4; i < 80; ++i) line += "\u2500";
    return line;
  };
  EXPECT_EQ(Line(r.manuscript, 1), ruled("one.md")) << "each text begins with its name";
  EXPECT_EQ(Line(r.manuscript, h.sectionStarts[1]), ruled("two.txt"));
  EXPECT_EQ(Line(r.manuscript, h.sectionStarts[1] + 1), "@scheme 5");
  EXPECT_EQ(r.manuscript.kind, ManuscriptKind::Classic);
  EXPECT_EQ(Line(r.manuscript, h.sectionStarts[1] + 2), "{b}");
  EXPECT_EQ(h.sectionStarts[2], h.lineCount) << "an empty text is its name alone";
}

// The title of several texts names them all when they fit in its 30
// columns, else the first and how many follow, the first name cut to leave
// room for the count.
TEST_F(Viewing, TheTitleOfSeveralTextsSaysWhatTheyAre) {
  const std::string longName = std::string(40, 'n') + ".txt";
  const struct {
    std::vector<std::string> names;
    std::string title;
  } cases[] = {
      {{"a.md", "b.txt"}, "a.md, b.txt"},
      {{"README.md", "INSTALL.md", "NEWS.md", "COPYING"}, "README.md and 3 more"},
      {{longName, "b.txt", "c.txt"}, std::string(19, 'n') + " and 2 more"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& name : c.names) texts.push_back({name, "text of " + name + "\n"});
    ViewResult r;
    ASSERT_TRUE(View(texts, r));
    EXPECT_EQ(r.manuscript.header.title.text(), c.title);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

// A single file is read as markup only when one of its lines really is a
// directive: a C source's braces, a diff's "@@" and an '@' before a word
// show as written, small or large enough to be bound while it is read (the
// first part bound so shows what the whole view shows).
TEST_F(Viewing, AFileIsMarkupOnlyWhenALineIsADirective) {
  const struct {
    const char* what;
    std::string text;
    bool markup;  // read as markup
    std::string title;
    std::vector<std::string> lines;
    std::string from{};
  } cases[] = {
      {"a C source", "int f(void) {\n  return a{b}c \\ 2;\n}\n", false, "c",
       {"int f(void) {", "  return a{b}c \\ 2;", "}"}},
      {"a diff", "@@ -1,3 +1,4 @@\n-{i}old\n+new\n", false, "c", {"@@ -1,3 +1,4 @@", "-{i}old", "+new"}},
      {"an '@' before a word", "@someone said {b}\n", false, "c", {"@someone said {b}"}},
      {"a mistyped directive", "@sectoin S\n{u}x\n", false, "c", {"@sectoin S", "{u}x"}},
      {"a directive line", "x\n@title X\na{b}c{/b}\n@@ -1 +1 @@\n", true, "X", {"x", "ac", "@ -1 +1 @@"}},
      {"a directive after a UTF-8 mark", "\xEF\xBB\xBF@title X\n{b}y{/b}\n", true, "X", {"y"}},
      {"a directive line and style sequences", "@title X\n\x1b[1mb\x1b[0m {b}\n", false, "c", {"@title X", "b {b}"}},
      {"markup asked for", "a{b}c{/b}\n@@ -1 +1 @@\n", true, "c", {"ac", "@ -1 +1 @@"}, "text"},
  };
  std::string filler;
  for (int i = 1; filler.size() < kMostWholeViewBytes; ++i) filler += "filler line " + std::to_string(i) + "\n";
  for (const auto& c : cases) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (large ? ", large" : ", small"));
      const std::string text = c.text + (large ? filler : "");
      WriteText(dir_ / "c.c", text);
      ViewRequest request;
      request.sources = {(dir_ / "c.c").string()};
      request.from = c.from;
      ViewResult r;
      ASSERT_TRUE(BindForViewing(request, r));
      EXPECT_EQ(LabelUtf8(r.manuscript, Label::Title, 0), c.title);
      for (size_t n = 0; n < c.lines.size(); ++n) EXPECT_EQ(Line(r.manuscript, n + 1), c.lines[n]) << "line " << n + 1;
      if (!large) continue;
      // Markup with its directives at its top is bound while it is read too;
      // --from is read whole.
      FileLook look;
      ASSERT_EQ(StreamsFile(request, look), c.from.empty());
      if (!c.from.empty()) continue;
      EXPECT_EQ(look.markup, c.markup);
      PartBinder binder{.request = &request, .markup = look.markup, .title = "c"};
      Manuscript first;
      const size_t part = text.rfind('\n', 32 << 10) + 1;
      ASSERT_TRUE(BindFirstPart(binder, std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(part)), first));
      EXPECT_EQ(LabelUtf8(first, Label::Title, 0), c.title);
      for (LineNumber n = 1; n <= TotalLines(first); ++n) {
        ASSERT_EQ(Line(first, n), Line(r.manuscript, n)) << "line " << n;
      }
    }
  }
}

// Written to no terminal, a single text that stands as it is goes out as
// it is (UTF-8, its terminal sequences left out), its TABs and form feeds
// kept; one that binding lays out (directives, marks, Markdown, several
// texts) is bound as for the screen.
TEST_F(Viewing, ATextAsItStandsIsWrittenAsItIs) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> texts;
    bool written;
    std::string out;
  } cases[] = {
      {"TABs and form feeds", {{"t.txt", "a\tb\n\fnext page\n"}}, true, "a\tb\n\fnext page\n"},
      {"Windows-1252 and CR LF", {{"t.txt", "caf\xe9\r\nx\n"}}, true, "caf\u00e9\nx\n"},
      {"terminal sequences left out", {{"t.txt", "\x1b[1mbold\x1b[m\ttab\x1b]0;t\x07\n"}}, true, "bold\ttab\n"},
      {"a directive line", {{"t.txt", "@title T\na\tb\n"}}, false, ""},
      {"a mark without a directive line", {{"t.txt", "{b}a{/b}\tb\n@@ -1 +1 @@\n"}}, true,
       "{b}a{/b}\tb\n@@ -1 +1 @@\n"},
      {"a mark with a directive line", {{"t.txt", "@scheme 2\n{b}a{/b}\tb\n"}}, false, ""},
      {"Markdown", {{"t.md", "# T\n\ta\n"}}, false, ""},
      {"several texts", {{"a.txt", "a\tb\n"}, {"b.txt", "c\n"}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRequest request;
    for (const auto& [name, content] : c.texts) {
      WriteText(dir_ / name, content);
      request.sources.push_back((dir_ / name).string());
    }
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    request.writeTo = ::fileno(out);
    ViewResult r;
    ASSERT_TRUE(BindForViewing(request, r));
    EXPECT_EQ(r.written, c.written);
    std::string written(4096, '\0');
    written.resize(::pread(::fileno(out), written.data(), written.size(), 0));
    std::fclose(out);
    EXPECT_EQ(written, c.out);
    if (!c.written) {
      EXPECT_GT(TotalLines(r.manuscript), 0u) << "bound for the screen";
    }
  }
}

// Named UTF-8, a byte that is none shows as one U+FFFD in text written for
// a terminal as in a text file (it showed as four).
TEST_F(Viewing, AByteThatIsNoUtf8ShowsOnce) {
  for (const std::string text : {"x \xe9 y\n", "x \x1b[1m\xe9\x1b[m y\n"}) {
    WriteText(dir_ / "t.txt", text);
    ViewRequest request;
    request.encoding = "utf-8";
    request.sources = {(dir_ / "t.txt").string()};
    ViewResult r;
    ASSERT_TRUE(BindForViewing(request, r));
    EXPECT_EQ(Line(r.manuscript, 1), "x \ufffd y") << text;
  }
}

}  // namespace
}  // namespace quire
