// Turning a marked-up UTF-8 text into a manuscript, and a manuscript back
// into such a text.
//
// Markup: a line that begins with one of these directives sets a header field
// and is not part of the text:
//   @title TEXT          the title (30 characters; default: the file's name)
//   @margin N            blank columns before every line, 0..80 (default 0)
//   @scheme N            colour scheme 0..18 (default 0)
//   @menu-colours N      section menu colours 1..3 (default 1)
//   @menu-header TEXT    a line above the section menu (up to 3, 40 characters)
//   @info TEXT           a line of the info box (up to 10, 58 characters)
//   @output WHAT         allowed output: none, print, file or both (default both)
//   @section NAME        the next text line begins a section (up to 56, 40 characters)
// The value is everything after the first space, kept as it stands. A line
// that begins with "@@" is text beginning with one "@"; any other line that
// begins with "@" is text too. Inside text, {b} {/b}, {i} {/i} and {u} {/u}
// switch bold, italic and underline on and off (until the end of the line
// at most); {\} is a backslash; a backslash before a mark writes the mark
// as it stands. A tab moves to the next multiple of eight columns.
//
// Columns in diagnostics count characters from 1, a tab as one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manuscript/manuscript.h"
#include "screen/charset.h"  // Escaped, for the messages
#include "stand_in.h"

namespace quire {

// A warning or an error, with the place it refers to (1-based; 0 when the
// message is about the whole file).
struct Diagnostic {
  bool error = true;
  int line = 0;
  int column = 0;
  std::string message;
};

inline constexpr int kWrapToPage = -1;

// The information lines that a bind writes when the source gives no @info
// line: where the text came from, when and by what it was bound.
struct DefaultInfo {
  bool wanted = false;  // false: a source without @info lines gets none
  std::string source;   // the source's file name (UTF-8)
  std::string date;     // the day of the bind, such as "2026-12-24"
  std::string version;  // quire-bind's
  bool viewed = false;  // a text only viewed, bound in memory: the lines say so
};
// The information lines of a text that has none of its own: where it came
// from, when, its counts (none while they are not known yet) and the
// binder's version ("Bound on", "Bound with quire-bind"; "Viewed on",
// "Viewed with quire" for a text only viewed); labels for the Unicode kind
// when unicode.
std::vector<std::string> DefaultInfoLines(const DefaultInfo& info, bool unicode, std::optional<size_t> lineCount,
                                          size_t sectionCount);
// Which kind of manuscript a bind writes: the classic kind (with stand-ins
// for what the PC set lacks), the Unicode kind, or the classic kind when
// the text fits it exactly (every character in the PC set as itself, no
// '~', within its limits) and the Unicode kind otherwise.
enum class KindChoice : uint8_t { kClassic, kUnicode, kFitting };
// Without --kind (--strict and --tilde choose the classic kind).
inline constexpr KindChoice kDefaultKind = KindChoice::kFitting;

struct BindOptions {
  bool compress = true;  // false: store every line as its characters
  bool strict = false;   // refuse a character the PC set lacks instead of putting its stand-in
  // What stands for '~': a character the PC set has, or 0 to refuse '~'.
  char32_t tilde = kTildeStandIn;
  // Text lines wider than this are broken at spaces; 0: none are;
  // kWrapToPage: the page's width, 80 columns less the margin.
  int wrapWidth = 0;
  bool suggestWrap = false;  // a line too long for the format says "use --wrap"
  // Viewing rather than binding: a character that cannot be text shows as
  // '?' (counted with the stand-ins), a line too long for the format is
  // broken, and the lines past a limit of the whole manuscript are left out
  // (BindStats says how many) instead of being refused. The lines are stored
  // as their characters, and compressed only when that lets more of them fit.
  bool viewing = false;
  // Written when no @info line is given; @info lines that are all empty
  // keep the box empty.
  DefaultInfo defaultInfo{};
  KindChoice kind = kDefaultKind;
};

// Sizes of a binding, in bytes.
struct BindStats {
  size_t sourceBytes = 0;
  size_t lines = 0;
  size_t plainBytes = 0;         // the lines as PC characters, one CR each
  size_t uncompressedBytes = 0;  // the text block without word codes
  size_t textBytes = 0;          // the text block as written
  size_t words = 0;              // word-table entries in use
  size_t literalLines = 0;
  size_t tabs = 0;
  bool compressed = false;
  // Viewing: what makes the text shown differ from its source (stand-ins,
  // '~'), said instead of warned.
  std::vector<std::string> changes{};
  size_t linesLeftOut = 0;   // viewing: text lines past a limit, not bound
  int firstLeftOutLine = 0;  // viewing: the source line of the first of them
  ManuscriptKind kind = ManuscriptKind::Classic;
  std::string why{};  // why this kind: "11 characters outside the PC set, 3 '~'"
  size_t pieces = 0;  // Unicode: the compressed pieces
};

// Builds a manuscript of the kind options.kind chooses from source. The
// title defaults to `defaultTitle` (UTF-8, as a file name gives it). Gives
// false when any diagnostic is an error; out is then not a manuscript to
// write.
bool BindSource(std::string_view source, std::string_view defaultTitle, Manuscript& out,
                std::vector<Diagnostic>& diagnostics, const BindOptions& options = {},
                BindStats* stats = nullptr);

// The source text of a manuscript: binding it gives the same pieces when
// the manuscript was bound by BindSource. What the markup cannot say (a
// manuscript made otherwise) is left out or approximated with a warning.
std::string DumpSource(const Manuscript& manuscript, std::vector<Diagnostic>& diagnostics);

// "file:line:col: error: message" (or "warning:"), as compilers write them,
// with every control character shown as its escape.
std::string FormatDiagnostic(std::string_view file, const Diagnostic& diagnostic);

// Whether ch can stand for '~': a character of the PC set that a line shows
// as itself (not '~', a TAB, a line end or a style switch).
bool CanStandForTilde(char32_t ch);

// Whether a line of the markup is a directive (which sets a header field and
// is not text); the line as it stands in the source, without its line end.
bool IsDirectiveLine(std::string_view line);
// Whether a line (a CR at its end left out) is a @section directive.
bool IsSectionLine(std::string_view line);
// The start of UTF-8 text that fits in columns (and in a label's bytes).
std::string CutLabel(std::string_view text, int columns);

// A line's first kDirectiveHeadBytes bytes tell IsDirectiveLine what the
// whole line would: the '@', the longest name and the space after it.
inline constexpr size_t kDirectiveHeadBytes = 16;

// Whether a line of a whole text is a directive line (a UTF-8 mark before
// the first one skipped, as binding skips it): a text without one is no
// markup of its own, and a view takes it as it stands.
bool HasDirectiveLine(std::string_view text);

}  // namespace quire
