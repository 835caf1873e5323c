// A text that is still arriving while it is shown: the key loop takes what
// has come between keys, and the commands that need the whole text (the
// last page, the search, saving and printing) wait for its end, which Esc
// cuts short.
#pragma once

#include "viewer/viewer.h"

namespace quire {

// Takes what has come of the text, never waiting, and shows it: the page
// when new lines fall on it, the status figures always.
void TakeMoreText(Viewer& viewer);
// Waits until the whole text has come, with " Loading: 12,345 lines (Esc
// stops) " on the bottom row; Esc ends the text where it stands (the info
// box then says it was cut). Other keys typed meanwhile are kept and act,
// in order, once the wait is over, as keys typed ahead do. Puts
// the bars back when it waited; does nothing for a whole text.
void AwaitWholeText(Viewer& viewer);
// The same, until the text has at least lines lines or has ended.
void AwaitLines(Viewer& viewer, LineNumber lines);

}  // namespace quire
