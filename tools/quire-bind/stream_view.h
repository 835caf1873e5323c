// Viewing standard input while it still arrives: the first screenful is
// bound and shown at once, and a child process binds the rest as it comes
// and sends it to the reader as the records of manuscript/growing.h, so the
// person reads while a slow or endless command (a build, `tail -f`, a long
// `git log`) goes on writing.
//
// A large file is viewed so too: its first lines show while the rest is
// bound. Only text whose lines stand alone, or a manual page, is viewed
// so: Markdown may refer ahead, so it is read whole first, and so is a
// file whose directive lines (other than @section) lie beyond its first
// part.
// Each part is bound on its own, from a line end to a line end, and what
// reading a text carries from line to line goes from part to part: the
// style a terminal's sequence left on, the encoding guessed, the page's
// width. The sections are gathered part by part and sent with the end:
// the first image has none, so the menu opens once they have come. The
// sections found so far follow each piece, for a text cut before its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "manuscript/manuscript.h"
#include "manuscript/unicode.h"
#include "view.h"

namespace quire {

// How the view of a request takes standard input: whole first (as any file)
// or as it arrives. It arrives for a single "-" that is a pipe (or any input
// that is no file), shown on a terminal, read as it stands or as a manual
// page (no --from) in an encoding whose line ends are bytes, into a kind
// that can grow (not --kind classic).
bool StreamsInput(const ViewRequest& request);

// How the view of request takes a file: whole, or as a growing text when it
// is one large text file (at least kMostWholeViewBytes) that is no
// Markdown, shown on a terminal (the caller's test): a manual page, a text
// taken as it stands (no directive line, or style sequences), or markup
// whose directive lines other than @section lie where its first part can
// hold them and whose sections bind in parts (at most a manuscript's
// count, each with a line of its own). From 64 KiB, what ReadFirstPart
// reads of it at once, binding its first part alone and the rest in a
// child shows the first screen sooner than binding it whole (at 100 KB,
// 10.4 ms against 13.3).
inline constexpr size_t kMostWholeViewBytes = 64 << 10;
struct FileLook {
  bool markup = false;          // it is markup: a directive line and no style sequence (else taken as it stands)
  bool manual = false;          // it is a manual page (man's output)
  bool sections = false;        // it has @section lines, which the end brings
  uint64_t firstPartHolds = 0;  // the bytes its first part must hold: to its last other directive
};
bool StreamsFile(const ViewRequest& request, FileLook& look);

// What came of standard input before the first screen.
struct FirstPart {
  std::vector<uint8_t> bytes;
  bool ended = false;  // standard input ended (or failed) within them
};
// Reads the input in (standard input) until `lines` lines have come, 64
// KiB, its end, or a pause of a moment after some lines; says on the
// terminal that it is read while no line has come for a second.
FirstPart ReadFirstPart(int in, size_t lines);
// Reads the rest of in into first, to its end: for a text that cannot be
// taken in parts.
void ReadWhole(int in, FirstPart& first);

// Line ends as the binder reads them: LF, CR LF, or a CR alone. A CR
// that ends the bytes given may be the first half of a CR LF, so it is
// taken as a line end only once the byte after it is known.
// Just after the last line end in bytes; 0 when they hold none.
size_t LastLineEnd(std::string_view bytes);
// Just after the end of the line that holds bytes[at]; npos when it has
// not ended within them.
size_t LineEndAfter(std::string_view bytes, size_t at);
// Where the first part that is bound at once ends: after the line that
// ends a few screenfuls (the rest of what came goes to the child, so the
// first screen waits for no more binding than it needs), else after the
// last whole line, else at the end (a line longer than what came is broken).
size_t FirstPartEnd(std::string_view bytes, int rows);
inline std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Binds parts of text, each its whole lines, as the view of request would
// bind them as text taken as it stands, into the Unicode kind. A front end
// that lays a text out itself feeds its markup (@section lines among it)
// to BindFirstMarkup and BindMarkupPart, with markup false.
struct PartBinder {
  const ViewRequest* request = nullptr;
  // The source lines are the binder's text, wrapped to the page; else each
  // part is translated (terminal text) or given as markup laid out.
  bool markup = false;
  std::string title{};     // the title of a file's first part
  uint64_t lines = 0;      // lines bound so far
  uint64_t textBytes = 0;  // their text's bytes, LFs included
  uint64_t linesLeftOut = 0;  // source lines past the Unicode kind's limits
  uint8_t style = 0;          // the terminal text's style in force at the next part
  std::string readAs{};       // the encoding guessed for a part that was not UTF-8
  int wrapWidth = 0;          // markup: the page's width that the first part's margin leaves
  bool ownInfo = false;       // the first part has @info lines: the info box is the text's own
  // The sections bound so far, their starts counted over all parts.
  std::vector<std::string> sectionNames{};
  std::vector<LineNumber> sectionStarts{};
  // A manual page: each part translated as man's output, what reading it
  // carries from part to part kept here.
  std::optional<ManualPage> manual{};
  bool shortFirst = false;  // the first part held no line of text: the text is read whole
  uint64_t sourceLines = 0;  // the source lines of the parts so far, bound or left out
  // A later part's directive lines that the binder refuses (a section name
  // too wide, say) are shown as text, as written: how many, the first
  // one's source line and what was wrong with it.
  uint64_t linesAsText = 0;
  uint64_t firstAsText = 0;
  std::string asTextWhy{};
  // The first part that could not be bound even so (its lines are left
  // out, and every later part's): its first source line, the line at
  // fault (0 not known) and why.
  uint64_t refusedAt = 0;
  uint64_t refusedLine = 0;
  std::string refusedWhy{};
};
// Binds the first part into out; false after saying why it cannot be shown
// (binary data, a text the binder refuses), or quietly with shortFirst set
// when it holds no line of text yet (a manual page's header alone).
bool BindFirstPart(PartBinder& binder, const std::vector<uint8_t>& bytes, Manuscript& out);
// The same for a first part given as markup; false with the diagnostics.
// Its sections are kept in the binder, not in out.
bool BindFirstMarkup(PartBinder& binder, std::string_view markup, Manuscript& out,
                     std::vector<Diagnostic>& diagnostics);
// Binds a further part (whole lines) and appends its lines, each ended by
// LF, to text; gives their count, 0 past the limits (the source lines are
// then counted as left out) or when the part cannot be bound. A directive
// line the binder refuses is bound as a text line instead, as written,
// and noted (the whole bind refuses the text, but its first screen has
// shown). last: the part ends the text (a manual page's last lines are
// read as its end).
uint32_t BindPart(PartBinder& binder, std::string_view bytes, std::string& text, bool last = false);
// The same for a further part given as markup, laid out from sourceLines
// source lines; its sections join the binder's.
uint32_t BindMarkupPart(PartBinder& binder, std::string_view markup, uint64_t sourceLines, std::string& text);
// Where a part of bytes that ends at end (after a line end) can end so that
// no @section line is its last: the section's first line must be bound
// with it. 0 when every line is one.
size_t SectionSafeEnd(std::string_view bytes, size_t end);
// How much of what came the child binds now: its whole lines (a section's
// line waiting for the section's first line), all of it at the input's
// end or when it is a line longer than a part; 0 to wait for more.
size_t PartToBind(const PartBinder& binder, std::string_view came, bool ended);
// The front the end record brings: front (the first image's) with the
// info lines counting the whole text, the notes of what was left out or
// shown as text, if anything was, and the sections.
UnicodeFront EndFront(const PartBinder& binder, UnicodeFront front);
// The same as it stands once the reader has the first `lines` lines: what
// a text cut there keeps (the records' front so far), the sections those
// lines begin and info lines that count them.
UnicodeFront FrontSoFar(const PartBinder& binder, UnicodeFront front, uint64_t lines);

// The child's work: reads the input in from where the first part ended
// (pending: what came of a line not yet ended) to its end, binding it and
// writing the records on out; the end record carries EndFront(front).
// Returns when the input ends or the reader has gone (out can no longer be
// written).
void SendTheRest(PartBinder& binder, std::string pending, UnicodeFront front, int in, int out);

// How the view of request takes a Markdown file: in parts when it is one
// file read as Markdown (by its name, or --from markdown) of at least
// kMostWholeViewBytes, into a kind that can grow (shown on a terminal: the
// caller's test). Its first part is laid out from its first lines (the
// whole text is read, decoded and checked first), the rest by the child,
// from the whole text's parse, part by part; the end brings the sections.
bool StreamsMarkdown(const ViewRequest& request);
// The lines of a file's first part (a Markdown file's laid out), whatever
// the terminal, so that the place the reader keeps for the file is found
// again on any terminal: more than most terminals show, and no more, since
// its bind is most of quire-bind's work before the first screen (a line of
// plain text costs about 10 K instructions, of a manual page 20 K, of
// Markdown 70 K). A taller terminal's last rows come with the next part.
inline constexpr size_t kFirstPartLines = 64;
// Lays out and binds the first part of a Markdown text (which must outlive
// layout) into out; false, having said nothing, when it is to be viewed
// whole (which says why it is refused).
bool BindFirstMarkdown(PartBinder& binder, std::string_view text, MarkdownText& layout, Manuscript& out);
// The same from the text's first bytes and a look at the whole
// (LookAtMarkdownFile); the child gives the layout the whole text
// (MarkdownWholeText) before it lays out the rest.
bool BindFirstMarkdownHead(PartBinder& binder, std::string_view head, const MarkdownLook& look, MarkdownText& layout,
                           Manuscript& out);
// The child's work for it: lays out the rest of the text and binds it part
// by part, writing the records on out; the end record carries
// EndFront(front), with linesCut source lines (past the most a view lays
// out) left out too. Returns when the text has ended or the reader has gone.
void SendMarkdownRest(PartBinder& binder, MarkdownText& layout, uint64_t linesCut, UnicodeFront front, int out);

}  // namespace quire
