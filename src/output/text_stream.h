// The whole text written to a file that is no terminal (a pipe, a file the
// output was sent to), as a reader whose output is not a terminal writes
// it: each line as UTF-8 and an LF, styles and the hidden '~' left out, no
// margin and no style marks, so that a program reading it gets the text.
#pragma once

#include "manuscript/manuscript.h"

namespace quire {

// Writes every line of the manuscript to fd; false when a write failed.
bool WriteWholeText(const Manuscript& manuscript, int fd);

}  // namespace quire
