// The reader's place between runs: given back at start-up from the state
// file (history/places.h), kept when the reader ends by any way out, and
// the short notice on the status line that says where the page came back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/viewer.h"

namespace quire {

// The bytes a place is kept by: the image the reader carries; for a text
// viewed from its files, its text alone (the word table and text block, or
// the Unicode kind's stored pieces), as the rest is made from the text and
// the file's name but for the info line that names the day of the bind, so
// that the file keeps its place from day to day.
// Read in place from image where it is part of it (a mapped image stays mapped).
HeldBytes PlaceImage(const Manuscript& manuscript, const HeldBytes& image, bool viewed);

// Gives back the place an earlier run kept for this manuscript, checked
// against it: topLine within the bounds End keeps, the sideways offset,
// the last search text (for F and R), the colour scheme chosen with Alt-C
// (unless the command line names one) and the highlighted section. True
// when a place was given back; onFirst then tells whether the reader had
// left the first screen's command (the section menu) open.
bool GiveBackPlace(Viewer& viewer, const ColourParameter& parameter, bool& onFirst);
// Keeps the place for the next run; a state file that cannot be written
// keeps nothing, and says nothing.
void KeepViewerPlace(Viewer& viewer);

// Takes the notice off the status line, when it stands there.
void ClearPlaceNotice(Viewer& viewer);

}  // namespace quire
