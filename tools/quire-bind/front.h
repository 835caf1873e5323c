// The front ends: a Markdown text or a formatted manual page turned into the
// binder's own markup (directives, text lines, style marks), so that every
// format shares one binder with its limits, messages and compression.
//
// A translation keeps, for each character of each markup line, the place in
// the source that it came from, so that the binder's messages about the
// markup can name the source's own line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "wrap.h"

namespace quire {

// A line and column of the source, 1-based; columns count characters.
// Line 0 is the whole file.
struct SourcePlace {
  int line = 0;
  int column = 0;
};

// Style bits of a character of styled text.
enum : uint8_t { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4 };

struct StyledChar {
  char32_t ch = ' ';
  uint8_t style = 0;
  SourcePlace place{};
};
using StyledText = std::vector<StyledChar>;

// Where one markup line came from: the place of each of its characters,
// and the place of the line itself (for an empty line, or past its end).
struct MarkupPlaces {
  SourcePlace start{};
  std::vector<SourcePlace> chars{};
};

// Markup for the binder and where each of its characters came from.
struct Translation {
  std::string markup;                             // lines ended by '\n'
  std::vector<MarkupPlaces> places;               // one per markup line
  std::vector<Diagnostic> diagnostics;            // the front end's own, in source places
  bool titleSet = false;                          // a @title line is in the markup
  bool struck = false;                            // struck-through text was marked
};

// How struck-through Markdown text is marked: each struck word between
// hyphens (the classic manuscript's PC characters), or each character
// followed by U+0336 COMBINING LONG STROKE OVERLAY, for a manuscript that
// holds combining characters.
enum class StrikeMark : uint8_t { kHyphenedWords, kCombiningStroke };

// The most of a source that a front end is given: laid out, each source
// byte takes a hundred or more in memory, and a text block holds half a
// megabyte of characters at the very most (eight to a byte). The Unicode
// kind, which has no text block, bounds only the memory that laying out
// takes. Markdown is bounded more tightly for the classic kind: a text
// that fills its text block is well under 128 KB.
inline constexpr size_t kMostFormattedSource = size_t{1} << 20;
inline constexpr size_t kMostFormattedUnicodeSource = size_t{16} << 20;
inline constexpr size_t kMostMarkdownBytes = size_t{128} << 10;
// For the Unicode kind: laid out, a Markdown byte takes about 50 bytes of
// memory in real texts and up to 140 in one paragraph of the whole text,
// so that 4 MiB (four times the largest Markdown text found on a Debian
// machine) stays near 300 MB, the worst with the marks below near 570 MB.
inline constexpr size_t kMostUnicodeMarkdownBytes = size_t{4} << 20;
// The marks that the Markdown parser is given at most, for either kind:
// the parser keeps a node, a delimiter or a bracket for each one (up to
// 400 bytes of memory each for the worst kinds: runs of emphasis, open
// links, tables of one-letter cells), while real texts have one mark in
// twelve bytes or fewer, so that 4 MiB of them stays within it. See
// MarkCount.
inline constexpr size_t kMostMarkdownMarks = size_t{512} << 10;

struct FrontOptions {
  int width = 0;          // columns of the page; 0: 80 less the margin
  int sectionLevels = 2;  // headings of levels 1 to this begin sections (Markdown)
  StrikeMark strike = StrikeMark::kHyphenedWords;
  // Columns by the reader's display widths, unless the classic kind is
  // forced (stand-ins); the two agree on the PC set, so a text that fits
  // the classic kind is laid out the same by either.
  WidthRule widths = WidthRule::kDisplay;
  // The most bytes of Markdown: the classic kind's bound unless only the
  // Unicode kind may be written.
  size_t mostMarkdownBytes = kMostMarkdownBytes;
};

// The bytes of a Markdown text that may open or close an inline of the
// parser's (* _ [ ] ! ` < & \ | ~) and its line ends, which may each begin
// a block.
size_t MarkCount(std::string_view text);

// Markdown (CommonMark with tables and strikethrough) to markup.
void TranslateMarkdown(std::string_view source, const FrontOptions& options, Translation& out);

// A Markdown text laid out a part at a time, each part the next top-level
// blocks: the parts, joined, are TranslateMarkdown's translation, line for
// line and place for place, links to references defined further on and
// what needs the whole text (the heading level that begins sections, the
// title) as they would be.
struct MarkdownState;
struct MarkdownText {
  struct Deleter {
    void operator()(MarkdownState* state) const;
  };
  std::unique_ptr<MarkdownState, Deleter> state;
};
// Checks and parses source, which must outlive text, and puts the header's
// directives and the title in out (the first part); false after putting
// why in out when the text is refused.
bool StartMarkdown(std::string_view source, const FrontOptions& options, MarkdownText& text, Translation& out);
// The same, with the first part's blocks laid out too, at least `lines`
// lines where the text has them: of a long text only the first lines are
// parsed for them (parsedFirst bytes to a line end, else four times as
// many, and so on), where they show as they would in the whole text, so
// that they show at once. Their section lines may differ (which headings
// begin sections needs the whole text); the next part says.
inline constexpr size_t kFirstParsedBytes = 8 << 10;
bool StartMarkdownParts(std::string_view source, const FrontOptions& options, size_t lines, MarkdownText& text,
                        Translation& out, size_t parsedFirst = kFirstParsedBytes);
// A look at a Markdown text given in blocks as it is read, for a first
// part laid out from the text's first bytes alone, before the rest is
// read whole: whether the text is within the bounds TranslateMarkdown
// checks, and where the last lines that a first part may depend on begin.
struct MarkdownLook {
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t size = 0;   // bytes looked at
  size_t marks = 0;    // MarkCount's
  bool pastBounds = false;
  uint64_t lastReference = kNone;  // a line that may define a reference ("]:")
  uint64_t lastTitleLine = kNone;  // a line that may hold a heading of level 1
  std::string line{};              // a line that the last block left unended
  uint64_t lineAt = 0;             // where it begins
  char before = '\n';              // the last block's last byte
};
void LookAtMarkdown(MarkdownLook& look, std::string_view block);
// At the text's end: whether it is within the bounds.
bool MarkdownLookWithin(MarkdownLook& look, const FrontOptions& options);
// StartMarkdownParts from the text's first bytes (head) and a look at the
// whole (within its bounds); false when they do not give the first part
// (the whole text is then to be read). Until MarkdownWholeText gives the
// whole text (which head begins), no further part is laid out.
bool StartMarkdownHead(std::string_view head, const MarkdownLook& look, const FrontOptions& options, size_t lines,
                       MarkdownText& text, Translation& out, size_t parsedFirst = kFirstParsedBytes);
void MarkdownWholeText(MarkdownText& text, std::string_view source);
// Lays out the next blocks onto out until it holds at least `lines` more
// lines, or to the end; true while blocks are left for a further part.
// After a first part laid out from the first lines' parse, the whole text
// is parsed, and `again` (if given) gets the first part laid out from it:
// its lines as they were, its section lines the ones to keep. A text that
// nests too deep to lay out has no more parts (why in out).
bool LayOutMarkdown(MarkdownText& text, size_t lines, Translation& out, Translation* again = nullptr);
// The source lines that the blocks laid out so far span: up to the next
// block's first line, or all of them at the end.
uint64_t MarkdownLinesDone(const MarkdownText& text);
// The source's lines (a last one that no line end ends counted too).
uint64_t MarkdownSourceLines(const MarkdownText& text);

// The formatted output of man (with or without overstrikes) to markup.
void TranslateManual(std::string_view source, const FrontOptions& options, Translation& out);

// A manual page read in parts, each its whole lines, that reads as the
// page would whole: what reading it carries from part to part. The page's
// footer, its last non-blank line (when unindented), is left out where a
// page break repeats it; it is given before the first part when it is
// known (a file's tail, ManualFooterOf), else learnt from the first
// unindented line that a repeated header follows.
struct ManualPage {
  bool begun = false;        // the header line was read (it gave the title)
  std::string header;        // the header line, blanks at its ends left out
  bool footerKnown = false;  // footer and hasFooter hold
  bool hasFooter = false;
  std::string footer;
  int sectionsLeft = 0;
  int headings = 0;
  bool blank = true;         // the text so far ends with a blank line (or is empty)
  uint8_t style = 0;         // the style in force at the next part
  int lines = 0;             // source lines read so far
  // From the last non-blank line on: only the next part tells whether
  // they end the page.
  std::vector<StyledText> held;
};
// Translates a part of a manual page into out; last says that it ends the
// page (its held lines are then translated too).
void TranslateManualPart(std::string_view source, bool last, const FrontOptions& options, ManualPage& page,
                         Translation& out);
// Gives page the footer of a page whose last lines (from a line start) are
// tail; false, leaving it to be learnt, when tail holds no non-blank line.
bool ManualFooterOf(std::string_view tail, ManualPage& page);

// Whether text looks like formatted man output: overstruck characters.
bool LooksLikeManual(std::string_view text);

// Whether a source's name says it is Markdown (.md, .markdown).
bool NamedMarkdown(std::string_view path);

// Text as a program writes it to a terminal (git log --color, grep
// --color=always, ls --color=always): every line as it stands, with no
// directives or marks; bold, italic and underline from style sequences and
// overstrikes, colours and every other terminal sequence left out; lines
// wider than the page broken at spaces. A style holds, as on a terminal,
// until a sequence changes it, over line ends too.
void TranslateTerminalText(std::string_view source, const FrontOptions& options, Translation& out);
// The same from the style in force at the start of source (kStyle* bits),
// which is left as it stands at its end: a text taken in parts reads as it
// would whole.
void TranslateTerminalText(std::string_view source, const FrontOptions& options, Translation& out, uint8_t& style);

// Text written for a terminal as plain text: every terminal sequence and
// CR left out, an overstruck character as the one it shows; TABs, form feeds
// and every other character as they are.
std::string PlainTerminalText(std::string_view source);

// Whether text holds a terminal's control sequence (ESC [).
bool HasControlSequences(std::string_view text);

// ---- shared by the front ends

// Appends a decoded character as UTF-8; bytes that were no UTF-8 in the
// source (kBadUtf8) stay one byte that is none, so that the binder reports
// them, or a view shows them, once.
void AppendSourceChar(std::string& out, char32_t ch);

// A line of the markup with the source place of each of its characters.
struct MarkupLine {
  std::string text;
  std::vector<SourcePlace> places;  // one per character (code point) of text
};

// Styled text as markup: marks in it escaped, style switches where the
// style changes, all styles off at the end.
MarkupLine MarkupOf(const StyledText& text);

// Appends more to line.
void Append(MarkupLine& line, const MarkupLine& more);

// The columns a line of markup takes once bound, by the rule.
int WidthOf(const MarkupLine& line, WidthRule rule);

// Styled text as lines of at most width columns: a '\n' ends a line, and
// each line is wrapped at spaces the way the binder wraps a text line, a
// style that crosses a break going on in the next. Empty text gives none.
std::vector<MarkupLine> WrapStyled(const StyledText& text, int width, WidthRule rule);

// A line of styled text as markup lines of at most width columns: the line
// as it is when it fits, else broken at spaces, each further line indented
// as the line itself is (when its indent leaves room for text).
std::vector<MarkupLine> BreakWide(const StyledText& line, int width, WidthRule rule);

// Appends a text line of markup (a leading '@' doubled, trailing blanks
// left out); `where` is its place when it is empty.
void AddTextLine(Translation& out, const MarkupLine& line, SourcePlace where);

// Appends a directive line; value's characters carry their places.
void AddDirective(Translation& out, std::string_view name, const StyledText& value, SourcePlace where);

// Styled text of UTF-8 chars, all in one style and at one place each from
// `first` on (one column per character).
StyledText Styled(std::string_view utf8, uint8_t style, SourcePlace first);
// The same appended to text.
void AppendStyled(StyledText& text, std::string_view utf8, uint8_t style, SourcePlace first);

// The characters alone, as UTF-8.
std::string PlainOf(const StyledText& text);

// A heading as a name (a section's, the title): styles dropped, blanks
// collapsed, cut to `capacity` columns as bound by the rule (at a space
// where one is near), a character never parted from its marks, with a
// warning that names `what`.
StyledText ShortName(const StyledText& heading, size_t capacity, std::string_view what, WidthRule rule,
                     Translation& out);

// Adds a warning or an error at a source place.
void Note(Translation& out, bool error, SourcePlace at, std::string message);

// Puts the binder's messages about the markup at their source places.
void PlaceDiagnostics(const Translation& translation, std::vector<Diagnostic>& diagnostics);

}  // namespace quire
