// A manuscript at the format's limits, shared by the benchmarks: 16,800
// lines in 64,512 bytes of compressed text.
#pragma once

#include "manuscript/manuscript.h"

namespace quire {

// 14,112 lines of three stored bytes and 2,688 of two, each with its CR:
// exactly 64,512 bytes. Nearly every byte is a code for a five-letter word,
// so lines expand to 10..15 characters; every tenth line starts with a TAB.
// Checked as the reader checks its own manuscript.
Manuscript LimitsManuscript();

}  // namespace quire
