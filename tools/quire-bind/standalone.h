// The standalone reader: the reader program found and copied with a
// manuscript appended, written out by a bind (-o) or run at once from memory
// (--view).
#pragma once

#include <cstdint>
#include <string>
#include <thread>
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

// The reader that --view runs, found and looked at (its whole program is
// read, 1.5 MB) on a thread while the text is bound; nothing is said until
// View, which waits for the answer, so what is said and when is as if it
// were looked at there.
struct ViewReaderCheck {
  std::string path;     // the reader
  std::string problem;  // why it cannot be run; empty when it can
  bool looked = false;  // path and problem hold the answer
  std::thread thread;
  ViewReaderCheck() = default;
  ViewReaderCheck(const ViewReaderCheck&) = delete;
  ViewReaderCheck& operator=(const ViewReaderCheck&) = delete;
  ~ViewReaderCheck();
};
void StartViewReaderCheck(const Options& o, ViewReaderCheck& check);
// Waits for the look (at once when it is over), or looks in the caller when
// none was started; before a fork, so that the child holds no half-made
// answer.
void AwaitViewReaderCheck(const Options& o, ViewReaderCheck& check);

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
