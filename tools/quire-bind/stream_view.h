// Viewing standard input while it still arrives: the first screenful is
// bound and shown at once, and a child process binds the rest as it comes
// and sends it to the reader as the records of manuscript/growing.h, so the
// person reads while a slow or endless command (a build, `tail -f`, a long
// `git log`) goes on writing.
//
// A large file is viewed so too: its first lines show while the rest is
// bound. Only text whose lines stand alone is viewed so: a manual page
// (man's output) opens on its section menu, whose sections are known only
// at the end, Markdown may refer ahead, and a file with directive lines may
// set its title or sections anywhere; those are read whole first.
// Each part is bound on its own, from a line end to a line end, and what
// reading a text carries from line to line goes from part to part: the
// style a terminal's sequence left on, and the encoding guessed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manuscript/manuscript.h"
#include "manuscript/unicode.h"
#include "view.h"

namespace quire {

// How the view of a request takes standard input: whole first (as any file)
// or as it arrives. It arrives for a single "-" that is a pipe (or any input
// that is no file), shown on a terminal, read as it stands (no --from, not
// man's output) in an encoding whose line ends are bytes, into a kind that
// can grow (not --kind classic).
bool StreamsInput(const ViewRequest& request);

// How the view of request takes a file: whole, or as a growing text when it
// is one large text file (at least kMostWholeViewBytes) that is no manual
// page or Markdown and that a whole view takes as it stands (no directive
// line, or style sequences), shown on a terminal (the
// caller's test). markup is set when its lines are read as the binder's
// text, which no such file's are. From 64 KiB, what ReadFirstPart
// reads of it at once, binding its first part alone and the rest in a child
// shows the first screen sooner than binding it whole (at 100 KB, 10.4 ms
// against 13.3).
inline constexpr size_t kMostWholeViewBytes = 64 << 10;
bool StreamsFile(const ViewRequest& request, bool& markup);

// What came of standard input before the first screen.
struct FirstPart {
  std::vector<uint8_t> bytes;
  bool ended = false;  // standard input ended (or failed) within them
};
// Reads the input in (standard input) until rows lines have come, 64 KiB,
// its end, or a pause of a moment after some lines; says on the terminal
// that it is read while no line has come for a second.
FirstPart ReadFirstPart(int in, int rows);
// Reads the rest of in into first, to its end: for a text that cannot be
// taken in parts.
void ReadWhole(int in, FirstPart& first);

// Binds parts of text, each its whole lines, as the view of request would
// bind them as text taken as it stands, into the Unicode kind.
struct PartBinder {
  const ViewRequest* request = nullptr;
  bool markup = false;     // the lines are the binder's text, wrapped to the page
  std::string title{};     // the title of a file's first part
  uint64_t lines = 0;      // lines bound so far
  uint64_t textBytes = 0;  // their text's bytes, LFs included
  uint64_t linesLeftOut = 0;  // source lines past the Unicode kind's limits
  uint8_t style = 0;          // the terminal text's style in force at the next part
  std::string readAs{};       // the encoding guessed for a part that was not UTF-8
};
// Binds the first part into out; false after saying why it cannot be shown
// (binary data, a text the binder refuses).
bool BindFirstPart(PartBinder& binder, const std::vector<uint8_t>& bytes, Manuscript& out);
// Binds a further part (whole lines) and appends its lines, each ended by
// LF, to text; gives their count, 0 past the limits (the source lines are
// then counted as left out) or when the part cannot be bound.
uint32_t BindPart(PartBinder& binder, std::string_view bytes, std::string& text);

// The child's work: reads the input in from where the first part ended
// (pending: what came of a line not yet ended) to its end, binding it and
// writing the records on out; the end record carries front with the info
// lines that count the whole text, and the note of what was left out, if
// anything was. Returns when the input ends or the reader has gone (out
// can no longer be written).
void SendTheRest(PartBinder& binder, std::string pending, UnicodeFront front, int in, int out);

}  // namespace quire
