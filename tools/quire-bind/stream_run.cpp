// Standard input viewed as it arrives: the first part bound and the reader
// run on it at once, while a child of this process binds the rest and
// sends it on a pipe (manuscript/growing.h). The reader is this process
// (it execs), so the shell waits for it and a stop with Ctrl-Z is the
// job's; the child ends as soon as the reader has gone or the input has
// ended, and never writes on the terminal. The reader, its parent after the
// exec, reaps it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "manuscript/growing.h"
#include "manuscript/unicode.h"
#include "source_text.h"
#include "standalone.h"
#include "stream_view.h"

namespace quire {

namespace {

int ScreenRows() {
  winsize size{};
  return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 25;
}

// Puts what came back as standard input, a file in memory read from its
// start, for the view that reads it whole.
bool HandBack(const std::vector<uint8_t>& bytes) {
  const int fd = ::memfd_create("quire-input", MFD_CLOEXEC);
  bool sound = fd >= 0;
  for (size_t done = 0; sound && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    sound = n > 0;
    if (n > 0) done += static_cast<size_t>(n);
  }
  sound = sound && ::lseek(fd, 0, SEEK_SET) == 0 && ::dup2(fd, STDIN_FILENO) == STDIN_FILENO;
  if (fd >= 0) ::close(fd);
  if (!sound) std::perror("quire-bind: cannot read standard input");
  return sound;
}

// The child: quiet, since the reader owns the terminal; a reader that has
// gone makes its writes fail, not kill it. It sends the rest on out.
template <typename Send>
[[noreturn]] void RunSender(const Send& send, int out) {
  ::signal(SIGPIPE, SIG_IGN);
  const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet >= 0) {
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  send(out);
  ::_exit(0);
}

// Runs the reader on the first part bound, a child binding the rest with
// send (given the pipe to write it on; in, if not standard input, is the
// child's alone); sections: the end brings sections.
template <typename Send>
int RunGrowing(const Options& o, const Manuscript& manuscript, int in, bool sections, ViewReaderCheck& check,
               const Send& send) {
  // A reader that cannot be run is said before a child is started.
  CheckViewReader(o, check);
  if (!check.problem.empty()) return Refuse(check.problem), 1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("quire-bind: cannot hand the text to the reader");
    return 1;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("quire-bind: cannot read standard input on");
    return 1;
  }
  if (child == 0) {
    ::close(fds[0]);
    RunSender(send, fds[1]);
  }
  ::close(fds[1]);
  if (in >= 0 && in != STDIN_FILENO) ::close(in);
  ::fcntl(fds[0], F_SETFD, 0);  // the reader inherits it
  ::setenv(kViewMoreVariable, std::to_string(fds[0]).c_str(), 1);
  ::setenv(kViewBinderVariable, std::to_string(child).c_str(), 1);  // the reader reaps it
  if (sections) ::setenv(kViewSectionsVariable, "1", 1);
  return View(o, JoinPieces(manuscript), check);
}

// Binds the first part of what came on in and runs the reader on it, a
// child binding the rest of in; sections: the end brings sections. -1
// when the first part holds no line of text yet: the text is read whole.
int ViewGrowing(const Options& o, PartBinder& binder, const FirstPart& first, size_t whole, int in, bool sections,
                ViewReaderCheck& check) {
  Manuscript manuscript;
  if (!BindFirstPart(binder, std::vector<uint8_t>(first.bytes.begin(), first.bytes.begin() + static_cast<long>(whole)),
                     manuscript)) {
    return binder.shortFirst ? -1 : 1;
  }
  std::string pending(first.bytes.begin() + static_cast<long>(whole), first.bytes.end());
  return RunGrowing(o, manuscript, in, sections, check, [&](int out) {
    SendTheRest(binder, std::move(pending), manuscript.unicode->front, in, out);
  });
}

}  // namespace

int ViewArriving(const Options& o, const ViewRequest& request, ViewReaderCheck& check) {
  const int rows = ScreenRows();
  FirstPart first = ReadFirstPart(STDIN_FILENO, static_cast<size_t>(rows));
  // UTF-16 has no byte line ends to part the text at: it is read whole, as
  // its byte-order mark says.
  if (HasUtf16Mark(first.bytes)) ReadWhole(STDIN_FILENO, first);
  if (first.ended) return HandBack(first.bytes) ? -1 : 1;
  PartBinder binder;
  binder.request = &request;
  const std::string_view came(reinterpret_cast<const char*>(first.bytes.data()), first.bytes.size());
  // man's output is read as the whole text would be (man names the page
  // in the environment it gives its pager); its footer is learnt as it comes.
  const bool manual = request.manualPiped || LooksLikeManual(came);
  if (manual) binder.manual.emplace();
  const int status = ViewGrowing(o, binder, first, FirstPartEnd(AsText(first.bytes), rows), STDIN_FILENO, manual, check);
  if (status >= 0 || !binder.shortFirst) return status;
  ReadWhole(STDIN_FILENO, first);
  return HandBack(first.bytes) ? -1 : 1;
}

namespace {

// Gives page the footer of the manual page in file fd: its last non-blank
// line, read from its tail. Left to be learnt when the tail has none.
void ReadManualFooter(int fd, const ViewRequest& request, ManualPage& page) {
  constexpr off_t kTail = 8 << 10;  // a page ends in a few blank lines at most
  struct stat info{};
  if (::fstat(fd, &info) != 0) return;
  const off_t from = std::max<off_t>(info.st_size - kTail, 0);
  std::vector<uint8_t> tail(static_cast<size_t>(info.st_size - from));
  if (::pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) return;
  const auto lf = std::find(tail.begin(), tail.end(), uint8_t{'\n'});
  if (from > 0) tail.erase(tail.begin(), lf == tail.end() ? lf : lf + 1);  // from a line's start
  DecodedText decoded;
  if (DecodeSource(tail, request.encoding, decoded)) ManualFooterOf(decoded.text, page);
}

}  // namespace

// The first part of a file does not depend on the terminal, so that the
// place the reader keeps for the file is found again on any terminal. It
// holds the lines of the directives that set the text's front, and ends
// before a section's line (the section's first line goes with it).
int ViewFileGrowing(const Options& o, const ViewRequest& request, const FileLook& look, ViewReaderCheck& check) {
  const std::string& path = request.sources.front();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const FirstPart first = ReadFirstPart(fd, kFirstPartLines);
  const std::string_view came(reinterpret_cast<const char*>(first.bytes.data()), first.bytes.size());
  size_t whole = FirstPartEnd(came, static_cast<int>(kFirstPartLines / 4));  // four screenfuls of the rows given
  if (look.firstPartHolds > whole) {
    const size_t end = LineEndAfter(came, look.firstPartHolds - 1);
    whole = end == std::string_view::npos ? 0 : end;
  }
  if (look.markup) whole = SectionSafeEnd(came, whole);
  if (first.ended || whole == 0) {  // read whole, as the file is
    ::close(fd);
    return -1;
  }
  PartBinder binder;
  binder.request = &request;
  binder.markup = look.markup;
  binder.title = std::filesystem::path(path).stem().string();
  if (look.manual) ReadManualFooter(fd, request, binder.manual.emplace());
  const int status = ViewGrowing(o, binder, first, whole, fd, look.sections, check);
  if (status < 0) ::close(fd);
  return status;
}

int ViewMarkdownGrowing(const Options& o, const ViewRequest& request, ViewReaderCheck& check) {
  PartBinder binder;
  binder.request = &request;
  binder.title = std::filesystem::path(request.sources.front()).stem().string();
  MarkdownText layout;
  Manuscript manuscript;
  // A file that is its own text is looked at in blocks, its first part laid
  // out from its first bytes, and read whole by the child: the process that
  // becomes the reader never holds it.
  std::string head;
  MarkdownLook look;
  if (LookAtMarkdownFile(request, head, look) && BindFirstMarkdownHead(binder, head, look, layout, manuscript)) {
    return RunGrowing(o, manuscript, -1, true, check, [&](int out) {
      ViewedText source;
      if (ReadViewedMarkdown(request, source)) MarkdownWholeText(layout, source.text);
      SendMarkdownRest(binder, layout, source.linesCut, manuscript.unicode->front, out);
    });
  }
  ViewedText source;
  if (!ReadViewedMarkdown(request, source)) return 1;
  if (!BindFirstMarkdown(binder, source.text, layout, manuscript)) return -1;
  return RunGrowing(o, manuscript, -1, true, check, [&](int out) {
    SendMarkdownRest(binder, layout, source.linesCut, manuscript.unicode->front, out);
  });
}

}  // namespace quire
