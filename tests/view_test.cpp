// Binding for viewing: a text is shown whatever the manuscript cannot hold
// (characters the PC set lacks, lines too long, lines past the limits), and
// what changed or was left out is said, not refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "manuscript/line_decoder.h"
#include "message/message.h"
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

  // Binds the texts (name, content) for viewing.
  bool View(const std::vector<std::pair<std::string, std::string>>& texts, ViewResult& result) {
    ViewRequest request;
    for (const auto& [name, content] : texts) {
      WriteText(dir_ / name, content);
      request.sources.push_back((dir_ / name).string());
    }
    return BindForViewing(request, result);
  }

  std::string Line(const Manuscript& m, int n) {
    PlainLine line;
    ExpandLine(m, static_cast<uint16_t>(n), true, line);
    return std::string(line.text());
  }

  fs::path dir_;
};

TEST_F(Viewing, WhatTheFormatCannotHoldIsShownAndSaid) {
  ViewResult r;
  ASSERT_TRUE(View({{"a.txt", "\u4E2D\u6587 and \u201Cquotes\u201D\n" + std::string(300, 'x') + "\n"}}, r));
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
  ASSERT_TRUE(View({{"a.md", code}}, r));
  EXPECT_EQ(Line(r.manuscript, 1), "    {{" + std::string(249, 'c'));
  EXPECT_EQ(Line(r.manuscript, 2), std::string(51, 'c'));
}

TEST_F(Viewing, LinesPastTheLimitsAreLeftOutAndCounted) {
  std::string many;
  for (int i = 1; i <= 20000; ++i) many += "line " + std::to_string(i) + "\n";
  ViewResult r;
  ASSERT_TRUE(View({{"many.txt", many}}, r));
  const int shown = r.manuscript.header.lineCount;
  EXPECT_GT(shown, 10000) << "compressed, more of the text fits";
  EXPECT_LT(shown, 20000);
  EXPECT_EQ(r.leftOut, "Only " + Grouped(static_cast<size_t>(shown)) + " of 20,000 lines fit; " +
                           Grouped(static_cast<size_t>(20000 - shown)) + " left out");
  EXPECT_EQ(r.manuscript.header.infoLines[0].text(), r.leftOut) << "the info box says it";
  EXPECT_EQ(Line(r.manuscript, shown), "line " + std::to_string(shown)) << "the lines shown are the first";

  std::string longer;
  for (int i = 1; i <= 17000; ++i) longer += "x\n";
  ASSERT_TRUE(View({{"longer.txt", longer}}, r));
  EXPECT_EQ(r.leftOut, "Only 16,800 of 17,000 lines fit; 200 left out");
  EXPECT_EQ(r.manuscript.header.menuHeaderCount, 0) << "no menu opens";

  // A text of sections opens on its menu, which says it above the names;
  // the lines count the source's, directives too.
  ASSERT_TRUE(View({{"sections.txt", "@section One\nx\n@section Two\n" + longer}}, r));
  EXPECT_EQ(r.leftOut, "Only 16,802 of 17,003 lines fit; 201 left out");
  ASSERT_EQ(r.manuscript.header.menuHeaderCount, 1);
  EXPECT_EQ(r.manuscript.header.menuHeaderLines[0].text(), "Only 16,802 of 17,003 lines fit");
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
  ASSERT_TRUE(View({{"small.txt", small}}, a));
  ASSERT_TRUE(View({{"big.txt", big}}, b));
  const size_t shown = b.manuscript.header.lineCount;
  EXPECT_LT(shown, smallLines) << "the small text must pass the block too";
  EXPECT_GE(shown + 20, static_cast<size_t>(a.manuscript.header.lineCount)) << "less fits of the bigger text";
  EXPECT_EQ(b.leftOut, "Only " + Grouped(shown) + " of " + Grouped(bigLines) + " lines fit; " +
                           Grouped(bigLines - shown) + " left out");
}

// A Markdown text larger than its reader takes is cut at a line end, where
// binding refuses it.
TEST_F(Viewing, AMarkdownTextPastItsReadersBoundIsShownInPart) {
  std::string markdown;
  for (int i = 1; markdown.size() < 200'000; ++i) markdown += "Paragraph " + std::to_string(i) + ".\n\n";
  ViewResult r;
  ASSERT_TRUE(View({{"big.md", markdown}}, r));
  EXPECT_EQ(Line(r.manuscript, 1), "Paragraph 1.");
  EXPECT_NE(r.leftOut.find(" lines fit; "), std::string::npos) << r.leftOut;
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
  EXPECT_EQ(Line(r.manuscript, h.sectionStarts[1]), "@scheme 5");
  EXPECT_EQ(Line(r.manuscript, h.sectionStarts[1] + 1), "{b}");
}

}  // namespace
}  // namespace quire
