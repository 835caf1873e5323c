// quire-bind on the texts people have: stand-ins for the characters the PC
// set lacks, '~', wrapping, the warnings about the whole text and the order
// of the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind.h"
#include "manuscript/line_decoder.h"
#include "manuscript/line_items.h"
#include "screen/charset.h"
#include "screen/screen.h"
#include "stand_in.h"
#include "wrap.h"

namespace quire {
namespace {

// Binds small source texts in-process and compares what comes out with what is expected, both the
// bound lines and the messages. BindWith runs BindSource as the classic kind and returns result,
// manuscript and diagnostics together; BoundLines then expands the manuscript's lines back to
// UTF-8. The wrapping tests mostly call WrapLine and BoundLineWidth directly, and go through the
// binder where page width, margin or source positions matter. Nothing is shared between tests, as
// each bind fills a fresh Bound.
std::string Messages(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += FormatDiagnostic("source", d) + "\n";
  return text;
}

// The lines as the reader holds them, in UTF-8 without style codes.
std::vector<std::string> BoundLines(const Manuscript& m) {
  std::vector<std::string> lines;
  PlainLine line;
  for (int n = 1; n <= m.header.lineCount; ++n) {
    ExpandLine(m, static_cast<uint16_t>(n), false, line);
    lines.push_back(Cp437ToUtf8(line.text()));
  }
  return lines;
}

// The outcome of one bind. The messages are kept as text beside the diagnostics so that a failed
// expectation can print them; tests check ok before they read lines from the manuscript.
struct Bound {
  bool ok = false;
  Manuscript manuscript;
  std::vector<Diagnostic> diagnostics;
  std::string messages;
};

// Binds as the classic kind, which these tests are about.
Bound BindWith(const std::string& source, BindOptions options = {}) {
  // Set after the caller's options arrive, so a kind given in them has no effect here.
  options.kind = KindChoice::kClassic;
  Bound b;
  b.ok = BindSource(source, "t", b.manuscript, b.diagnostics, options);
  // Formatted under the name "source", not the "t" passed to BindSource, which is why the expected
  // messages begin with "source:".
  b.messages = Messages(b.diagnostics);
  return b;
}

// ---------------------------------------------------------------- stand-ins

TEST(StandIns, TheUsualOnesAreWhatTextsMean) {
  const struct {
    const char* what;
    std::string source, shown;
  } cases[] = {
      {"curly quotes", "It\u2019s \u2018so\u2019, \u201Cso\u201D, \u201Eso\u201C", "It's 'so', \"so\", \"so\""},
      {"dashes", "a \u2013 b \u2014 c \u2212 d \u2010 e", "a - b - c - d - e"},
      {"ellipsis", "wait\u2026", "wait..."},
      {"spaces", "a\u00A0b\u2003c\u202Fd\u2009e", "a b c d e"},
      {"zero-width characters", "soft\u00ADhyphen\u200Bzero", "softhyphenzero"},
      {"bullets", "\u2022 one \u2023 two \u25CF three", "\u2022 one \u2022 two \u2022 three"},
      {"guillemets", "\u00ABa\u00BB \u2039b\u203A", "\u00ABa\u00BB <b>"},
      {"accents the set lacks", "\u0141\u00F3d\u017A, \u0160koda, \u00C0 Porto, Nguy\u1EC5n", "L\u00F3dz, Skoda, A Porto, Nguyen"},
      {"accents the set has stay", "caf\u00E9 na\u00EFve \u00C5ngstr\u00F6m", "caf\u00E9 na\u00EFve \u00C5ngstr\u00F6m"},
      {"what manual pages draw: angle brackets, a brace's middle", "\u27E8file\u27E9 \u2329x\u232A \u23AA", "<file> <x> |"},
            {"ligatures and signs", "\u0153uvre \uFB01le \u20AC5 \u00A9 \u2122", "oeuvre file EUR5 (c) TM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bound b = BindWith(c.source + "\n");
    ASSERT_TRUE(b.ok) << b.messages;
    EXPECT_EQ(BoundLines(b.manuscript), std::vector<std::string>{c.shown});
  }
}

// A stand-in the reader cannot show, or one that means a code of the format,
// would put a wrong character or a style switch into the text.
TEST(StandIns, EveryStandInIsShownAsItStands) {
  for (char32_t ch = 0; ch < 0x30000; ++ch) {
    // Surrogates are halves of UTF-16 pairs, not characters.
    if (ch >= 0xD800 && ch < 0xE000) continue;
    const std::optional<std::string_view> standIn = StandInFor(ch);
    if (!standIn) continue;
    EXPECT_TRUE(UnicodeToCp437(ch) < 0 || ch == 0x00A0) << std::hex << static_cast<uint32_t>(ch) << " is in the set";
    int width = 0;
    for (size_t pos = 0; pos < standIn->size(); ++width) {
      const int code = UnicodeToCp437(DecodeUtf8(*standIn, pos));
      // Codes below 32 are refused except 7, which is the bullet in the PC set.
      EXPECT_TRUE(code >= 32 || code == 7) << std::hex << static_cast<uint32_t>(ch);
      EXPECT_TRUE(code != kHiddenChar && code != kTabCode && code != kCR && !IsStyleCode(code)) << std::hex << static_cast<uint32_t>(ch);
    }
    EXPECT_EQ(BoundWidth(ch), width) << std::hex << static_cast<uint32_t>(ch);
  }
}

TEST(StandIns, OneSummaryCountsThem) {
  // The counts run over both lines: 3 + 5 quotes make 8 and 2 + 2 dashes make 4, 12 in all, in a
  // single message.
  const Bound b = BindWith("\u2019\u2019\u2019 \u2013\u2013 \u2019\u2019\u2019\u2019\u2019\n\u2013\u2013\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.messages,
            "source: warning: 12 characters the PC set lacks replaced by stand-ins: \u2019 8, \u2013 4; "
            "--strict refuses them\n");
  // Characters that would be invisible in the message are named by their code points instead of
  // being printed.
  const Bound spaces = BindWith("a\u00A0b\u200Bc\n");
  EXPECT_NE(spaces.messages.find("stand-ins: U+00A0 1, U+200B 1;"), std::string::npos) << spaces.messages;
}

TEST(StandIns, StrictRefusesThemAsBefore) {
  // Columns count characters, not bytes: the first quote is at 3 and takes three bytes in UTF-8,
  // yet the second is still reported at 5 and the dash at 7.
  const Bound b = BindWith("a \u201Cb\u201D \u2013 c\u00A0d\n", {.strict = true});
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.messages.find("source:1:3: error: character U+201C"), std::string::npos) << b.messages;
  EXPECT_NE(b.messages.find("source:1:5: error: character U+201D"), std::string::npos) << b.messages;
  EXPECT_NE(b.messages.find("source:1:7: error: character U+2013"), std::string::npos) << b.messages;
  const Bound space = BindWith("c\u00A0d\n", {.strict = true});
  ASSERT_TRUE(space.ok) << space.messages;
  EXPECT_EQ(BoundLines(space.manuscript), std::vector<std::string>{"c\u00A0d"}) << "the set's own no-break space";
  const Bound none = BindWith("a \u4E2D b\n");
  EXPECT_FALSE(none.ok) << "a character with no stand-in is still an error";
  EXPECT_NE(none.messages.find("source:1:3: error: character U+4E2D"), std::string::npos) << none.messages;
}

TEST(StandIns, TheTildeTakesTheChosenCharacter) {
  const struct {
    BindOptions options;
    std::string shown, message;
  } cases[] = {
      {{}, "\u2248/notes \u2248 5", "source:1:9: warning: '~' is hidden by the manuscript format: 3 shown as '\u2248'"},
      {{.tilde = U'-'}, "-/notes - 5", "3 shown as '-'"},
      {{.strict = true, .tilde = U'\u00B0'}, "\u00B0/notes \u00B0 5", "3 shown as '\u00B0'"},
  };
  for (const auto& c : cases) {
    // All three '~' share one warning, placed at the first: "@title " fills columns 1 to 7, 'a' is
    // 8 and '~' is 9. The title counts as much as the text.
    const Bound b = BindWith("@title a~b\n~/notes ~ 5\n", c.options);
    ASSERT_TRUE(b.ok) << b.messages;
    EXPECT_EQ(BoundLines(b.manuscript)[0], c.shown);
    EXPECT_EQ(Cp437ToUtf8(b.manuscript.header.title.text()), "a" + c.shown.substr(0, c.shown.find('/')) + "b");
    EXPECT_NE(b.messages.find(c.message), std::string::npos) << b.messages;
  }
  // Zero means that no character is chosen. Each '~' is then an error at its own place rather than
  // part of one summary.
  const Bound b = BindWith("@title a~b\n~/notes ~ 5\n", {.tilde = 0});
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.messages.find("source:2:1: error: '~' is hidden"), std::string::npos) << b.messages;
  EXPECT_NE(b.messages.find("source:1:9: error: '~' is hidden"), std::string::npos) << b.messages;
}

// A stand-in for '~' must show as itself: one that the line would take as
// a TAB, a line end or a style switch is refused, and '~' with it, as the
// command line refuses it.
TEST(StandIns, TheTildeTakesNoCodeOfTheFormat) {
  for (const char32_t tilde : {U'\t', U'\r', U'\u2665', U'\u2666', U'\0'}) {
    const Bound b = BindWith("a~b\n", {.tilde = tilde});
    EXPECT_FALSE(b.ok) << static_cast<uint32_t>(tilde);
    EXPECT_NE(b.messages.find("source:1:2: error: '~' is hidden"), std::string::npos) << b.messages;
  }
}

// --------------------------------------------------------- whole-text warnings

TEST(BindWarnings, WhatTheReaderWouldShowOtherwiseIsSaid) {
  const std::string longTitle = "@title " + std::string(30, 'T') + "\n";
  // The 40-character name covers the top line from column 23, so part of the 30-character title is
  // lost. Beside a name of 24 the same title stays whole, as does one of 27 beside a name of 30.
  // The micro sign brings no warning because it is the set's own character, unlike the Greek mu.
  const struct {
    const char* what;
    std::string source, message;  // "" when no warning is wanted
  } cases[] = {
      {"empty source", "", "source: warning: the source holds no text; the manuscript gets one empty line"},
      {"only directives", "@title x\n", "the source holds no text"},
      {"Greek beta", "x\n\u03B2-carotene, \u03B2eta\n",
       "source:2:1: warning: Greek '\u03B2' is bound as the PC set's '\u00DF', which has the same glyph but is "
       "another letter (2 times)"},
      {"Greek mu", "5 \u03BCm\n", "source:1:3: warning: Greek '\u03BC' is bound as the PC set's '\u00B5'"},
      {"micro sign", "5 \u00B5m\n", ""},
      {"title under the section name", longTitle + "@section " + std::string(40, 'S') + "\nx\n",
       "source: warning: the section names (40 characters) cover the title from column 23 on the top line; "
       "a title of 22 characters or shorter names show whole"},
      {"a short name leaves the title", longTitle + "@section " + std::string(24, 'S') + "\nx\n", ""},
      {"a short title is left", "@title " + std::string(27, 'T') + "\n@section " + std::string(30, 'S') + "\nx\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bound b = BindWith(c.source);
    ASSERT_TRUE(b.ok) << b.messages;
    // Searching for an empty string succeeds in any text, so the quiet cases need an exact
    // comparison.
    if (c.message.empty()) {
      EXPECT_EQ(b.messages, "");
    } else {
      EXPECT_NE(b.messages.find(c.message), std::string::npos) << b.messages;
    }
  }
}

// A limit of the whole manuscript is the first thing to fix: it comes before
// the faults of single lines, which keep the order of the source.
TEST(BindWarnings, WholeLimitsComeFirstThenTheSourceOrder) {
  std::string source = "a \u4E2D\n@section s\nb\u00FF\xFF\n";
  for (int i = 0; i < kMaxLines + 10; ++i) source += "x\n";
  for (int k = 0; k < 57; ++k) source += "@section s" + std::to_string(k) + "\nx\n";
  source += "last \u4E2D\n";
  const Bound b = BindWith(source);
  EXPECT_FALSE(b.ok);
  ASSERT_GE(b.diagnostics.size(), 5u) << b.messages;
  EXPECT_NE(b.diagnostics[0].message.find("58 sections"), std::string::npos) << b.messages;
  EXPECT_NE(b.diagnostics[1].message.find("lines, "), std::string::npos) << b.messages;
  EXPECT_EQ(b.diagnostics[2].line, 1);
  EXPECT_EQ(b.diagnostics[3].line, 3);
  // With a limit of 16,800 the last source line is 3 + 16,810 + 114 + 1 = 16,928. The number is
  // the source's, so it counts directives too.
  EXPECT_GT(b.diagnostics[4].line, 16800);

  std::string block = "a \u4E2D\n";
  for (int i = 0; i < 3000; ++i) block += std::string(250, static_cast<char>('a' + i % 26)) + "\n";
  const Bound big = BindWith(block + "b \u4E2D\n");
  EXPECT_FALSE(big.ok);
  ASSERT_EQ(big.diagnostics.size(), 3u) << big.messages;
  // 57 is the length of the expected beginning; the rest of the message is left open.
  EXPECT_EQ(big.messages.substr(0, 57), "source: error: the text block would take at least 99,004 ") << big.messages;
  EXPECT_EQ(big.diagnostics[1].line, 1);
  EXPECT_EQ(big.diagnostics[2].line, 3002);
}

// A message shows every control character as an escape, so that a file name
// or a text cannot act on the terminal it is written to.
TEST(Messages, ControlCharactersShowAsEscapes) {
  // Control characters below 32 and bytes that are not UTF-8 show as backslash escapes, while
  // U+0085 and U+009B, which are valid two-byte characters, show by code point. The text with a
  // NUL is given its length of 10, as a plain literal would end at the NUL.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain caf\u00E9 \u2248", "plain caf\u00E9 \u2248"},
      {"a\rb\tc\nd", "a\\rb\\tc\\nd"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},
      {"del\x7f", "del\\x7f"},
      {"next line \u0085, \u009B", "next line U+0085, U+009B"},
      {"not UTF-8 \xFF\xC3", "not UTF-8 \\xff\\xc3"},
      {std::string("nul \0 byte", 10), "nul \\x00 byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.text), c.shown);
  // The file name is escaped as well as the message, since both reach the terminal.
  const Diagnostic d{true, 3, 7, "character U+001B '\x1b' is not in the PC character set"};
  EXPECT_EQ(FormatDiagnostic("bad\x1bname", d),
            "bad\\x1bname:3:7: error: character U+001B '\\x1b' is not in the PC character set");
}

// ------------------------------------------------------------------- wrapping

struct WrapCase {
  const char* what;
  std::string line;
  int width;
  // Written with the marks that WrapLine closes at a break and opens again on the next line.
  std::vector<std::string> lines;
};

TEST(Wrap, BreaksAtSpacesAndKeepsMarksWhole) {
  // At width 7 "aaa bbb" just fits, and the space at the break is dropped; trailing spaces of a
  // line that fits stay. A word longer than the width is cut into full pieces: "abcdefghij" at 4
  // gives "abcd", "efgh", "ij". Open styles close innermost first, and "{b}cc" stays open because
  // its source never closes it.
  const WrapCase cases[] = {
      {"fits", "aaa bbb  ", 9, {"aaa bbb  "}},
      {"at the last space that fits", "aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"spaces at a break go", "aaa    bbb", 5, {"aaa", "bbb"}},
      {"a word wider than the page", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"indentation stays", "    aaa bbb", 8, {"    aaa", "bbb"}},
      {"a tab to the next stop", "\taaa bbb", 12, {"\taaa", "bbb"}},
      {"marks take no columns", "{i}aa{/i} {u}bb{/u} cc", 5, {"{i}aa{/i} {u}bb{/u}", "cc"}},
      {"a style across a break", "{b}aaa bbb{/b} ccc", 4, {"{b}aaa{/b}", "{b}bbb{/b}", "ccc"}},
      {"two styles", "{b}{u}aa bb{/u} cc", 3, {"{b}{u}aa{/u}{/b}", "{b}{u}bb{/u}{/b}", "{b}cc"}},
      {"an escaped mark is text", "\\{b} x", 3, {"\\{b}", "x"}},
      {"a backslash mark is one column", "{\\}{\\} x", 3, {"{\\}{\\}", "x"}},
      {"stand-ins take their width", "a\u2026 b", 4, {"a\u2026", "b"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    for (const WrappedLine& w : WrapLine(c.line, c.width)) lines.push_back(w.text);
    EXPECT_EQ(lines, c.lines);
  }
}

// By display widths (the Unicode kind): a wide character takes two
// columns, a line may break beside one where there is no space, but not
// before closing or after opening punctuation, and a character keeps the
// marks and joiners that follow it.
TEST(Wrap, ByDisplayWidths) {
  // Widths decide here: five characters fill 10 columns. In "日本語、です" at 6, three characters would
  // fit, but the comma may not begin a line, so 語 moves down with it. "ab「" fits in 4, yet the
  // bracket goes to the next line because it may not end one.
  const WrapCase cases[] = {
      {"CJK breaks between characters", "日本語の文章です", 10, {"日本語の文", "章です"}},
      {"CJK fits by columns, not characters", "日本語の文章です", 16, {"日本語の文章です"}},
      {"no line begins with a closing mark", "日本語、です", 6, {"日本", "語、で", "す"}},
      {"nor with a full stop after a wide character", "日本語.", 6, {"日本", "語."}},
      {"no line ends with an opening mark", "ab「日本」", 4, {"ab", "「日", "本」"}},
      {"a wide character among words", "see 日本 now", 6, {"see 日", "本 now"}},
      {"spaces are still the first choice", "日本 語学", 5, {"日本", "語学"}},
      {"a combining mark stays with its letter", "cafe\u0301 x", 4, {"cafe\u0301", "x"}},
      {"a word of marked letters is cut between letters", "e\u0301e\u0301e\u0301", 2,
       {"e\u0301e\u0301", "e\u0301"}},
      {"a joined emoji sequence is never split", "ab \U0001F468\u200D\U0001F469\u200D\U0001F467", 4,
       {"ab", "\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
      {"a character the PC set lacks takes its own columns, not a stand-in's", "a\u2026 b", 2, {"a\u2026", "b"}},
      {"styles still go on across a break", "{b}日本語{/b}", 4, {"{b}日本{/b}", "{b}語{/b}"}},
      {"Latin words still break only at spaces", "abcdef gh", 4, {"abcd", "ef", "gh"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    for (const WrappedLine& w : WrapLine(c.line, c.width, 1, WidthRule::kDisplay)) lines.push_back(w.text);
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_EQ(BoundLineWidth("日本e\u0301", WidthRule::kDisplay), 5);
  EXPECT_EQ(BoundLineWidth("a\u2026", WidthRule::kDisplay), 2);
  EXPECT_EQ(BoundLineWidth("a\u2026", WidthRule::kStandIns), 4) << "'...' stands in for it";
  // A TAB is no mark of no columns: it goes on to the next stop of eight,
  // after a character as after a space.
  for (const WidthRule rule : {WidthRule::kDisplay, WidthRule::kStandIns}) {
    // "H tab" ends at column 5, the TAB goes on to 8, and "here" brings the width to 12.
    EXPECT_EQ(BoundLineWidth("H tab\there", rule), 12);
    EXPECT_EQ(BoundLineWidth("\u00e9\tx", rule), 9);
  }
}

// --wrap of a Unicode text counts the columns the reader shows.
TEST(Wrap, TheBinderWrapsAUnicodeTextByColumns) {
  std::string paragraph;
  for (int i = 0; i < 60; ++i) paragraph += "日本語";  // 360 columns, no spaces
  std::vector<Diagnostic> diagnostics;
  Manuscript m;
  // BindSource is called directly because BindWith would force the classic kind.
  ASSERT_TRUE(BindSource(paragraph + "\n", "t", m, diagnostics, {.wrapWidth = kWrapToPage, .kind = KindChoice::kUnicode}))
      << Messages(diagnostics);
  ASSERT_EQ(TotalLines(m), 5u) << "80 columns a line: 40 characters, 4.5 lines";
  for (LineNumber n = 1; n <= 4; ++n) EXPECT_EQ(WrittenWidth(LineText(m, n, false)), 80) << "line " << n;
  EXPECT_EQ(WrittenWidth(LineText(m, 5, false)), 40);
}

// Messages about a wrapped line point into the source line it came from.
TEST(Wrap, WrappedLinesKeepTheirSourcePlaces) {
  const std::vector<WrappedLine> lines = WrapLine("{b}aaa bbb ccc", 3, 1);
  ASSERT_EQ(lines.size(), 3u);
  // The mark fills columns 1 to 3 and "aaa" 4 to 6, so "bbb" starts at 8 of the source. The three
  // bytes of "{b}" put in front of it are counted in reopened, so they can be told from source
  // text.
  EXPECT_EQ(lines[1].column, 8);
  EXPECT_EQ(lines[1].reopened, 3u);
  EXPECT_EQ(lines[2].column, 12);
  // "@@" is a leading '@' written twice; both count in the column, which makes the last character
  // the 15th of the source line although it is bound several lines further down.
  const Bound b = BindWith("x\n@@aaa bbb ccc \u4E2D\n", {.wrapWidth = 4});
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.messages.find("source:2:15: error: character U+4E2D"), std::string::npos) << b.messages;
}

TEST(Wrap, TheBinderWrapsToThePage) {
  std::string paragraph;
  for (int i = 0; i < 60; ++i) paragraph += (i == 0 ? "word" : " word") + std::to_string(i);
  // The paragraph is 409 characters long, over the classic kind's 255 for a line, so it fails
  // without wrapping.
  const Bound unwrapped = BindWith(paragraph + "\n", {.suggestWrap = true});
  EXPECT_FALSE(unwrapped.ok);
  EXPECT_NE(unwrapped.messages.find("use --wrap"), std::string::npos) << unwrapped.messages;
  for (const int margin : {0, 10}) {
    SCOPED_TRACE(margin);
    // The italics span the whole paragraph, so every break must close and reopen them.
    const Bound b = BindWith("@margin " + std::to_string(margin) + "\n{i}" + paragraph + "{/i}\nshort\n",
                             {.wrapWidth = kWrapToPage});
    ASSERT_TRUE(b.ok) << b.messages;
    EXPECT_EQ(b.messages, "") << "no style is left open at a break";
    const std::vector<std::string> lines = BoundLines(b.manuscript);
    ASSERT_GE(lines.size(), 5u);
    std::string joined;
    // The last line is "short", which is not part of the paragraph and must not be joined to it.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_LE(static_cast<int>(lines[i].size()), 80 - margin) << lines[i];
      if (i + 2 < lines.size()) {
        // The line, a space and the first word of the next line must be too wide together;
        // otherwise the break came too early. The paragraph's last line has no next word to test.
        EXPECT_GT(lines[i].size() + 1 + lines[i + 1].find(' '), static_cast<size_t>(80 - margin)) << "greedy";
      }
      joined += (i == 0 ? "" : " ") + lines[i];
    }
    // Joining with single spaces gives the paragraph back, so no word was lost, doubled or cut.
    EXPECT_EQ(joined, paragraph);
    EXPECT_EQ(lines.back(), "short");
  }
}

}  // namespace
}  // namespace quire
