// Checks that the fuzz targets run on every line of a manuscript the loader
// accepted: ExpandLine, the placing routine, DrawLine and the highlight's
// columns, at every sideways offset, against rules worked out here
// independently from the stored bytes.
#pragma once

#include <cstdint>

#include "manuscript/manuscript.h"

namespace quire {

// Checks lines 1..lineCount (at most `lines` of them, and one past the end)
// of a manuscript the viewer may use as its own;
// aborts on the first broken rule.
void CheckLines(Manuscript& manuscript, int lines);

}  // namespace quire
