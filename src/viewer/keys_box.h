// The list of keys in a framed box over the page (F1 or ?), until any key.
#pragma once

#include <string>
#include <vector>

#include "screen/text_box.h"
#include "viewer/viewer.h"

namespace quire {

// The box's lines: the keys that do something in this reader, with what
// they do, one key row a line.
std::vector<std::string> KeysBoxLines(const Viewer& viewer);
// Where the box stands and in which colours, for lines of that many rows.
TextBox KeysBox(const Viewer& viewer, const std::vector<std::string>& lines);
// Shows the box until any key; the covered cells come back as they were,
// and consoleColour is textColour afterwards.
void ShowKeysBox(Viewer& viewer);

}  // namespace quire
