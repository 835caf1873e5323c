// The standalone reader: the reader program found and copied with a
// manuscript appended, written out by a bind (-o) or run at once from memory
// (--view).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "targets.h"
#include "view.h"

namespace quire {

struct FileLook;

// The machine the reader is for: --target, else this machine.
const ReaderTarget& TargetOf(const Options& o);

// The reader to copy: --reader, else the target's reader beside this program,
// else the installed one; empty when there is none.
std::string ReaderPath(const Options& o);

// The reader's own program with the image and its trailer appended; false
// after saying why the reader cannot be used.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader);

// Lists each machine's reader, or the places looked at for it, on standard
// output: the exit status.
int ListTargets();

// The reader that --view runs, found and looked at once, just before it is
// needed: in the caller, since the look reads only a few of the reader's
// pages (its sections), less than a thread of its own took to start and to
// be waited for.
struct ViewReaderCheck {
  std::string path;     // the reader
  std::string problem;  // why it cannot be run; empty when it can
  bool looked = false;  // path and problem hold the answer
};
// Looks at the reader unless that was done; before a fork, so that the
// child starts with the answer.
void CheckViewReader(const Options& o, ViewReaderCheck& check);

// Runs the reader with the manuscript from a file that lives only in
// memory; returns only on failure (after saying why), with the exit status.
int View(const Options& o, const std::vector<uint8_t>& image, ViewReaderCheck& check);

// Views standard input as it arrives (StreamsInput): the reader runs on the
// first screenful while a child binds the rest. Returns only on failure,
// with the exit status, or with -1 when the input ended within the first
// screenful: it is then standard input again (a file in memory), for the
// view that reads it whole.
int ViewArriving(const Options& o, const ViewRequest& request, ViewReaderCheck& check);
// The same for a large file (StreamsFile): the reader runs on its first
// lines while a child binds the rest; -1 when it is to be viewed whole.
int ViewFileGrowing(const Options& o, const ViewRequest& request, const FileLook& look, ViewReaderCheck& check);
// The same for a large Markdown file (StreamsMarkdown): the reader runs on
// its first blocks while a child lays out and binds the rest; -1 when it is
// to be viewed whole.
int ViewMarkdownGrowing(const Options& o, const ViewRequest& request, ViewReaderCheck& check);

}  // namespace quire
