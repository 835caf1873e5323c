// The section that holds a line, and its bounds, for the top line's section
// name, the local search and the output range. Sections and manuscript
// lines are counted from 1.
#pragma once

#include <cstdint>

#include "viewer/viewer.h"

namespace quire {

// The section whose lines hold line: the last one that starts at or before
// it, section 1 for a line before the first start; 0 when the manuscript has
// no section starts.
int SectionHolding(const Manuscript& manuscript, LineNumber line);
// The first and last line of the section that holds topLine. Before the
// first start the bounds are section 1's, which leave topLine out; without
// section starts, the whole manuscript.
LineNumber SectionFirstLine(const Viewer& viewer);
LineNumber SectionLastLine(const Viewer& viewer);

}  // namespace quire
