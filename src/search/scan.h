// The scan of the search range for the folded search text, with the
// progress figure and the Esc test. Manuscript lines are counted from 1.
#pragma once

#include <cstdint>

#include "viewer/viewer.h"

namespace quire {

// How a scan of the search range ended.
enum class ScanEnd : uint8_t { Found, Missed, Escaped };
struct ScanResult {
  ScanEnd end = ScanEnd::Missed;
  LineNumber line = 0;   // the found line
  int position = 0;      // where the text begins in its plain text, 1-based
  int length = 0;        // the positions it takes; 0: as many as the search text's characters
};

// Looks for upperSearchText in lines from..searchLast, showing the progress
// figure and testing for Esc before each line that is a multiple of 80 (not
// before the first line when skipFirstCheck is set); other keys typed
// meanwhile are kept and act once the search is over (EscTyped).
// A Unicode manuscript's lines are searched by Unicode's case folding of
// their items (fold.h). The scan that last found nothing (viewer.missed),
// asked again of the same lines of the same text, ends at once.
ScanResult ScanForText(Viewer& viewer, LineNumber from, bool skipFirstCheck);

}  // namespace quire
