// SendToPrinter in the order of its steps, and the bytes it sends: the page
// length sequence, the page headings and breaks, and each character of a
// line turned for the printer (a Unicode manuscript's as PC codes). The bytes of a line, a heading or a page
// break are gathered and sent together at once; the keyboard is looked at
// before every line, and while a busy printer takes nothing.
#include "output/printing.h"

#include <optional>
#include <string>
#include <vector>

#include "manuscript/line_items.h"
#include "output/output_range.h"
#include "output/printer_port.h"
#include "screen/charset.h"
#include "screen/keyboard.h"
#include "screen/stand_in.h"
#include "viewer/bars.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

using namespace std::string_view_literals;

constexpr PrinterCodes kHewlettPackardCodes = {
    "\x1b(s5B"sv, "\x1b(s0B"sv, "\x1b(s1S"sv, "\x1b(s0S"sv, "\x1b&dD"sv, "\x1b&d@"sv, "\x1b&lP"sv};
// Split literals where a hex escape would swallow the next letter.
constexpr PrinterCodes kEpsonCodes = {
    "\x1b" "E"sv, "\x1b" "F"sv, "\x1b" "4"sv, "\x1b" "5"sv, "\x1b-\x01"sv, "\x1b-\x00"sv, "\x1b" "C"sv};

constexpr int kHeadingLines = 6;
constexpr int kHeadingWidth = 73;  // the page number's last digit stands in column 73
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBanner = "  PRINTING (press Esc to cancel)  ";
constexpr uint8_t kBannerAttr = MakeAttr(14, 1);
constexpr int kPrinterWaitMs = 100;  // a busy printer's wait between looks at the keyboard

enum class PrintEnd : uint8_t { Finished, Cancelled, Stopped, Failed };

void Send(PrintJob& job, std::string_view bytes) { job.pending += bytes; }

// Esc, extended or not, was typed; the other keys typed meanwhile are kept
// and act once the print is over.
bool EscPressed(Screen& screen) { return EscTyped(screen, true); }

// Sends what was gathered. While the printer takes nothing the keyboard is
// looked at, so that Esc cancels a print that a busy printer holds up.
PrintEnd Flush(Viewer& viewer, PrintJob& job) {
  std::string_view rest = job.pending;
  PrintEnd end = PrintEnd::Finished;
  while (end == PrintEnd::Finished && !rest.empty()) {
    const PrinterWrite written = WritePrinter(rest, kPrinterWaitMs);
    if (written == PrinterWrite::Failed) {
      end = PrintEnd::Failed;
    } else if (written == PrinterWrite::Busy && EscPressed(*viewer.screen)) {
      end = PrintEnd::Cancelled;
    }
  }
  job.pending.clear();
  return end;
}

// One PC code of a line, turned for the printer.
void PrintChar(PrintJob& job, uint8_t c) {
  const PrinterCodes& codes = job.codes;
  switch (c) {
    case kUnderlineOn: Send(job, codes.underlineOn); break;
    case kUnderlineOff: Send(job, codes.underlineOff); break;
    case kBoldOff: Send(job, codes.boldOff); break;
    case kBoldOn: Send(job, codes.boldOn); break;
    case kItalicOn: Send(job, codes.italicOn); break;
    case kItalicOff: Send(job, codes.italicOff); break;
    case kTabCode: Send(job, "        "); break;
    case 179: case 186: Send(job, "|"); break;  // vertical box lines
    case 196: case 205: Send(job, "-"); break;  // horizontal box lines
    case 191: case 187: case 218: case 201:     // box corners
    case 192: case 200: case 217: case 188: Send(job, " "); break;
    // Only the codes above, which the print chooses, may steer the printer:
    // a control byte of the text (an escape, a form feed) prints as a space.
    default: job.pending += c < 32 || c == 127 ? ' ' : static_cast<char>(c);
  }
}

// A PC code that a Unicode character shows as. The set's glyphs at the
// control codes (a bullet, a section sign, arrows) would reach the printer
// as controls: their ASCII stand-ins go instead.
void PrintUnicodeCode(PrintJob& job, int code) {
  const auto c = static_cast<uint8_t>(code);
  if (c < 32 || c == 127) {
    job.pending += AsciiFallback(c);
  } else {
    PrintChar(job, c);
  }
}

// A character of a Unicode manuscript, which the printer takes only as PC
// codes: its own code, else the binder's stand-in, else '?' (one for each
// character, a wide one too); a mark that joins the character before it
// and has no stand-in is left out, as an accented letter is printed as its
// base letter.
void PrintUnicodeChar(PrintJob& job, char32_t ch) {
  if (const int code = UnicodeToCp437(ch); code >= 0) {
    PrintUnicodeCode(job, code);
  } else if (const std::optional<std::string_view> standIn = StandInFor(ch)) {
    for (size_t pos = 0; pos < standIn->size();) {
      const int code = UnicodeToCp437(DecodeUtf8(*standIn, pos));
      PrintUnicodeCode(job, code >= 0 ? code : '?');
    }
  } else if (CharWidth(ch) != 0) {
    job.pending += '?';
  }
}

// One item of an output line. A classic character carries its stored code
// and goes as it always went; a Unicode one carries none (code 0, the code
// that shows a blank: the classic NUL also reads as the blank, which prints
// the same).
void PrintItem(PrintJob& job, const LineItem& item) {
  switch (item.kind) {
    case ItemKind::Style: PrintChar(job, item.style); break;
    case ItemKind::Tab: PrintChar(job, kTabCode); break;
    case ItemKind::Hidden: break;  // the classic '~' prints nothing
    case ItemKind::Char:
      if (item.code != 0) {
        PrintChar(job, item.code);
      } else {
        PrintUnicodeChar(job, item.ch);
      }
      break;
  }
}

void PrintPageHeading(PrintJob& job) {
  Send(job, NumberText(job.pageNumber, kHeadingWidth));
  Send(job, ".");
  for (int k = 0; k < kHeadingLines; ++k) Send(job, kLineEnd);
}

void SendPageLength(PrintJob& job) {
  const std::string_view code = job.codes.pageLengthCode;
  if (job.hpPrinter) {
    Send(job, code.substr(0, 3));
    Send(job, NumberText(static_cast<uint16_t>(job.pageLength), 1));
    Send(job, code.substr(3));
  } else {
    Send(job, code);
    job.pending += static_cast<char>(job.pageLength);
  }
}

void BreakPage(PrintJob& job) {
  if (job.hpPrinter) {
    for (int k = 0; k < kHeadingLines; ++k) Send(job, kLineEnd);
  } else {
    Send(job, "\f");
  }
}

void ShowPrintingBanner(Viewer& viewer) {
  WriteAt(*viewer.screen, 1, viewer.state.screenRows, kBannerAttr, kBanner);
}

// Asks the range and the page length again until the length is one of
// 13..199; false when either question was left with Esc.
bool AskRangeAndPageLength(Viewer& viewer, PrintJob& job) {
  for (;;) {
    ChooseOutputRange(viewer);
    if (viewer.state.escaped) return false;
    // A refused number is proposed as typed, also when it is negative or
    // too large for 16 bits.
    const std::string answer =
        AskText(viewer, "Printing page length: ", std::to_string(job.pageLength));
    if (viewer.state.escaped) return false;
    const PageLengthAnswer read = ReadPageLength(answer);
    job.pageLength = read.isNumber ? read.value : kProposedPageLength;
    if (read.isNumber && job.pageLength >= kShortestPage && job.pageLength <= kLongestPage) {
      return true;
    }
  }
}

// The page length sequence, then the headings, lines and page breaks of
// the range, and the last page filled out to its length.
PrintEnd PrintRange(Viewer& viewer, PrintJob& job) {
  const ViewState& state = viewer.state;
  SendPageLength(job);
  job.pageNumber = 1;
  job.linesOnPage = 0;
  PrintPageHeading(job);
  if (const PrintEnd end = Flush(viewer, job); end != PrintEnd::Finished) return end;
  std::vector<LineItem> items;
  for (LineNumber n = state.rangeFirst; n <= state.rangeLast; ++n) {
    // Any key with the code of Esc cancels here, extended or not.
    if (EscPressed(*viewer.screen)) return PrintEnd::Cancelled;
    if (job.linesOnPage == job.pageLength - 2 * kHeadingLines) {
      BreakPage(job);
      ++job.pageNumber;
      if (const PrintEnd end = Flush(viewer, job); end != PrintEnd::Finished) return end;
      if (job.pausePerPage) {
        if (!AskYesNo(viewer, "Continue with next page")) return PrintEnd::Stopped;
        ShowPrintingBanner(viewer);
      }
      PrintPageHeading(job);
      job.linesOnPage = 0;
    }
    OutputLineItems(viewer, n, items);
    for (const LineItem& item : items) PrintItem(job, item);
    Send(job, kLineEnd);
    ++job.linesOnPage;
    if (const PrintEnd end = Flush(viewer, job); end != PrintEnd::Finished) return end;
  }
  for (int k = job.pageLength - kHeadingLines - job.linesOnPage; k > 0; --k) Send(job, kLineEnd);
  return Flush(viewer, job);
}

}  // namespace

void LoadPrinterCodes(PrintJob& job) {
  job.codes = job.hpPrinter ? kHewlettPackardCodes : kEpsonCodes;
  job.pageLength = kProposedPageLength;
}

PageLengthAnswer ReadPageLength(std::string_view answer) {
  answer = answer.substr(0, 8);
  size_t i = answer.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  const bool negative = answer[i] == '-';
  if (answer[i] == '-' || answer[i] == '+') ++i;
  if (i == answer.size()) return {};
  int value = 0;
  for (; i < answer.size(); ++i) {
    if (answer[i] < '0' || answer[i] > '9') return {};
    value = value * 10 + (answer[i] - '0');
  }
  return {true, negative ? -value : value};
}

void SendToPrinter(Viewer& viewer) {
  if (!PrinterReady()) {
    SoundBell(*viewer.screen);
    ShowMessage(viewer, "Printer not ready");
    return;
  }
  const uint8_t family = AskSingleKey(
      viewer, " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ",
      "\r\x1b" "HE");
  if (family == kEsc) return;
  PrintJob job;
  job.hpPrinter = family == 'H';
  LoadPrinterCodes(job);
  if (!AskRangeAndPageLength(viewer, job)) return;
  ShowBars(viewer);
  job.pausePerPage = AskYesNo(viewer, "Pause after each page");
  ShowPrintingBanner(viewer);
  HeldPrompt banner{&viewer, kBanner, kBannerAttr};
  HoldPrompt(banner);
  const PrintEnd end = PrintRange(viewer, job);
  ReleasePrompt(banner);
  switch (end) {
    case PrintEnd::Failed:
      // The printer is opened afresh at the next print.
      ClosePrinter();
      ShowMessage(viewer, "Printer write error");
      break;
    case PrintEnd::Stopped:
      break;  // the question has given the bars back
    case PrintEnd::Finished:
    case PrintEnd::Cancelled:
      ShowBars(viewer);
      break;
  }
}

}  // namespace quire
