// Printing: P asks Hewlett Packard (PCL) or Epson (ESC/P), the range, the
// page length and whether to pause after each page, then sends the range
// with a page number at the head of every page, its own page breaks, the
// printer's bold, italic and underline sequences and box characters made
// plain. The printer takes the PC set: a Unicode manuscript's character
// that the set lacks goes as its stand-in, else as '?'. Esc between lines,
// or while the printer takes nothing, cancels.
// Manuscript lines are counted from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/viewer.h"

namespace quire {

// The seven control sequences of one printer family.
struct PrinterCodes {
  std::string_view boldOn, boldOff, italicOn, italicOff, underlineOn, underlineOff;
  std::string_view pageLengthCode;  // HP: the length goes between its 3rd and 4th byte
};

inline constexpr int kProposedPageLength = 66;
inline constexpr int kShortestPage = 13;
inline constexpr int kLongestPage = 199;

// The state of one print command; nothing is carried to the next.
struct PrintJob {
  bool hpPrinter = false;
  PrinterCodes codes;
  int pageLength = kProposedPageLength;  // lines per page
  uint16_t pageNumber = 1;
  int linesOnPage = 0;                   // manuscript lines since the heading
  bool pausePerPage = true;
  std::string pending;                   // bytes gathered for the next write
};

// The answer at "Printing page length: " read as a whole number.
struct PageLengthAnswer {
  bool isNumber = false;
  int value = 0;
};

// The P command.
void SendToPrinter(Viewer& viewer);
// The codes of the chosen family, and the page length set back to 66.
void LoadPrinterCodes(PrintJob& job);
// The first 8 characters of answer as a signed decimal number; leading
// spaces are skipped, anything else around the digits makes it no number.
PageLengthAnswer ReadPageLength(std::string_view answer);

}  // namespace quire
