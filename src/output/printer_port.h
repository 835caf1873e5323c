// The printer on this platform: a raw byte stream named by the environment
// variable QUIRE_PRINTER. A printer device (by default /dev/usb/lp0 when it
// exists, else /dev/lp0), a file (appended to), or "|command" run with
// /bin/sh, whose standard input takes the bytes. Opened at the first print
// and kept open for the run; bytes go out unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quire {

enum class PrinterKind : uint8_t { Path, Command };

// What QUIRE_PRINTER names: a path, or the command after the '|'.
struct PrinterTarget {
  PrinterKind kind = PrinterKind::Path;
  std::string name;
};

// The target for a value of QUIRE_PRINTER (nullptr or empty: the default device).
PrinterTarget ReadPrinterTarget(const char* setting);

// The status port a printer device reports through the lp status ioctl.
enum class PrinterPortKind : uint8_t { Parallel, Usb };
// True when a status byte of that port says the printer can print now: not
// busy, selected, paper in and no error.
bool StatusMeansReady(int status, PrinterPortKind port);

// Opens the printer when it is not open yet and tells whether it can take
// bytes: a printer device by its status, a file or a command when it opened.
bool PrinterReady();
// How a write to the printer went.
enum class PrinterWrite : uint8_t { Sent, Busy, Failed };
// Sends bytes to the printer and drops what it took from them: Sent when
// all have gone, Busy when the printer took nothing more for waitMs (so the
// caller can look at the keyboard and call again), Failed when a write failed.
PrinterWrite WritePrinter(std::string_view& bytes, int waitMs);
// Closes the printer (and waits for a command to end); the next print opens
// it again.
void ClosePrinter();

}  // namespace quire
