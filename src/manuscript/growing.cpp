// The growing text's records: read from the pipe without waiting, checked
// and taken one whole record at a time. quire-bind's side, which
// compresses, is growing_write.cpp, so a reader holds no compressor.
#include "manuscript/growing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "manuscript/unicode.h"
#include "message/message.h"

namespace quire {

namespace {

// What one TakeArrivals reads at most: a few pieces, so that a key typed
// meanwhile is read soon.
constexpr size_t kMostReadAtOnce = 1 << 20;

uint32_t ReadNumber(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reaps the writer. It has nothing left to do once the pipe has ended or
// is closed, so one still at work is killed first: the wait can never
// hang on it. waitpid without waiting says first whether the process is
// this one's child at all: a process id that is no child's is left alone,
// and a child's cannot be taken by another process before it is reaped.
void ReapBinder(GrowingText& g) {
  const pid_t binder = g.binder;
  g.binder = 0;
  if (binder <= 0) return;
  int status = 0;
  pid_t reaped;
  while ((reaped = ::waitpid(binder, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped != 0) return;  // reaped now, or no child of this process
  ::kill(binder, SIGKILL);
  while (::waitpid(binder, &status, 0) < 0 && errno == EINTR) {
  }
}

void Close(GrowingText& g) {
  if (g.fd >= 0) ::close(g.fd);
  g.fd = -1;
  g.pending.clear();
  g.soFar.clear();
  ReapBinder(g);
}

// The info lines and the sections of a front (the end's, or the front so
// far at a cut), checked against the lines that came.
bool TakeFront(std::span<const uint8_t> body, Manuscript& m, std::string& error) {
  UnicodeFront front;
  if (!ReadUnicodeFront(body, TotalLines(m), front, error)) return false;
  SetUnicodeInfoLines(m, front.infoLines);
  SetUnicodeSections(m, front.sectionNames, front.sectionStarts);
  return true;
}

bool TakePiece(std::span<const uint8_t> body, Manuscript& m, std::string& error) {
  if (body.size() < 8) {
    error = "a piece's record is too short";
    return false;
  }
  const uint32_t lines = ReadNumber(body.data());
  const uint32_t textSize = ReadNumber(body.data() + 4);
  return AppendUnicodePiece(m, lines, textSize, std::vector<uint8_t>(body.begin() + 8, body.end()), error);
}

// Takes the whole records at the front of pending. False on a fault.
bool TakeRecords(GrowingText& g, Manuscript& m, bool& grew, bool& ended) {
  size_t at = 0;
  std::string error;
  bool sound = true;
  while (sound && !ended && g.pending.size() - at >= kRecordHeadSize) {
    const uint8_t kind = g.pending[at];
    const uint32_t length = ReadNumber(g.pending.data() + at + 1);
    if (length > kMostRecordBytes || (kind != kPieceRecord && kind != kSoFarRecord && kind != kEndRecord)) {
      sound = false;
      break;
    }
    if (g.pending.size() - at - kRecordHeadSize < length) break;
    const std::span<const uint8_t> body(g.pending.data() + at + kRecordHeadSize, length);
    if (kind == kPieceRecord) {
      sound = TakePiece(body, m, error);
      grew = grew || sound;
    } else if (kind == kSoFarRecord) {
      g.soFar.assign(body.begin(), body.end());  // checked only if it is taken
    } else {
      sound = TakeFront(body, m, error);
      ended = true;
    }
    at += kRecordHeadSize + length;
  }
  g.pending.erase(g.pending.begin(), g.pending.begin() + static_cast<long>(at));
  return sound && !(ended && !g.pending.empty());
}

// Puts line first in the info box, before the text's own lines.
void PutFirstInfoLine(Manuscript& m, const std::string& line) {
  if (m.unicode == nullptr) return;
  std::vector<std::string> lines = {line};
  lines.insert(lines.end(), m.unicode->front.infoLines.begin(), m.unicode->front.infoLines.end());
  SetUnicodeInfoLines(m, lines);
}

// Ends the text where it stands with the front so far (kept as it was if
// that fails its checks), its info box saying it was cut.
void Cut(GrowingText& g, Manuscript& m) {
  const std::vector<uint8_t> soFar = std::move(g.soFar);
  Close(g);
  g.cut = true;
  std::string error;
  if (!soFar.empty()) TakeFront(soFar, m, error);
  PutFirstInfoLine(m, CutNote(TotalLines(m)));
}

// The number a variable holds, or -1 when it holds none or is not set.
int NumberIn(const char* variable) {
  const char* named = std::getenv(variable);
  if (named == nullptr) return -1;
  const std::string_view number = named;
  const bool digits = !number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == number.npos;
  return digits ? std::atoi(named) : -1;
}

}  // namespace

GrowingText TakeGrowingText(Manuscript& m) {
  GrowingText g;
  const bool named = std::getenv(kViewMoreVariable) != nullptr;
  const int fd = NumberIn(kViewMoreVariable);
  const int binder = NumberIn(kViewBinderVariable);
  const bool sections = std::getenv(kViewSectionsVariable) != nullptr;
  ::unsetenv(kViewMoreVariable);
  ::unsetenv(kViewBinderVariable);
  ::unsetenv(kViewSectionsVariable);
  if (!named) return g;
  g.binder = std::max(binder, 0);
  g.sectionsToCome = sections;
  struct stat info{};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    if (fd > STDERR_FILENO) ::close(fd);
    Cut(g, m);
    return g;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  g.fd = fd;
  return g;
}

Growth TakeRecordBytes(GrowingText& g, Manuscript& m, std::span<const uint8_t> bytes) {
  if (g.cut) return Growth::Ended;
  g.pending.insert(g.pending.end(), bytes.begin(), bytes.end());
  bool grew = false, ended = false;
  if (!TakeRecords(g, m, grew, ended)) {
    Cut(g, m);
    return Growth::Ended;
  }
  if (ended) {
    Close(g);
    return Growth::Ended;
  }
  return grew ? Growth::Grew : Growth::Waiting;
}

Growth TakeArrivals(GrowingText& g, Manuscript& m) {
  if (g.fd < 0) return Growth::Ended;
  Growth growth = Growth::Waiting;
  for (size_t read = 0; read < kMostReadAtOnce;) {
    uint8_t bytes[65536];
    const ssize_t n = ::read(g.fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {  // the writer stopped before its end record, or the pipe failed
      Cut(g, m);
      return Growth::Ended;
    }
    read += static_cast<size_t>(n);
    const Growth now = TakeRecordBytes(g, m, std::span(bytes, static_cast<size_t>(n)));
    if (now == Growth::Ended) return now;
    if (now == Growth::Grew) growth = now;
  }
  return growth;
}

void TakeWholeText(GrowingText& g, Manuscript& m) {
  while (TakeArrivals(g, m) != Growth::Ended) {
    pollfd ready{g.fd, POLLIN, 0};
    ::poll(&ready, 1, -1);
  }
}

void StopGrowing(GrowingText& g, Manuscript& m) {
  if (g.fd >= 0) Cut(g, m);
}

std::string CutNote(LineNumber lines) {
  return Cat("Loading stopped at line ", Grouped(lines), "; the rest is left out");
}

}  // namespace quire
