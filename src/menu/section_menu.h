// The section menu: the section names, laid out in one, two or three columns,
// from which the reader picks a section.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Gives every section name one width: trailing spaces cut, then all padded
// with spaces to the longest. Sets sectionNameWidth.
void PadSectionNames(Viewer& viewer);

}  // namespace quire
