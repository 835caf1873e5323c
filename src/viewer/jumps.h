// The way back: the page's place before each jump, kept on a stack of
// kMaxJumps, and the move back to the latest. A jump is any move that the
// reader did not make line by line or page by page: a section chosen from
// the menu, a search that moved the page, Home, End, a go-to-line.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Where the page stands now.
PagePlace PlaceOf(const Viewer& viewer);
// Remembers before as the place to go back to when the page has moved away
// from it; a page that stayed put was no jump. The oldest place goes when
// kMaxJumps are held.
void NoteJump(Viewer& viewer, const PagePlace& before);
// Takes the page back to where it stood before the latest jump and forgets
// that jump; with none left, does nothing.
void GoBack(Viewer& viewer);

}  // namespace quire
