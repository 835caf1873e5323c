// The Markdown and manual page front ends: the exact lines, styles and
// sections a source binds to, the messages at the source's own places, and
// round trips through the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bind.h"
#include "front.h"
#include "manuscript/appended.h"
#include "manuscript/line_items.h"
#include "message/message.h"
#include "support/files.h"

namespace quire {
namespace {

enum class From { markdown, man };

struct Bound {
  bool ok = false;
  Manuscript manuscript{};
  std::string title;
  std::string lines;  // the text as the dump writes it, a section's "@section" before its first line
  std::vector<std::string> messages;
};

// Binds as the classic kind, which most layouts here are written for, or
// as the Unicode kind, by its widths.
Bound BindFrom(From from, std::string_view source, FrontOptions options = {},
               KindChoice kind = KindChoice::kClassic) {
  options.widths = kind == KindChoice::kClassic ? WidthRule::kStandIns : WidthRule::kDisplay;
  Translation translation;
  if (from == From::markdown) {
    TranslateMarkdown(source, options, translation);
  } else {
    TranslateManual(source, options, translation);
  }
  Bound b;
  std::vector<Diagnostic> diagnostics;
  const bool translated = std::none_of(translation.diagnostics.begin(), translation.diagnostics.end(),
                                       [](const Diagnostic& d) { return d.error; });
  b.ok = BindSource(translation.markup, "file-name", b.manuscript, diagnostics, {.kind = kind}) && translated;
  PlaceDiagnostics(translation, diagnostics);
  diagnostics.insert(diagnostics.begin(), translation.diagnostics.begin(), translation.diagnostics.end());
  for (const Diagnostic& d : diagnostics) b.messages.push_back(FormatDiagnostic("src", d));
  if (!b.ok) return b;
  b.title = std::string(b.manuscript.header.title.text());
  std::vector<Diagnostic> dumpNotes;
  const std::string dump = DumpSource(b.manuscript, dumpNotes);
  // The dump begins with the header's directives; the text follows them.
  size_t at = 0;
  for (const char* field : {"@title", "@margin", "@scheme", "@menu-colours", "@menu-header", "@info", "@output"}) {
    while (dump.compare(at, std::string_view(field).size() + 1, std::string(field) + " ") == 0 ||
           dump.compare(at, std::string_view(field).size() + 1, std::string(field) + "\n") == 0) {
      at = dump.find('\n', at) + 1;
    }
  }
  b.lines = dump.substr(at);
  return b;
}

Bound Markdown(std::string_view source, FrontOptions options = {}) { return BindFrom(From::markdown, source, options); }

struct MarkdownCase {
  const char* name;
  const char* source;
  int width;  // 0: the default page
  const char* lines;
};

const MarkdownCase kMarkdownCases[] = {
    {"headings begin sections and show as styled lines",
     "# Guide\n\nText.\n\n## Unit one\n\nMore text.\n\n### Deep\n\nLast.\n", 0,
     "@section Guide\n{b}Guide{/b}\n═════\n\nText.\n\n"
     "@section Unit one\n{b}Unit one{/b}\n────────\n\nMore text.\n\n{b}Deep{/b}\n\nLast.\n"},
    {"paragraphs wrap at the width, at spaces",
     "A paragraph that is long enough to wrap twice at twenty.\nSoft breaks are spaces.\n", 20,
     "A paragraph that is\nlong enough to wrap\ntwice at twenty.\nSoft breaks are\nspaces.\n"},
    {"a word wider than the line is cut where the line ends",
     "ab abcdefghijklmnopqrstuvwxyz0123 cd\n", 20, "ab\nabcdefghijklmnopqrst\nuvwxyz0123 cd\n"},
    {"stand-ins count as wide as they are bound", "aaaa bbb… cc “quoted”\n", 10,
     "aaaa\nbbb... cc\n\"quoted\"\n"},
    {"a tilde shows as its stand-in, in code spans too", "see `~/x` and ~y\n", 0, "see {u}≈/x{/u} and ≈y\n"},
    {"a hard break ends the line", "one  \ntwo\\\nthree\n", 0, "one\ntwo\nthree\n"},
    {"inline marks crossing a wrap go on in the next line", "Plain **bold words that cross** the end.\n", 20,
     "Plain {b}bold words{/b}\n{b}that cross{/b} the end.\n"},
    {"emphasis, code spans, links and images",
     "An *italic*, `code`, [the site](https://x.org), <https://y.org> and ![a logo](logo.png).\n", 0,
     "An {i}italic{/i}, {u}code{/u}, {u}the site{/u} [https://x.org], {u}https://y.org{/u} and a logo.\n"},
    {"nested lists: one bullet per level, numbers", "- one\n- two\n  - inner\n    1. first\n    2. second\n- three\n",
     0, "• one\n• two\n  - inner\n    1. first\n    2. second\n• three\n"},
    {"numbers right-aligned, wrapped items with hanging indents",
     "9. nine\n10. ten is an item long enough to wrap\n", 24,
     " 9. nine\n10. ten is an item long\n    enough to wrap\n"},
    {"a loose list keeps blank lines between items", "- a\n\n- b\n", 0, "• a\n\n• b\n"},
    {"block quotes put a bar before their lines, blank lines included",
     "> quoted *words* that go on\n>\n> and a second paragraph\n\nafter\n", 20,
     "│ quoted {i}words{/i} that\n│ go on\n│\n│ and a second\n│ paragraph\n\nafter\n"},
    {"a thematic break is a line across the page", "above\n\n***\n\nbelow\n", 10, "above\n\n──────────\n\nbelow\n"},
    {"a table: columns fitted to the widest cell, aligned",
     "| Name | Qty |\n|------|----:|\n| tea | 2 |\n| **milk** | 10 |\n", 0,
     "┌──────┬─────┐\n│ {b}Name{/b} │ {b}Qty{/b} │\n├──────┼─────┤\n│ tea  │   2 │\n│ {b}milk{/b} │  10 │\n"
     "└──────┴─────┘\n"},
    {"a table too wide for the page wraps its widest column",
     "| a | b |\n|---|:-:|\n| one two three four five six | x |\n", 20,
     "┌──────────────┬───┐\n│ {b}a{/b}            │ {b}b{/b} │\n├──────────────┼───┤\n│ one two      │ x │\n"
     "│ three four   │   │\n│ five six     │   │\n└──────────────┴───┘\n"},
    {"code blocks keep their lines, indented, never wrapped; marks and backslashes stay text",
     "Text:\n\n    int x;\n    \tif (x) y(); /* a comment wider than the page */\n\n```c\nfenced {b} \\ line\n```\n",
     20,
     "Text:\n\n    int x;\n            if (x) y(); /* a comment wider than the page */\n\n    fenced \\{b} \\ line\n"},
    {"markup characters in the text stay text", "@home, {b} and a \\\\ backslash\n", 0,
     "@@home, \\{b} and a \\ backslash\n"},
    {"struck-through words stand between hyphens, also where the line wraps",
     "supposed to ~~annoy~~ help you, ~~not this one~~ but, in~~side~~ a word\n", 20,
     "supposed to -annoy-\nhelp you, -not-\n-this- -one- but,\nin-side- a word\n"},
    {"struck-through text keeps its other styles", "~~**bold**~~\n", 0, "{b}-bold-{/b}\n"},
    {"the rows of a table whose cells wrap are divided by rules",
     "| a | b |\n|---|---|\n| one two three | x |\n| four | y |\n| five | z |\n", 16,
     "┌──────────┬───┐\n│ {b}a{/b}        │ {b}b{/b} │\n├──────────┼───┤\n│ one two  │ x │\n│ three    │   │\n"
     "├──────────┼───┤\n│ four     │ y │\n├──────────┼───┤\n│ five     │ z │\n└──────────┴───┘\n"},
    {"sections begin at the shallowest level the headings use",
     "### One\n\nText.\n\n#### Deep\n\n##### Deeper\n\n### Two\n\nLast.\n", 0,
     "@section One\n{b}One{/b}\n\nText.\n\n@section Deep\n{b}Deep{/b}\n\n{b}Deeper{/b}\n\n"
     "@section Two\n{b}Two{/b}\n\nLast.\n"},
    {"a TAB in a cell is a blank, so the bars stay in line",
     "| a\tb | c |\n|---|---|\n| x\ty | `p\tq` |\n", 0,
     "┌─────┬─────┐\n│ {b}a b{/b} │ {b}c{/b}   │\n├─────┼─────┤\n│ x y │ {u}p q{/u} │\n└─────┴─────┘\n"},
    {"a table whose cells fit has no rules between its rows",
     "| a |\n|---|\n| one |\n| two |\n", 0, "┌─────┐\n│ {b}a{/b}   │\n├─────┤\n│ one │\n│ two │\n└─────┘\n"},
};

TEST(Markdown, BindsToTheExpectedLinesAndStyles) {
  for (const MarkdownCase& c : kMarkdownCases) {
    const Bound b = Markdown(c.source, FrontOptions{.width = c.width});
    ASSERT_TRUE(b.ok) << c.name << "\n" << (b.messages.empty() ? "" : b.messages[0]);
    EXPECT_EQ(b.lines, c.lines) << c.name;
  }
}

TEST(Markdown, TheFirstHeadingOfLevelOneGivesTheTitle) {
  EXPECT_EQ(Markdown("Intro\n\n## Second\n\n# The Title\n").title, "The Title");
  EXPECT_EQ(Markdown("Only text\n").title, "file-name");
  const Bound cut = Markdown("# A title far longer than thirty characters\n");
  EXPECT_EQ(cut.title, "A title far longer than thirty");
  ASSERT_FALSE(cut.messages.empty());
  EXPECT_EQ(cut.messages[0],
            "src:1:3: warning: the title 'A title far longer than thirty characters' is 41 characters long, cut "
            "to 30: 'A title far longer than thirty'");
}

// For a manuscript that holds combining characters, each struck character
// takes a long stroke instead of the hyphens.
TEST(Markdown, StruckTextCanTakeACombiningStroke) {
  Translation t;
  TranslateMarkdown("a ~~no go~~ b\n", FrontOptions{.strike = StrikeMark::kCombiningStroke}, t);
  EXPECT_EQ(t.markup, "a n\u0336o\u0336 g\u0336o\u0336 b\n");
}

// Badges in a heading: the links and images give their text to the title
// and the section name; the heading's own line still shows the addresses.
TEST(Markdown, AHeadingsLinksAndImagesGiveTheirTextToItsNames) {
  const Bound b = Markdown(
      "# rustfmt [![linux](https://img.example/l.svg)](https://ci.example/rustfmt) <b>x</b>\n\n"
      "## Use [the tool](https://tool.example) ![logo](logo.png)\n\ntext\n");
  ASSERT_TRUE(b.ok) << b.messages[0];
  EXPECT_EQ(b.title, "rustfmt linux x");
  const ManuscriptHeader& h = b.manuscript.header;
  ASSERT_EQ(h.sectionCount, 2);
  EXPECT_EQ(h.sectionNames[0].text(), "rustfmt linux x");
  EXPECT_EQ(h.sectionNames[1].text(), "Use the tool logo");
  EXPECT_NE(b.lines.find("{b}rustfmt {u}linux{/u} [https://ci.example/rustfmt]"), std::string::npos) << b.lines;
  // The inline HTML is counted once, not once more for each name.
  EXPECT_NE(std::find(b.messages.begin(), b.messages.end(),
                      "src:1:77: warning: HTML tags in the text are left out (2 of them)"),
            b.messages.end())
      << ::testing::PrintToString(b.messages);
}

TEST(Markdown, ALongSectionNameIsCutWithAWarning) {
  const Bound b = Markdown("# Short\n\n## A heading that is much longer than forty characters\n");
  ASSERT_TRUE(b.ok);
  const ManuscriptHeader& h = b.manuscript.header;
  ASSERT_EQ(h.sectionCount, 2);
  EXPECT_EQ(h.sectionNames[1].text(), "A heading that is much longer than forty");
  ASSERT_EQ(b.messages.size(), 1u);
  EXPECT_EQ(b.messages[0].substr(0, 22), "src:3:4: warning: the ");
  EXPECT_NE(b.lines.find("{b}A heading that is much longer than forty characters{/b}"), std::string::npos)
      << "the heading itself shows whole";
}

// For the Unicode kind Markdown is laid out by the columns the reader
// shows: a wide character two, a mark none; CJK breaks between characters.
TEST(Markdown, TheUnicodeKindIsLaidOutByColumns) {
  const struct {
    const char* name;
    const char* source;
    int width;
    const char* lines;
  } cases[] = {
      {"a CJK paragraph wraps at the width in columns", "日本語の文章はスペースなしで続きます。\n", 20,
       "日本語の文章はスペー\nスなしで続きます。\n"},
      {"CJK and Latin words mixed", "Quire は端末のリーダーです\n", 12, "Quire は端末\nのリーダーで\nす\n"},
      {"marks take no columns", "cafe\u0301 cafe\u0301 cafe\u0301\n", 10, "cafe\u0301 cafe\u0301\ncafe\u0301\n"},
      {"a table's columns fit the widest cell's columns",
       "| 名前 | n |\n|---|--:|\n| 日本語 | 1 |\n| é | 22 |\n", 0,
       "┌────────┬────┐\n│ {b}名前{/b}   │  {b}n{/b} │\n├────────┼────┤\n│ 日本語 │  1 │\n│ é      │ 22 │\n"
       "└────────┴────┘\n"},
  };
  for (const auto& c : cases) {
    const Bound b = BindFrom(From::markdown, c.source, FrontOptions{.width = c.width}, KindChoice::kUnicode);
    ASSERT_TRUE(b.ok) << c.name << "\n" << (b.messages.empty() ? "" : b.messages[0]);
    EXPECT_EQ(b.lines, c.lines) << c.name;
  }
}

TEST(Markdown, AUnicodeSectionNameIsCutByColumns) {
  const Bound b = BindFrom(From::markdown, "# 目次\n\n## 第一章の長い見出しは四十桁に収まらないので切られます\n\ntext\n", {},
                           KindChoice::kUnicode);
  ASSERT_TRUE(b.ok) << b.messages[0];
  ASSERT_EQ(SectionCount(b.manuscript), 2);
  EXPECT_EQ(LabelUtf8(b.manuscript, Label::Section, 1), "第一章の長い見出しは四十桁に収まらないの");
  ASSERT_EQ(b.messages.size(), 1u);
  EXPECT_NE(b.messages[0].find("is 52 columns wide, cut to 40"), std::string::npos) << b.messages[0];
}

TEST(Manual, AUnicodeLineWiderThanThePageIsBrokenByColumns) {
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "字";  // 80 columns
  const Bound b =
      BindFrom(From::man, "X(1)   x   X(1)\n\nN\bNA\bAM\bME\bE\n       " + wide + "\n", {}, KindChoice::kUnicode);
  ASSERT_TRUE(b.ok) << b.messages[0];
  std::string first, second;
  for (int i = 0; i < 36; ++i) first += "字";  // 7 + 72 columns: the 37th would pass 80
  for (int i = 0; i < 4; ++i) second += "字";
  EXPECT_EQ(b.lines, "@section NAME\n{b}NAME{/b}\n       " + first + "\n       " + second + "\n");
}

std::string Headings(int levelOne, int levelTwo) {
  std::string text;
  for (int i = 1; i <= levelOne; ++i) {
    text += "# One " + std::to_string(i) + "\n\ntext\n\n";
    if (i <= levelTwo) text += "## Two " + std::to_string(i) + "\n\nmore\n\n";
  }
  return text;
}

TEST(Markdown, BeyondFiftySixSectionsTheDeeperLevelsStop) {
  const Bound mixed = Markdown(Headings(30, 30));
  ASSERT_TRUE(mixed.ok);
  EXPECT_EQ(mixed.manuscript.header.sectionCount, 30) << "level 2 stops beginning sections";
  ASSERT_EQ(mixed.messages.size(), 1u);
  EXPECT_EQ(mixed.messages[0],
            "src: warning: the text has 60 headings of levels 1 to 2, more than the 56 sections a manuscript "
            "holds; only level 1 begins sections");
  EXPECT_NE(mixed.lines.find("{b}Two 30{/b}"), std::string::npos) << "the headings still show";

  const Bound many = Markdown(Headings(60, 0));
  ASSERT_TRUE(many.ok);
  EXPECT_EQ(many.manuscript.header.sectionCount, 56);
  EXPECT_EQ(many.manuscript.header.sectionNames[55].text(), "One 56");
  ASSERT_EQ(many.messages.size(), 1u);
  EXPECT_NE(many.messages[0].find("only the first 56 begin sections"), std::string::npos);

  const Bound deeper = Markdown("# a\n\n## b\n\n### c\n", FrontOptions{.sectionLevels = 3});
  EXPECT_EQ(deeper.manuscript.header.sectionCount, 3) << "--section-levels 3";
  EXPECT_EQ(Markdown("# a\n\n## b\n", FrontOptions{.sectionLevels = 1}).manuscript.header.sectionCount, 1);
}

TEST(Markdown, ALeadingCommentSetsTheHeaderAndOtherHtmlIsLeftOut) {
  const Bound b = Markdown(
      "<!--\n@title Mine\n@margin 4\n@info One\n@section X\n-->\n# Heading\n\n<div>html</div>\n\n"
      "Text with <b>tags</b> around a paragraph long enough to be wrapped at seventy-six.\n");
  ASSERT_TRUE(b.ok) << b.messages[0];
  const ManuscriptHeader& h = b.manuscript.header;
  EXPECT_EQ(b.title, "Mine");
  EXPECT_EQ(h.leftMargin, 4);
  ASSERT_EQ(h.infoLineCount, 1);
  EXPECT_EQ(h.infoLines[0].text(), "One");
  EXPECT_EQ(b.lines,
            "@section Heading\n{b}Heading{/b}\n═══════\n\n"
            "Text with tags around a paragraph long enough to be wrapped at seventy-six.\n")
      << "the page is 80 columns less the margin";
  const std::vector<std::string> expected = {
      "src:5:1: warning: '@section' is left out: the headings begin the sections",
      "src:9:1: warning: an HTML block is left out",
      "src:11:11: warning: HTML tags in the text are left out (2 of them)"};
  EXPECT_EQ(b.messages, expected);
}

struct PlaceCase {
  const char* name;
  std::string source;
  std::string message;
};

TEST(Markdown, ErrorsNameTheSourcesOwnPlaces) {
  const PlaceCase cases[] = {
      {"a character in a wrapped paragraph", "First line\nsecond ☃ line\n",
       "src:2:8: error: character U+2603 '☃' is not in the PC character set"},
      {"after a list's bullet", "- item ☃\n", "src:1:8: error: character U+2603 '☃' is not in the PC character set"},
      {"after an entity and a quote bar", "> a &amp; ☃\n",
       "src:1:7: error: character U+2603 '☃' is not in the PC character set"},
      {"in a heading, named in the section directive too", "# x ☃\n",
       "src:1:5: error: character U+2603 '☃' is not in the PC character set"},
      {"quotes nested deeper than the layout goes", std::string(150, '>') + " x\n",
       "src:1:152: error: the text nests 152 levels deep (lists, quotes, emphasis, links), 52 over the limit of 100"},
      {"emphasis nested as deep", std::string(300, '*') + "x" + std::string(300, '*') + "\n",
       "src:1:1: error: the text nests 152 levels deep (lists, quotes, emphasis, links), 52 over the limit of 100"},
      {"a character cut short at a line's end, a code span after it", "`\xE2\x89\n`x`\n",
       "src:1:2: error: invalid UTF-8"},
      {"a code line wider than a line can be", "```\n" + std::string(300, 'x') + "\n```\n",
       "src:2:252: error: the line holds 304 characters and style marks, 49 over the limit of 255"},
  };
  for (const PlaceCase& c : cases) {
    const Bound b = Markdown(c.source);
    EXPECT_FALSE(b.ok) << c.name;
    ASSERT_FALSE(b.messages.empty()) << c.name;
    EXPECT_EQ(b.messages[0], c.message) << c.name;
  }
}

TEST(Markdown, TooLargeForOneManuscriptSaysSoWithTheFigures) {
  std::string text;
  for (int i = 0; i < 9000; ++i) text += "- item\n\n";  // a loose list: a line and a blank each
  const Bound b = Markdown(text);
  EXPECT_FALSE(b.ok);
  ASSERT_FALSE(b.messages.empty());
  EXPECT_EQ(b.messages.back(), "src:16801:3: error: the text has 17,999 lines, 1,199 over the limit of 16,800");
}

// ---------------------------------------------------------------- man

const std::string kManualPage =
    "FOO(1)                  General Commands                  FOO(1)\n"
    "\n"
    "N\bNA\bAM\bME\bE\n"
    "       foo - do f\bfo\boo\bo things\n"
    "\n"
    "S\bSY\bYN\bNO\bOP\bPS\bSI\bIS\bS\n"
    "       f\bfo\boo\bo [_\bO_\bP_\bT]... \x1b[1mbold\x1b[0m \x1b[4mline\x1b[24m\n"
    "\n\n\n"
    "FOO(1)                  General Commands                  FOO(1)\n"
    "\n"
    "D\bDE\bES\bSC\bC\n"
    "       +\bo bullet, _\bb\bb_\bo\bo_\bt\bt_\bh\bh\n"
    "\n"
    "Version 1                 2026                             FOO(1)\n";

TEST(Manual, OverstrikesKeepTheirStyleAndHeadingsBeginSections) {
  const Bound b = BindFrom(From::man, kManualPage);
  ASSERT_TRUE(b.ok) << b.messages[0];
  EXPECT_EQ(b.title, "FOO(1) General Commands");
  EXPECT_EQ(b.lines,
            "@section NAME\n{b}NAME{/b}\n       foo - do {b}foo{/b} things\n\n"
            "@section SYNOPSIS\n{b}SYNOPSIS{/b}\n       {b}foo{/b} [{u}OPT{/u}]... {b}bold{/b} {u}line{/u}\n\n"
            "@section DESC\n{b}DESC{/b}\n       • bullet, {b}{u}both{/b}{/u}\n\n"
            "Version 1                 2026                             FOO(1)\n");
  EXPECT_TRUE(b.messages.empty());
}

std::string WithoutOverstrikes(const std::string& page) {
  std::string plain;
  for (size_t i = 0; i < page.size(); ++i) {
    if (i + 1 < page.size() && page[i + 1] == '\b') {
      ++i;
      continue;
    }
    plain += page[i];
  }
  return plain;
}

TEST(Manual, APagePipedWithoutItsOverstrikesStillGetsItsSections) {
  const Bound b = BindFrom(From::man, WithoutOverstrikes(kManualPage));
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.manuscript.header.sectionCount, 3);
  EXPECT_EQ(b.manuscript.header.sectionNames[2].text(), "DESC");
  EXPECT_NE(b.lines.find("\n       foo [OPT]... {b}bold{/b}"), std::string::npos) << b.lines;
}

TEST(Manual, ErrorsNameTheVisibleColumn) {
  const Bound b = BindFrom(From::man, "X(1)   x   X(1)\n\nN\bNA\bAM\bME\bE\n       ☃\n");
  EXPECT_FALSE(b.ok);
  ASSERT_FALSE(b.messages.empty());
  EXPECT_EQ(b.messages[0], "src:4:8: error: character U+2603 '☃' is not in the PC character set");
}

// man formats a page to the terminal's width, and a long address is wider
// than any page: such a line is broken at spaces (or where it reaches the
// width), keeping its indent, instead of being refused.
TEST(Manual, ALineWiderThanThePageIsBrokenKeepingItsIndent) {
  const std::string url = "https://example.org/" + std::string(250, 'a');
  const Bound b = BindFrom(From::man, "X(1)   x   X(1)\n\nN\bNA\bAM\bME\bE\n       see " + url + " now\n");
  ASSERT_TRUE(b.ok) << b.messages[0];
  std::string expected = "@section NAME\n{b}NAME{/b}\n       see\n";
  for (size_t at = 0; at < url.size(); at += 73) expected += "       " + url.substr(at, 73) + "\n";
  expected.insert(expected.size() - 1, " now");
  EXPECT_EQ(b.lines, expected);
}

// Text written for a terminal: styles from style sequences and overstrikes,
// colours and other sequences left out, each line as it stands (no
// directives, no marks), a line wider than the page broken under its indent;
// a style holds until a sequence changes it, over line ends too.
TEST(TerminalText, StylesAreKeptAndEverySequenceIsLeftOut) {
  struct Case {
    const char* what;
    std::string source, markup;
  };
  const Case cases[] = {
      {"bold, italic and underline; a colour alone is no style",
       "a \x1b[1mb\x1b[22m \x1b[3mi\x1b[23m \x1b[4mu\x1b[0m \x1b[31mred\x1b[m\n",
       "a {b}b{/b} {i}i{/i} {u}u{/u} red\n"},
      {"bold and colour at once, as grep marks a match", "x \x1b[01;31m\x1b[Kmatch\x1b[m\x1b[K y\n",
       "x {b}match{/b} y\n"},
      {"a style holds over a line end, as on a terminal", "\x1b[1mone\ntwo\x1b[0m three\n",
       "{b}one{/b}\n{b}two{/b} three\n"},
      {"a byte that is no UTF-8 stays one such byte", "a\xe9" "b \x1b[1m\xe9\x1b[m\n", "a\xff" "b {b}\xff{/b}\n"},
      {"a title sequence and a cursor move are left out", "\x1b]0;title\x07one\x1b[2Jtwo\n", "onetwo\n"},
      {"overstrikes as man writes them", "b\bbo\bol\bld\bd _\bu\n", "{b}bold{/b} {u}u{/u}\n"},
      {"an extended colour's figures are no styles", "\x1b[38;5;4mx\x1b[48;2;1;3;4my\x1b[0m\n", "xy\n"},
      {"directives and marks are text", "@title x\n{b} \\\n", "@@title x\n\\{b} {\\}\n"},
      {"a wide line is broken under its indent",
       "    " + std::string(40, 'a') + " " + std::string(40, 'b') + "\n",
       "    " + std::string(40, 'a') + "\n    " + std::string(40, 'b') + "\n"},
      {"a line of the page's width stays whole, one more column is broken",
       std::string(40, 'a') + " " + std::string(39, 'b') + "\n" + std::string(40, 'a') + " " + std::string(40, 'b') + "\n",
       std::string(40, 'a') + " " + std::string(39, 'b') + "\n" + std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n"},
      {"trailing blanks left out, a last line without its end kept", "a  \n\nb", "a\n\nb\n"},
      {"a CR and a TAB make no plain line", "a\tb\r\n", "a       b\n"},
  };
  for (const Case& c : cases) {
    Translation t;
    TranslateTerminalText(c.source, FrontOptions{}, t);
    EXPECT_EQ(t.markup, c.markup) << c.what;
    EXPECT_TRUE(t.diagnostics.empty()) << c.what;
  }
  // Each character keeps its place, in a plain line as in a styled one.
  Translation placed;
  TranslateTerminalText("ab\n\x1b[1mcd\x1b[m\n  ef\n", FrontOptions{}, placed);
  ASSERT_EQ(placed.places.size(), 3u);
  EXPECT_EQ(placed.places[0].chars.at(1).column, 2);
  EXPECT_EQ(placed.places[1].chars.at(4).column, 2);  // d, after "{b}c": the sequence takes no column
  EXPECT_EQ(placed.places[2].chars.at(3).line, 3);
  EXPECT_EQ(placed.places[2].chars.at(3).column, 4);
  // As plain text: the sequences and CRs left out, an overstrike as what it
  // shows, TABs and form feeds kept.
  const std::pair<std::string, std::string> plain[] = {
      {"a\t\x1b[1mb\x1b[0m\x1b]0;title\x07\r\n\f\n", "a\tb\n\f\n"},
      {"b\bbo\bo _\bu x\b+ \u00e9\b\u00e9\n\bq\n", "bo u + \u00e9\n\bq\n"},
  };
  for (const auto& [source, text] : plain) EXPECT_EQ(PlainTerminalText(source), text) << source;
  EXPECT_TRUE(HasControlSequences("a\x1b[1mb"));
  EXPECT_FALSE(HasControlSequences("a\x1b"));
}

TEST(Manual, TheFormatIsKnownByItsOverstrikes) {
  EXPECT_TRUE(LooksLikeManual(kManualPage));
  EXPECT_FALSE(LooksLikeManual(WithoutOverstrikes(kManualPage)));
  EXPECT_FALSE(LooksLikeManual("plain\n\b\n"));
}

// ---------------------------------------------------------------- round trips

TEST(FrontEnds, TheDumpBindsToTheSamePieces) {
  std::string markdown;
  for (const MarkdownCase& c : kMarkdownCases) markdown += std::string(c.source) + "\n";
  markdown = "<!--\n@info round trip\n@scheme 5\n-->\n# Round trip\n\n" + markdown;
  for (const Bound& first : {Markdown(markdown), BindFrom(From::man, kManualPage)}) {
    ASSERT_TRUE(first.ok) << first.messages[0];
    std::vector<Diagnostic> notes;
    const std::string dump = DumpSource(first.manuscript, notes);
    EXPECT_TRUE(notes.empty());
    Manuscript again;
    ASSERT_TRUE(BindSource(dump, "other-name", again, notes));
    EXPECT_EQ(JoinPieces(again), JoinPieces(first.manuscript));
  }
}

// ---------------------------------------------------------------- parts

// What a translation gave, each markup line with the places of its
// characters, and the messages with theirs, as one text to compare.
std::string Written(const Translation& t) {
  std::string text = t.markup;
  for (const MarkupPlaces& line : t.places) {
    text += Cat("|", line.start.line, ":", line.start.column);
    for (const SourcePlace& p : line.chars) text += Cat(" ", p.line, ":", p.column);
    text += '\n';
  }
  for (const Diagnostic& d : t.diagnostics) text += Cat(d.error, " ", d.line, ":", d.column, " ", d.message, "\n");
  return Cat(text, "title ", t.titleSet, " struck ", t.struck);
}

// The markup lines but the section lines.
std::string WithoutSections(const std::string& markup) {
  std::string text;
  for (size_t at = 0; at < markup.size();) {
    const size_t end = markup.find('\n', at) + 1;
    if (markup.compare(at, 9, "@section ") != 0) text.append(markup, at, end - at);
    at = end;
  }
  return text;
}

void Join(Translation& whole, const Translation& part) {
  whole.markup += part.markup;
  whole.places.insert(whole.places.end(), part.places.begin(), part.places.end());
  whole.diagnostics.insert(whole.diagnostics.end(), part.diagnostics.begin(), part.diagnostics.end());
  whole.titleSet = whole.titleSet || part.titleSet;
  whole.struck = whole.struck || part.struck;
}

// Every part of `lines` lines or more (ending at a top-level block), one
// after another, as one translation; from parsedFirst bytes on, the first
// part laid out from the parse of the first lines (0: from the whole
// text's). The first part as shown is `first`.
// With headBytes, the first part is laid out from the source's first
// headBytes bytes and a look at the whole in blocks of lookBlock bytes,
// where they do (headLaidOut says), the whole source given after it.
Translation InParts(std::string_view source, const FrontOptions& options, size_t lines, size_t parsedFirst,
                    Translation& first, bool* relaid = nullptr, size_t headBytes = 0, size_t lookBlock = 0,
                    bool* headLaidOut = nullptr) {
  MarkdownText text;
  first = Translation{};
  bool more = true;
  MarkdownLook look;
  for (size_t at = 0; headBytes > 0 && at < source.size(); at += lookBlock) LookAtMarkdown(look, source.substr(at, lookBlock));
  const bool fromHead = headBytes > 0 && MarkdownLookWithin(look, options) &&
                        StartMarkdownHead(source.substr(0, headBytes), look, options, lines, text, first, parsedFirst);
  if (headLaidOut) *headLaidOut = fromHead;
  if (fromHead) {
    MarkdownWholeText(text, source);
  } else if (parsedFirst == 0) {
    if (!StartMarkdown(source, options, text, first)) return first;
    more = LayOutMarkdown(text, lines, first);
  } else if (!StartMarkdownParts(source, options, lines, text, first, parsedFirst)) {
    return first;
  }
  // The first part laid out again from the whole text's parse, when it was
  // not laid out from it, is the one whose sections count.
  Translation again;
  std::vector<Translation> rest;
  // The parts span the source's lines one after another.
  uint64_t done = MarkdownLinesDone(text);
  while (more) {
    rest.emplace_back().titleSet = first.titleSet;
    more = LayOutMarkdown(text, lines, rest.back(), &again);
    EXPECT_GE(MarkdownLinesDone(text), done);
    done = MarkdownLinesDone(text);
  }
  EXPECT_EQ(done, static_cast<uint64_t>(std::count(source.begin(), source.end(), '\n')) +
                      (source.empty() || source.back() == '\n' ? 0 : 1));
  EXPECT_FALSE(LayOutMarkdown(text, lines, rest.emplace_back())) << "a part after the end";
  EXPECT_TRUE(rest.back().markup.empty());
  if (relaid) *relaid = !again.places.empty();
  Translation whole;
  Join(whole, again.places.empty() ? first : again);
  for (const Translation& part : rest) Join(whole, part);
  return whole;
}

// A text of the blocks whose layout carries from one block to the next:
// section headings from level 2, a title further on, loose and tight
// lists (nested, numbered), a quote holding a list, a table, a fence with
// blank lines, links to references defined at the end, HTML, and blocks
// that show nothing between blocks that do.
constexpr std::string_view kEveryBlock =
    "<!--\n@margin 4\n@section not here\n-->\n"
    "Before any heading, a [reference link][later] and *emphasis*.\n\n"
    "## First section\n\nText under it, long enough to be wrapped at the narrower widths of the table below.\n\n"
    "### Deeper\n\n- tight\n- list\n  1. numbered\n  2. inside\n\n"
    "<div>left out</div>\n\n<!-- hidden -->\n\n"
    "1. loose\n\n2. list\n\n   > a quote in an item\n\n"
    "# The title comes late\n\n"
    "> quoted\n>\n> - with a list\n> - of two\n\n"
    "| left | right | centre |\n|:-----|------:|:------:|\n| a | b | c |\n| a longer cell that wraps | 2 | ~~gone~~ |\n\n"
    "```\nfenced\n\n\tkept with a blank line\n```\n\n"
    "    indented code\n\n"
    "Setext heading\n--------------\n\n***\n\n"
    "A line with a hard  \nbreak and <b>inline</b> HTML, [a shortcut] and `code`.\n\n"
    "#### Level four\n\nThe end.\n\n"
    "[later]: https://example.org/later\n[a shortcut]: /shortcut\n";

TEST(Markdown, LaidOutInPartsItIsTheWholeTranslation) {
  std::string cases;
  for (const MarkdownCase& c : kMarkdownCases) cases += std::string(c.source) + "\n";
  const struct {
    const char* name;
    std::string source;
  } texts[] = {
      {"every block", std::string(kEveryBlock)},
      {"the layout cases", cases},
      {"README.md", ReadText(QUIRE_SOURCE_DIR "/README.md")},
      {"a classic README", ReadText(QUIRE_SOURCE_DIR "/tests/classic/readme.md")},
      {"headings from level 3", "### a\n\ntext\n\n#### b\n\n- x\n\n### c\n"},
      {"one block", "just a paragraph\n"},
      {"nothing", ""},
  };
  for (const auto& t : texts) {
    for (const auto& [width, widths] : {std::pair{0, WidthRule::kDisplay}, std::pair{37, WidthRule::kDisplay},
                                        std::pair{0, WidthRule::kStandIns}}) {
      const FrontOptions options{.width = width, .widths = widths, .mostMarkdownBytes = kMostUnicodeMarkdownBytes};
      Translation whole;
      TranslateMarkdown(t.source, options, whole);
      for (const size_t lines : {size_t{1}, size_t{64}}) {
        Translation first;
        const std::string got = Written(InParts(t.source, options, lines, 0, first)), want = Written(whole);
        const auto [differs, _] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        const size_t at = got.rfind('\n', static_cast<size_t>(differs - got.begin())) + 1;
        EXPECT_EQ(got.substr(at, 300), want.substr(at, 300))
            << t.name << ", width " << width << ", parts of " << lines << " lines";
      }
    }
  }
}

// The blocks that a line further on may still change: a list that a later
// item makes loose, a fence and a quote that go on past a blank line, a
// paragraph that a rule makes a heading or a row of dashes a table, an
// item's paragraph after a blank line; a link to a reference defined
// before it.
constexpr std::string_view kOpenEnded =
    "# Title first\n\n[early]: /early\n\nA paragraph with an [early] link and a [late] one.\n\n"
    "- a list\n- whose items\n\n- turn loose\n\n"
    "```\nfenced\n\nwith a blank line\n```\n\n"
    "Cells | of a table\n--- | ---\n1 | 2\n3 | 4\n\n"
    "Setext heading\n==============\n\nSetext two\n----------\n\n"
    "> a quote\ncontinued lazily\n\n> - quoted list\n>\n> - made loose\n\n"
    "1. ordered\n2. list\n\n   with a paragraph\n\n"
    "    indented code\n\n    after a blank line\n\n"
    "## Deeper\n\nThe end.\n";

// What a first part laid out from the first lines alone could get wrong,
// each after the last of the source's first lines: a block not yet closed
// (every line end), a link whose reference is defined further on, the
// title a heading further on gives, the heading level that begins
// sections. Whatever comes, it shows the whole text's lines, and the parts
// after it join it to the whole translation.
TEST(Markdown, AFirstPartFromTheFirstLinesShowsWhatTheWholeTextWould) {
  const std::string filler = "Filler text.\n\n";
  const struct {
    const char* name;
    std::string source;
    bool everyCut;  // laid out with the first lines cut after each line, else as a view does
  } texts[] = {
      {"blocks still open", std::string(kOpenEnded), true},
      {"a reference defined at the end", std::string(kOpenEnded) + "\n[late]: /late\n", true},
      {"a title further on", "Before the title.\n\n" + filler + filler + "# The Title\n\nText.\n", true},
      {"a title under a rule further on", "Before the title.\n\n" + filler + "The Title\n===\n", true},
      {"a shallower heading further on", "### Three\n\n" + filler + filler + "## Two\n\n" + filler + "### Three again\n",
       true},
      {"README.md", ReadText(QUIRE_SOURCE_DIR "/README.md"), false},
      {"a classic README", ReadText(QUIRE_SOURCE_DIR "/tests/classic/readme.md"), false},
  };
  for (const auto& t : texts) {
    for (const int width : {0, 30}) {
      if (t.everyCut && width != 0) continue;
      const FrontOptions options{.width = width, .mostMarkdownBytes = kMostUnicodeMarkdownBytes};
      Translation whole;
      TranslateMarkdown(t.source, options, whole);
      std::vector<size_t> cuts{kFirstParsedBytes};
      for (size_t at = 0; t.everyCut && at < t.source.size(); at = t.source.find('\n', at) + 1) cuts.push_back(at + 1);
      for (const size_t cut : cuts) {
        for (const size_t lines : {size_t{1}, size_t{4}, size_t{16}, size_t{64}}) {
          if (!t.everyCut && lines < 16) continue;
          const std::string where = Cat(t.name, ", width ", width, ", parts of ", lines, ", ", cut, " bytes parsed first");
          Translation first;
          bool relaid = false;
          const Translation joined = InParts(t.source, options, lines, cut, first, &relaid);
          EXPECT_EQ(Written(joined), Written(whole)) << where;
          // A real text's first part is laid out from its first lines alone.
          EXPECT_TRUE(t.everyCut || relaid) << where;
          // The same from the text's first bytes and a look at the whole in
          // blocks, as a view reads a large file.
          {
            const size_t block = t.everyCut ? 7 : 4096;
            const size_t head = t.everyCut ? t.source.size() / 2 + 1 : 20000;
            Translation headFirst;
            bool fromHead = false;
            const Translation headJoined =
                InParts(t.source, options, lines, cut, headFirst, nullptr, head, block, &fromHead);
            EXPECT_EQ(Written(headJoined), Written(whole)) << where << ", looked at in blocks of " << block;
            EXPECT_TRUE(WithoutSections(whole.markup).starts_with(WithoutSections(headFirst.markup))) << where;
            EXPECT_TRUE(t.everyCut || fromHead) << where;
          }
          EXPECT_GE(first.places.size(), std::min(lines, whole.places.size())) << where;
          EXPECT_TRUE(WithoutSections(whole.markup).starts_with(WithoutSections(first.markup)))
              << where << "\n" << first.markup;
        }
      }
    }
  }
}

// A look at a text in blocks finds it past the bounds exactly when the
// whole text's check refuses it: a line too long, a row of too many
// cells, too many marks, too many bytes; lines cut by the blocks.
TEST(Markdown, ALookInBlocksHoldsTheTextToItsBounds) {
  std::string row = "|";
  for (int i = 0; i < 1000; ++i) row += "a|";
  const struct {
    const char* what;
    std::string text;
    size_t most;
  } cases[] = {
      {"a long line", "# A\n\n" + std::string(32 << 10, 'x') + "\n", kMostUnicodeMarkdownBytes},
      {"a line too long", "# A\n\n" + std::string((32 << 10) + 1, 'x') + "\n", kMostUnicodeMarkdownBytes},
      {"a line too long at the end", "# A\n\n" + std::string((32 << 10) + 1, 'x'), kMostUnicodeMarkdownBytes},
      {"a row of the most cells", row + "\n|" + std::string(1000, '-') + "\n", kMostUnicodeMarkdownBytes},
      {"a row of too many cells", row + "a|\n", kMostUnicodeMarkdownBytes},
      {"too many marks", std::string(kMostMarkdownMarks + 1, '\n'), kMostUnicodeMarkdownBytes},
      {"the most marks", std::string(kMostMarkdownMarks, '\n'), kMostUnicodeMarkdownBytes},
      {"too many bytes", "# A\n\nsome text\n", 10},
  };
  for (const auto& c : cases) {
    const FrontOptions options{.mostMarkdownBytes = c.most};
    Translation refused;
    MarkdownText text;
    const bool within = StartMarkdown(c.text, options, text, refused);
    for (const size_t block : {size_t{7}, size_t{4096}, c.text.size()}) {
      MarkdownLook look;
      for (size_t at = 0; at < c.text.size(); at += block) LookAtMarkdown(look, std::string_view(c.text).substr(at, block));
      EXPECT_EQ(MarkdownLookWithin(look, options), within) << c.what << ", blocks of " << block;
    }
  }
}

// Marks are counted sixteen bytes at a time: every byte value, at every
// place within sixteen, past the most a lane counts, and in the bytes
// after the last sixteen.
TEST(Markdown, EveryMarkOfTheTextIsCounted) {
  for (const size_t size : {size_t{0}, size_t{15}, size_t{16}, size_t{17}, size_t{4096 + 7}, size_t{16 * 255 * 3 + 5}}) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>((i * 7 + size) % 256);
    size_t marks = 0;
    for (const char c : text) marks += std::string_view("*_[]!`<&\\|~\n").find(c) != std::string_view::npos;
    EXPECT_EQ(MarkCount(text), marks) << size;
    EXPECT_EQ(MarkCount(std::string(size, '*')), size);
  }
}

// ---------------------------------------------------------------- robustness

// Texts made of the pieces that the front ends treat specially, shuffled:
// whatever comes, they give markup that binds or errors, and never fault.
TEST(FrontEnds, ShuffledPiecesNeverFault) {
  static const char* const kMarkdownPieces[] = {
      "# ", "## ", "### ", "\n", "\n\n", "- ", "1. ", "  ", "    ", "> ", "*", "**", "`", "```\n", "[a](b)",
      "![x](y)", "<!--", "-->", "@title t", "@margin 70", "<div>", "|", "|---|", "---", "{b}", "\\", "@", "word ",
      "~~", "&amp;", "\t", "é", "☃", "longwordlongwordlongwordlongwordlongword", "\r\n", "<b>", "    1. x\n"};
  static const char* const kManualPieces[] = {"\b", "_", "X", "X\bX", "_\bY", "\x1b[1m", "\x1b[0m", "\x1b]8;;u\x1b\\",
                                              "\x1b", "\n", "   ", "NAME", "FOO(1)   x   FOO(1)", "+\bo", "é", "\t"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const bool markdown = round % 2 == 0;
    std::string text;
    for (int n = static_cast<int>(random() % 200); n > 0; --n) {
      text += markdown ? kMarkdownPieces[random() % std::size(kMarkdownPieces)]
                       : kManualPieces[random() % std::size(kManualPieces)];
    }
    const Bound b = BindFrom(markdown ? From::markdown : From::man, text,
                             FrontOptions{.width = static_cast<int>(random() % 90), .sectionLevels = 2});
    if (b.ok) {
      EXPECT_GE(b.manuscript.header.lineCount, 1) << text;
    }
  }
}

}  // namespace
}  // namespace quire
