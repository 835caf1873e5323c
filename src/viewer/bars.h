// The two bars that frame the page: the top line (title, section name, Info
// and Menu hints) and the status line (line number, percentage, key
// hints), the hints taken from the command table.
#pragma once

#include <string>
#include <string_view>

#include "viewer/viewer.h"

namespace quire {

// The section name's place on the top line, also where the binder warns
// that a title would be covered: after "\x15-", centred in columns 23 to 64.
inline constexpr int kSectionNameLeft = 23;
inline constexpr int kSectionNameRight = 64;
// The text the top line shows for a section name.
std::string SectionNameText(std::string_view name);
// The column where that text begins, for a name of nameLength characters.
int SectionNameColumn(size_t nameLength);

// "Back at line 1,234; Home for the start": what the status line says, until
// the next key, after a start that gave back a kept place.
std::string PlaceNotice(LineNumber line);

// Redraws the top line and the status line, then ShowPosition.
void ShowBars(Viewer& viewer);
// Writes the line number and percentage into the status line and the section
// name into the top line.
void ShowPosition(Viewer& viewer);

}  // namespace quire
