// Binding for viewing: one text or several (files, or '-' for standard
// input) bound in memory into a manuscript to show at once, of the kind
// that shows it fastest without losing anything: the classic kind when the
// text fits it as it is, uncompressed, else the Unicode kind, its pieces
// compressed fast. Viewing never refuses a text for what the manuscript
// cannot hold: the lines past a limit are left out, the info box saying
// how many; bound as the classic kind (--kind classic), a character the PC
// set lacks shows as its stand-in or '?' and a line too long is broken.
// Several texts are one manuscript, each text a section named after its file.
//
// Lines in the notes count the sources' own lines, all texts together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "front.h"

namespace quire {

// The most texts one view holds: a section each.
inline constexpr size_t kMostViewedTexts = kMaxSections;

struct ViewRequest {
  std::vector<std::string> sources;  // file names; "-" is standard input
  std::string_view from;             // "", "text", "markdown" or "man" (--from)
  std::string_view encoding;         // "" for UTF-8, else Windows-1252
  FrontOptions front{.mostMarkdownBytes = kMostUnicodeMarkdownBytes};  // as the kind allows
  BindOptions bind{.kind = KindChoice::kFitting};  // viewing is set by BindForViewing
  // Standard input is the output of man (which says so with MAN_PN).
  bool manualPiped = false;
  // A descriptor that is no terminal (-1: none) to which a single text that
  // stands as it is (text piped or written for a terminal, a text file with
  // no directive line and no mark) is written as it is, UTF-8 with its
  // terminal sequences left out, rather than bound: its TABs and form feeds,
  // which a manuscript does not hold, are kept.
  int writeTo = -1;
};

// What a view bound.
struct ViewResult {
  Manuscript manuscript;
  std::vector<uint8_t> image;  // the manuscript's image, for the reader
  // How the text shown differs from its sources, one line each, for the
  // person to read on standard error; empty when it is their text.
  std::vector<std::string> changes;
  std::string leftOut;  // the info line that says what did not fit, or ""
  bool written = false;  // the text was written to writeTo, not bound
};

// Reads and binds the sources (or writes the text to writeTo); false after
// writing on standard error why they cannot be shown (a source that cannot
// be read or is not text, a write that failed).
bool BindForViewing(const ViewRequest& request, ViewResult& result);

// A single source as a view reads it, for a front end that lays it out a
// part at a time: decoded, its lines counted, cut at the last line end
// within the most that the front end takes (the lines after it counted as
// cut). False after saying why it cannot be shown (it cannot be read, or
// is no text).
struct ViewedText {
  std::string text;       // UTF-8
  uint64_t linesCut = 0;  // source lines past what is kept
};
bool ReadViewedMarkdown(const ViewRequest& request, ViewedText& out);
// The first bytes (head, at most kMostHeadBytes) of a single Markdown
// file and a look at the whole, read in blocks of which only the head is
// kept, so that its first part is laid out before the whole is held: for
// a file that is its own text (as ReadViewedMarkdown reads it at once)
// within its front end's bounds. False, having said nothing, for any
// other, which ReadViewedMarkdown reads (or refuses).
inline constexpr size_t kMostHeadBytes = 256 << 10;
bool LookAtMarkdownFile(const ViewRequest& request, std::string& head, MarkdownLook& look);

// The info line that says how many lines are left out: "Only 16,800 of
// 32,291 lines fit; 15,491 left out" (or "of more than" when the end of the
// text was not read).
std::string LeftOutNote(uint64_t shown, uint64_t total, bool totalKnown);

}  // namespace quire
