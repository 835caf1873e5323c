// The printer's file descriptor and, for a command, its process. The lp
// status ioctl is asked only of the kernel's printer drivers; any other
// device, a file or a command counts as ready once it is open.
#include "output/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/write_all.h"

extern char** environ;

namespace quire {

namespace {

constexpr unsigned kParallelPrinterMajor = 6;  // the lp driver
constexpr unsigned kUsbMajor = 180;            // usblp: printers are minors 0..15
constexpr unsigned kUsbPrinterMinors = 16;
constexpr size_t kPrinterPiece = 4096;         // what a pipe that polls writable takes at once

enum class StatusSource : uint8_t { None, Parallel, Usb };

struct PrinterPort {
  int fd = -1;
  pid_t command = -1;  // the "|command" process, when one runs
  StatusSource status = StatusSource::None;
  std::string path;    // the file or device opened, when it is one
};

PrinterPort port;

StatusSource StatusSourceOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return StatusSource::None;
  if (major(st.st_rdev) == kParallelPrinterMajor) return StatusSource::Parallel;
  if (major(st.st_rdev) == kUsbMajor && minor(st.st_rdev) < kUsbPrinterMinors) {
    return StatusSource::Usb;
  }
  return StatusSource::None;
}

bool OpenPath(const std::string& path) {
  // Nothing under /dev is created: a missing device is a printer that is
  // not there, not a file to make. Not waiting lets the lp driver open a
  // printer that is off line, so that its status can be read; writes wait.
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
  if (!path.starts_with("/dev/")) flags |= O_CREAT;
  const int fd = OpenWithoutWaiting(path.c_str(), flags);
  if (fd < 0) return false;
  port.fd = fd;
  port.status = StatusSourceOf(fd);
  port.path = path;
  return true;
}

// Whether the printer's name still leads to the file that is open: one
// deleted or put in another's place between two prints would take the next
// print where no one sees it.
bool NameLeadsToOpenFile() {
  struct stat named, open;
  return stat(port.path.c_str(), &named) == 0 && fstat(port.fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Runs the command with /bin/sh in a session of its own (the terminal's
// keys and signals stay the reader's), its standard input the printer's
// pipe and its output thrown away, so it cannot write over the screen.
bool StartCommand(const std::string& command) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int number : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) {
    sigaddset(&defaults, number);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char shell[] = "sh", dashC[] = "-c";
  std::string text = command;
  char* argv[] = {shell, dashC, text.data(), nullptr};
  pid_t child = -1;
  const int result = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeEnds[0]);
  if (result != 0) {
    close(pipeEnds[1]);
    return false;
  }
  port.fd = pipeEnds[1];
  port.command = child;
  port.status = StatusSource::None;
  return true;
}

bool OpenPrinter() {
  const PrinterTarget target = ReadPrinterTarget(std::getenv("QUIRE_PRINTER"));
  return target.kind == PrinterKind::Command ? StartCommand(target.name) : OpenPath(target.name);
}

}  // namespace

PrinterTarget ReadPrinterTarget(const char* setting) {
  const std::string_view value = setting != nullptr ? setting : "";
  if (value.starts_with('|')) return {PrinterKind::Command, std::string(value.substr(1))};
  if (!value.empty()) return {PrinterKind::Path, std::string(value)};
  const bool usb = access("/dev/usb/lp0", F_OK) == 0;
  return {PrinterKind::Path, usb ? "/dev/usb/lp0" : "/dev/lp0"};
}

bool StatusMeansReady(int status, PrinterPortKind kind) {
  if (kind == PrinterPortKind::Usb) {
    // The USB printer class reports no busy bit (bit 7 stays clear); paper
    // out (bit 5), selected (bit 4) and no error (bit 3) as on a parallel port.
    return (status & 0x38) == 0x18;
  }
  // The port's own status register, not the BIOS's reading of it: bit 7
  // set is not busy, bit 5 paper out, bit 4 selected, as the BIOS has them,
  // but bit 3 is the printer's error line, which is low on an error; the
  // BIOS turns it round. So the BIOS's rule, B8h masked to 90h, is 98h here.
  return (status & 0xB8) == 0x98;
}

bool PrinterReady() {
  if (port.fd >= 0 && !port.path.empty() && !NameLeadsToOpenFile()) {
    const std::string path = port.path;
    ClosePrinter();
    if (!OpenPath(path)) return false;
  }
  if (port.fd < 0 && !OpenPrinter()) return false;
  if (port.status == StatusSource::None) return true;
  int status = 0;
  if (ioctl(port.fd, LPGETSTATUS, &status) != 0) return false;
  return StatusMeansReady(status, port.status == StatusSource::Usb ? PrinterPortKind::Usb
                                                                   : PrinterPortKind::Parallel);
}

PrinterWrite WritePrinter(std::string_view& bytes, int waitMs) {
  if (port.fd < 0) return PrinterWrite::Failed;
  // A command that has ended would make the write raise SIGPIPE, which ends
  // the reader with the terminal left raw: hold the signal back for the
  // write and drop it, so that the write fails with EPIPE instead.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  PrinterWrite result = PrinterWrite::Sent;
  while (!bytes.empty()) {
    // A writable pipe has room for a piece of this size, so the write that
    // follows does not wait; a device without readiness always says ready.
    pollfd ready{port.fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, waitMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) {
      result = PrinterWrite::Busy;
      break;
    }
    const std::string_view piece = bytes.substr(0, kPrinterPiece);
    if (polled < 0 || !WriteAll(port.fd, piece)) {
      result = PrinterWrite::Failed;
      break;
    }
    bytes.remove_prefix(piece.size());
  }
  if (result == PrinterWrite::Failed && errno == EPIPE) {
    const timespec noWait{};
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void ClosePrinter() {
  if (port.fd >= 0) close(port.fd);
  if (port.command > 0) {
    while (waitpid(port.command, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  port = PrinterPort{};
}

}  // namespace quire
