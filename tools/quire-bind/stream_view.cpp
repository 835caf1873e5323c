// Standard input viewed as it arrives: the first part read and bound, and
// the child's loop that binds the rest part by part into the records the
// reader takes between keys.
#include "stream_view.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/write_all.h"
#include "manuscript/growing.h"
#include "manuscript/unicode.h"
#include "message/message.h"
#include "screen/screen.h"
#include "source_text.h"

namespace quire {

namespace {

constexpr size_t kMostFirstBytes = 64 << 10;
// Lines that came and then nothing for this long are shown: a command that
// writes a few lines and works on (a build, a search) is read at once.
constexpr int kFirstPauseMs = 150;
constexpr int kNoticeAfterMs = 1000;
// A part waits this long for more input before what it holds is sent.
constexpr int kSendPauseMs = 50;
// The child binds at most this much at once, so lines reach the reader in
// steps while a fast command fills the pipe.
constexpr size_t kMostPartBytes = 1 << 20;
// Pieces sent while input still arrives are compressed fast: the reader
// waits for none of them, and a view is never kept.
constexpr int kSendLevel = 3;

constexpr std::string_view kReadingNotice = "quire: reading standard input (Ctrl-C stops)";

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Reads what fd has now, waiting up to timeoutMs; -1 at its end or on an
// error, 0 when nothing came in time.
ssize_t ReadSome(int fd, std::vector<uint8_t>& bytes, int timeoutMs) {
  pollfd in{fd, POLLIN, 0};
  const int ready = ::poll(&in, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return 0;
  if (ready == 0) return 0;
  uint8_t buffer[65536];
  ssize_t n = 0;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return -1;
  bytes.insert(bytes.end(), buffer, buffer + n);
  return n;
}

// Decodes a part as the whole text would be: in the encoding named, else,
// once a part was read as Windows-1252 (bytes that are not UTF-8), so, as
// a whole text with such bytes is read (bytes that look like UTF-8 in a
// later part are still Windows-1252), else by its own bytes.
bool Decode(PartBinder& binder, std::string_view bytes, DecodedText& decoded) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::span<const uint8_t> span(data, bytes.size());
  const std::string_view named = binder.request->encoding;
  if (!named.empty() || binder.readAs.empty()) {
    if (!DecodeSource(span, named, decoded)) return false;
    if (named.empty() && decoded.readAs != "UTF-8") binder.readAs = decoded.readAs;
    return true;
  }
  // Bytes Windows-1252 leaves undefined are read as Latin-1, as a whole
  // text that holds them is.
  return DecodeSource(span, binder.readAs, decoded) ||
         (binder.readAs == "CP1252" && DecodeSource(span, "ISO-8859-1", decoded));
}

// The markup of a part: its decoded text, or terminal text or a manual
// page translated (last: the part ends the text).
bool MarkupOf(PartBinder& binder, std::string_view bytes, bool last, std::string& markup,
              std::vector<Diagnostic>& diagnostics) {
  DecodedText decoded;
  if (!Decode(binder, bytes, decoded)) {
    diagnostics = decoded.diagnostics;
    return false;
  }
  if (binder.markup) {
    markup = std::move(decoded.text);
    return true;
  }
  Translation translation;
  if (binder.manual) {
    TranslateManualPart(decoded.text, last, binder.request->front, *binder.manual, translation);
  } else {
    TranslateTerminalText(decoded.text, binder.request->front, translation, binder.style);
  }
  markup = std::move(translation.markup);
  return true;
}

bool BindMarkup(const PartBinder& binder, std::string_view markup, Manuscript& out,
                std::vector<Diagnostic>& diagnostics) {
  BindOptions options = binder.request->bind;
  options.viewing = true;
  options.strict = false;
  options.kind = KindChoice::kUnicode;
  if (!binder.markup) {
    options.wrapWidth = 0;  // a translation comes laid out
    return BindSource(markup, binder.title, out, diagnostics, options);
  }
  if (options.wrapWidth == 0) options.wrapWidth = kWrapToPage;  // a paragraph a line opens as paragraphs
  // The first part's margin sets the page for every part.
  if (binder.wrapWidth != 0) options.wrapWidth = binder.wrapWidth;
  return BindSource(markup, binder.title, out, diagnostics, options);
}

// Whether markup has an @info line: its info lines are then its own.
bool HasInfoLine(std::string_view markup) {
  for (size_t at = 0; (at = markup.find("@info", at)) != std::string_view::npos; at += 5) {
    const bool starts = at == 0 || markup[at - 1] == '\n';
    const size_t end = at + 5;
    if (starts && (end == markup.size() || markup[end] == ' ' || markup[end] == '\n')) return true;
  }
  return false;
}

// Whether markup holds a line of text, not only directives.
bool HasTextLine(std::string_view markup) {
  for (size_t start = 0; start < markup.size();) {
    const size_t end = std::min(markup.find('\n', start), markup.size());
    if (!IsDirectiveLine(markup.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// A part's markup with the directive lines that its bind refused made
// text lines, as written ('@@' begins a text line with '@').
struct DirectivesAsText {
  std::string markup;
  uint64_t lines = 0;  // the lines made text
  int firstLine = 0;   // the first of them, in the part
  std::string why;     // its error
};
bool RefusedDirectivesAsText(std::string_view markup, const std::vector<Diagnostic>& diagnostics, DirectivesAsText& out) {
  std::vector<const Diagnostic*> errors;
  for (const Diagnostic& d : diagnostics) {
    if (d.error && d.line > 0) errors.push_back(&d);
  }
  std::stable_sort(errors.begin(), errors.end(), [](const Diagnostic* a, const Diagnostic* b) { return a->line < b->line; });
  out.markup.reserve(markup.size() + errors.size());
  size_t next = 0;
  int number = 1;
  for (size_t start = 0; start < markup.size(); ++number) {
    const size_t end = std::min(markup.find('\n', start), markup.size());
    const std::string_view line = markup.substr(start, end - start);
    const bool refused = next < errors.size() && errors[next]->line == number;
    if (refused && IsDirectiveLine(line)) {
      if (out.lines++ == 0) {
        out.firstLine = number;
        out.why = errors[next]->message;
      }
      out.markup += '@';
    }
    while (next < errors.size() && errors[next]->line <= number) ++next;
    out.markup.append(markup.substr(start, std::min(end + 1, markup.size()) - start));
    start = end + 1;
  }
  return out.lines > 0;
}

// Adds the sections of a part bound after binder.lines lines, as far as
// a manuscript holds them.
void TakeSections(PartBinder& binder, const UnicodeFront& part) {
  for (size_t k = 0; k < part.sectionNames.size() && binder.sectionNames.size() < kMaxSections; ++k) {
    binder.sectionNames.push_back(part.sectionNames[k]);
    binder.sectionStarts.push_back(binder.lines + part.sectionStarts[k]);
  }
}

// The line ends in text, a CR at its end counted as one.
size_t CountLines(std::string_view text) {
  size_t lines = CountLineEnds(text);  // the LFs, counted fast
  // A CR alone ends a line too (most texts have none: memchr says so at once).
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); at != end &&
       (at = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(end - at)))) != nullptr; ++at) {
    if (at + 1 == end || at[1] != '\n') ++lines;
  }
  return lines;
}

// Source lines in bytes, a last one without its line end counted too.
uint64_t SourceLines(std::string_view bytes) {
  return CountLines(bytes) + (bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r' ? 0 : 1);
}

// The lines of a Unicode manuscript, each ended by LF: a decoded piece's
// text as it stands (its lines so ended), a damaged piece's lines empty.
std::string LinesOf(const Manuscript& m) {
  std::string text;
  for (LineNumber n = 1; n <= TotalLines(m);) {
    const UnicodePieceLines lines = OpenUnicodePiece(m, n);
    if (lines.piece == nullptr || lines.piece->damaged) {
      text += '\n';
      ++n;
      continue;
    }
    const std::vector<uint32_t>& starts = lines.piece->lineStarts;
    const size_t count = starts.size() - 1;
    const uint32_t from = starts[n - lines.firstLine];
    text.append(reinterpret_cast<const char*>(lines.piece->text.data()) + from, starts[count] - from);
    n = lines.firstLine + static_cast<LineNumber>(count);
  }
  return text;
}

bool WriteAllTo(int fd, const std::vector<uint8_t>& bytes) {
  return WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The lines bound but not yet sent, in pieces of about the layout's size.
struct Outgoing {
  int fd = -1;
  std::string text;
  uint32_t lines = 0;
  bool gone = false;  // the reader has gone
  // Each piece is followed by the front as the end would bring it then, so
  // that a text cut after it keeps its sections and counts.
  const PartBinder* binder = nullptr;
  const UnicodeFront* front = nullptr;
  uint64_t sent = 0;  // the lines the reader has: the first part's and the pieces'

  Outgoing(int out, const PartBinder& partBinder, const UnicodeFront& firstFront)
      : fd(out), binder(&partBinder), front(&firstFront), sent(partBinder.lines) {}

  // The piece and the front so far go in one write, so that a reader who
  // has the piece has its sections too (a cut between the two would lose
  // them).
  void Send() {
    if (lines == 0 || gone) return;
    std::vector<uint8_t> records = PieceRecord(text, lines, kSendLevel);
    sent += lines;
    text.clear();
    lines = 0;
    const std::vector<uint8_t> soFar = SoFarRecord(FrontSoFar(*binder, *front, sent));
    records.insert(records.end(), soFar.begin(), soFar.end());
    gone = !WriteAllTo(fd, records);
  }
  // Adds bound lines, sending each piece once it reaches the target.
  void Add(std::string_view bound) {
    for (size_t at = 0; at < bound.size() && !gone;) {
      const size_t end = bound.find('\n', at) + 1;
      text.append(bound.substr(at, end - at));
      ++lines;
      at = end;
      if (text.size() >= kPieceTextTarget) Send();
    }
  }
};

// Looks through a text, given in blocks, for the lines that the binder
// reads as directives. The '@' is looked for, which few texts hold, not
// each line's start; a line's head that a block cuts is completed by the
// next. A @section line may lie anywhere, since its section is sent with
// the end; the other directives set the text's front, which the first
// part must hold.
struct DirectiveLook {
  static constexpr uint64_t kNone = UINT64_MAX;
  bool refused = false;         // a section that parts would not bind as the whole text does
  int directives = 0;
  int sections = 0;
  uint64_t firstPartHolds = 0;  // just past the start of the last other directive's line
  char before = '\n';           // the byte before the next block
  std::string cut;              // the head of an '@' line that the last block ended
  uint64_t cutAt = 0;           // where that line starts
  uint64_t sectionEnd = kNone;  // where the line after the last @section line starts
  bool sectionEndAhead = false;  // the last @section line ends in a later block

  // Looks at a block of the text that starts at offset in it.
  void Look(std::string_view text, uint64_t offset) {
    if (text.empty() || refused) return;
    size_t from = 0;
    if (sectionEndAhead && before == '\r') {  // the last block ended in a CR: its LF, if any, is here
      sectionEnd = offset + (text.front() == '\n' ? 1 : 0);
      sectionEndAhead = false;
    } else if (sectionEndAhead) {
      FindSectionEnd(text, 0, offset);
    }
    if (!cut.empty()) {
      const size_t want = kDirectiveHeadBytes - cut.size();
      from = HeadBytes(text.data(), std::min(want, text.size()));
      cut.append(text.data(), from);
      if (from == want || from < text.size()) Decide(text, from, offset);
    }
    const char* const start = text.data();
    const char* const end = start + text.size();
    for (const char* at = start + from; !refused && cut.empty() &&
                                        (at = static_cast<const char*>(std::memchr(at, '@', static_cast<size_t>(end - at)))) != nullptr;
         ++at) {
      const char previous = at == start ? before : at[-1];
      if (previous != '\n' && previous != '\r') continue;
      const size_t left = static_cast<size_t>(end - at);
      const size_t head = HeadBytes(at, std::min(left, kDirectiveHeadBytes));
      const uint64_t where = offset + static_cast<uint64_t>(at - start);
      if (head == left && head < kDirectiveHeadBytes) {
        cut.assign(at, head);  // the rest of the head is in the next block
        cutAt = where;
      } else {
        Judge(std::string_view(at, head), where, text, static_cast<size_t>(at - start) + head, offset);
      }
    }
    before = text.back();
  }
  // At the text's end, size bytes in all: a cut head is the whole line, and
  // a section needs a line after its own.
  void Finish(uint64_t size) {
    if (!cut.empty()) Decide({}, 0, size);
    refused = refused || sectionEndAhead || sectionEnd == size;
  }

 private:
  // The bytes up to a line's end (an LF or a CR, which the binder's reading
  // makes one), at most `most`.
  static size_t HeadBytes(const char* at, size_t most) {
    size_t n = 0;
    while (n < most && at[n] != '\n' && at[n] != '\r') ++n;
    return n;
  }
  void Decide(std::string_view text, size_t from, uint64_t offset) {
    const std::string head = std::move(cut);
    cut.clear();
    Judge(head, cutAt, text, from, offset);
  }
  // A directive's head at `where`; its line goes on at text[from].
  void Judge(std::string_view head, uint64_t where, std::string_view text, size_t from, uint64_t offset) {
    if (!IsDirectiveLine(head)) return;
    ++directives;
    // A section must hold a line before the next begins (another
    // directive between them is not looked for).
    refused = refused || where == sectionEnd;
    if (!IsSectionLine(head)) {
      firstPartHolds = where + 1;
      return;
    }
    refused = refused || ++sections > kMaxSections;
    FindSectionEnd(text, from, offset);
  }
  void FindSectionEnd(std::string_view text, size_t from, uint64_t offset) {
    const size_t end = from < text.size() ? LineEndAfter(text, from) : std::string_view::npos;
    sectionEndAhead = end == std::string_view::npos;
    if (!sectionEndAhead) sectionEnd = offset + end;
  }
};

// True when the reader has closed its end of the pipe.
bool ReaderGone(int fd) {
  pollfd out{fd, 0, 0};
  return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace

size_t LastLineEnd(std::string_view bytes) {
  for (size_t at = bytes.size(); at > 0; --at) {
    // A CR before the last byte is followed by one that is no LF (an LF
    // after it would have been found first).
    if (bytes[at - 1] == '\n' || (bytes[at - 1] == '\r' && at < bytes.size())) return at;
  }
  return 0;
}

size_t LineEndAfter(std::string_view bytes, size_t at) {
  const size_t end = bytes.find_first_of("\r\n", at);
  if (end == std::string_view::npos || bytes[end] == '\n') return end == std::string_view::npos ? end : end + 1;
  if (end + 1 == bytes.size()) return std::string_view::npos;  // a CR LF may be cut here
  return end + (bytes[end + 1] == '\n' ? 2 : 1);
}

size_t FirstPartEnd(std::string_view bytes, int rows) {
  size_t lines = 0, end = 0;
  while (lines < static_cast<size_t>(4 * rows)) {
    const size_t next = LineEndAfter(bytes, end);
    if (next == std::string_view::npos) break;
    ++lines;
    end = next;
  }
  return end > 0 ? end : bytes.size();
}

bool StreamsInput(const ViewRequest& request) {
  struct stat info{};
  return request.sources.size() == 1 && request.sources.front() == "-" && request.from.empty() &&
         request.bind.kind != KindChoice::kClassic &&  // a classic manuscript cannot grow
         HasByteLineEnds(request.encoding) && ::isatty(STDOUT_FILENO) &&
         !::isatty(STDIN_FILENO) && ::fstat(STDIN_FILENO, &info) == 0 && !S_ISREG(info.st_mode);
}

bool StreamsFile(const ViewRequest& request, FileLook& found) {
  struct stat info{};
  if (request.sources.size() != 1 || request.sources.front() == "-" || !request.from.empty() ||
      !HasByteLineEnds(request.encoding)) {
    return false;
  }
  const std::string& path = request.sources.front();
  if (NamedMarkdown(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
               static_cast<uint64_t>(info.st_size) >= kMostWholeViewBytes &&
               static_cast<uint64_t>(info.st_size) <= kMostUnicodeSourceBytes;
  // The whole file is looked at before its first screen, read in blocks (a
  // mapping cost twice as much in faults and unmapping). block[0] is the
  // byte before the block, so that a "\x1b[" across two blocks is seen.
  constexpr size_t kBlock = 128 << 10;
  const std::unique_ptr<char[]> room(new char[kBlock + 1]);  // not cleared: read into
  char* const block = room.get();
  block[0] = '\n';
  bool first = true;
  found = FileLook{};
  bool sequences = false;
  DirectiveLook look;
  uint64_t offset = 0;
  while (plain) {
    const ssize_t n = ::read(fd, block + 1, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      plain = n == 0 && !first;
      break;
    }
    const std::string_view text(block + 1, static_cast<size_t>(n));
    // A UTF-16 text goes the whole way, as any other doubt does, and so does
    // binary data, which the whole way refuses naming the file.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (first && (HasUtf16Mark(bytes.first(std::min<size_t>(bytes.size(), 4))) || FindBinaryData(bytes) > 0)) {
      plain = false;
    }
    found.manual = found.manual || (first && LooksLikeManual(text));
    // The binder takes a UTF-8 mark off the first line.
    const size_t mark = first && text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    look.Look(text.substr(mark), offset + mark);
    offset += text.size();
    first = false;
    sequences = sequences || HasControlSequences(text) || (block[0] == '\x1b' && text.front() == '[');
    block[0] = text.back();
  }
  ::close(fd);
  look.Finish(offset);
  // As a whole view reads it: a file with a directive line and no style
  // sequence is markup; any other is taken as it stands, its directives
  // text.
  found.markup = !sequences && !found.manual && look.directives > 0;
  found.sections = found.manual;
  if (!found.markup) return plain;
  found.sections = look.sections > 0;
  found.firstPartHolds = look.firstPartHolds;
  return plain && !look.refused && look.firstPartHolds <= kMostFirstBytes;
}

FirstPart ReadFirstPart(int in, size_t lines) {
  FirstPart first;
  const auto start = std::chrono::steady_clock::now();
  const bool tellable = ::isatty(STDERR_FILENO);
  bool told = false;
  size_t came = 0;
  while (!first.ended && came < lines && first.bytes.size() < kMostFirstBytes) {
    const int timeout = came > 0 ? kFirstPauseMs : told || !tellable ? -1 : static_cast<int>(std::max<long>(
                                                                                 kNoticeAfterMs - MillisecondsSince(start), 0));
    const size_t before = first.bytes.size();
    const ssize_t n = ReadSome(in, first.bytes, timeout);
    if (n < 0) first.ended = true;
    if (n == 0 && came > 0) break;  // a pause after some lines
    if (n == 0 && !told && MillisecondsSince(start) >= kNoticeAfterMs) {
      told = tellable && ::write(STDERR_FILENO, kReadingNotice.data(), kReadingNotice.size()) > 0;
    }
    came += CountLines(std::string_view(reinterpret_cast<const char*>(first.bytes.data()) + before,
                                        first.bytes.size() - before));
  }
  constexpr std::string_view kErase = "\r\x1b[K";  // back to the start of the row, which is cleared
  if (told && ::write(STDERR_FILENO, kErase.data(), kErase.size()) < 0) return first;
  return first;
}

void ReadWhole(int in, FirstPart& first) {
  while (!first.ended) first.ended = ReadSome(in, first.bytes, -1) < 0;
}

bool BindFirstPart(PartBinder& binder, const std::vector<uint8_t>& bytes, Manuscript& out) {
  if (const size_t at = FindBinaryData(bytes); at > 0) {
    std::fprintf(stderr, "<stdin>: error: not a text file (binary data at byte %s)\n", Grouped(at).c_str());
    return false;
  }
  std::vector<Diagnostic> diagnostics;
  std::string markup;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!MarkupOf(binder, text, false, markup, diagnostics)) {
    for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic("<stdin>", d).c_str());
    return false;
  }
  if (!HasTextLine(markup)) {
    binder.shortFirst = true;
    return false;
  }
  if (!BindFirstMarkup(binder, markup, out, diagnostics)) {
    for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic("<stdin>", d).c_str());
    return false;
  }
  binder.sourceLines = SourceLines(text);
  return true;
}

bool BindFirstMarkup(PartBinder& binder, std::string_view markup, Manuscript& out,
                     std::vector<Diagnostic>& diagnostics) {
  if (!BindMarkup(binder, markup, out, diagnostics)) return false;
  binder.lines = 0;
  binder.textBytes = 0;
  binder.sectionNames.clear();
  binder.sectionStarts.clear();
  binder.ownInfo = HasInfoLine(markup);
  binder.sourceLines = SourceLines(markup);
  UnicodeFront front = out.unicode->front;
  TakeSections(binder, front);
  binder.lines = TotalLines(out);
  for (const UnicodePiece& piece : out.unicode->pieces) binder.textBytes += piece.textSize;
  if (binder.markup && binder.wrapWidth == 0 &&
      (binder.request->bind.wrapWidth == 0 || binder.request->bind.wrapWidth == kWrapToPage)) {
    binder.wrapWidth = std::max(kColumns - front.leftMargin, 1);
  }
  // The image carries no sections while more may come (they are sent with
  // the end, once all are known), and info lines that count no lines; it
  // is put together again around the pieces bound, not compressed again.
  const DefaultInfo& info = binder.request->bind.defaultInfo;
  const bool counted = info.wanted && !binder.ownInfo;
  if (!counted && front.sectionNames.empty()) return true;
  if (counted) front.infoLines = DefaultInfoLines(info, true, std::nullopt, 0);
  front.sectionNames.clear();
  front.sectionStarts.clear();
  const std::shared_ptr<const UnicodeText> bound = out.unicode;
  const std::vector<uint8_t> image =
      AssembleImage(front, bound->pieces, [&bound](size_t i) { return StoredPiece(*bound, i); });
  std::string error;
  if (LoadManuscriptImage(image, out, error)) return true;
  diagnostics.push_back(Diagnostic{true, 0, 0, "the text read cannot be shown: " + error});
  return false;
}

uint32_t BindPart(PartBinder& binder, std::string_view bytes, std::string& text, bool last) {
  std::string markup;
  std::vector<Diagnostic> diagnostics;
  if (binder.linesLeftOut == 0 && MarkupOf(binder, bytes, last, markup, diagnostics)) {
    return BindMarkupPart(binder, markup, SourceLines(bytes), text);
  }
  if (binder.linesLeftOut == 0) {  // the part cannot be read in the encoding named
    const int line = diagnostics.empty() ? 0 : diagnostics.front().line;
    binder.refusedAt = binder.sourceLines + 1;
    binder.refusedLine = line > 0 ? binder.sourceLines + static_cast<uint64_t>(line) : 0;
    binder.refusedWhy = Cat("not valid ", binder.request->encoding);
  }
  binder.sourceLines += SourceLines(bytes);
  binder.linesLeftOut += SourceLines(bytes);
  return 0;
}

uint32_t BindMarkupPart(PartBinder& binder, std::string_view markup, uint64_t sourceLines, std::string& text) {
  const uint64_t firstLine = binder.sourceLines + 1;
  binder.sourceLines += sourceLines;
  if (markup.empty()) return 0;  // a translation that holds its lines back for the next part
  if (binder.linesLeftOut > 0) {
    binder.linesLeftOut += sourceLines;
    return 0;
  }
  Manuscript part;
  std::vector<Diagnostic> diagnostics;
  bool bound = BindMarkup(binder, markup, part, diagnostics);
  DirectivesAsText asText;
  if (!bound && RefusedDirectivesAsText(markup, diagnostics, asText)) {
    diagnostics.clear();
    bound = BindMarkup(binder, asText.markup, part, diagnostics);
  }
  if (!bound) {
    const auto error = std::find_if(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.error; });
    binder.refusedAt = firstLine;
    binder.refusedLine = error != diagnostics.end() && error->line > 0 ? firstLine + static_cast<uint64_t>(error->line) - 1 : 0;
    binder.refusedWhy = error == diagnostics.end() ? "the binder refuses it" : error->message;
    binder.linesLeftOut += sourceLines;
    return 0;
  }
  const std::string lines = LinesOf(part);
  const uint64_t count = TotalLines(part);
  if (binder.lines + count > kMaxUnicodeLines || binder.textBytes + lines.size() > kMaxUnicodeTextSize) {
    binder.linesLeftOut += sourceLines;
    return 0;
  }
  TakeSections(binder, part.unicode->front);
  binder.lines += count;
  binder.textBytes += lines.size();
  text += lines;
  if (asText.lines > 0 && binder.linesAsText == 0) {
    binder.firstAsText = firstLine + static_cast<uint64_t>(asText.firstLine) - 1;
    binder.asTextWhy = asText.why;
  }
  binder.linesAsText += asText.lines;
  return static_cast<uint32_t>(count);
}

size_t SectionSafeEnd(std::string_view bytes, size_t end) {
  while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) {
    const size_t endLength = end >= 2 && bytes[end - 2] == '\r' && bytes[end - 1] == '\n' ? 2 : 1;
    const size_t lineEnd = end - endLength;
    const size_t before = lineEnd > 0 ? bytes.find_last_of("\r\n", lineEnd - 1) : std::string_view::npos;
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    if (!IsSectionLine(bytes.substr(start, lineEnd - start))) break;
    end = start;
  }
  return end;
}

size_t PartToBind(const PartBinder& binder, std::string_view came, bool ended) {
  if (ended) return came.size();
  size_t whole = LastLineEnd(came);
  if (binder.markup) whole = SectionSafeEnd(came, whole);
  if (whole == 0 && came.size() >= kMostPartBytes) return came.size();  // a line longer than a part goes in parts
  return whole;
}

UnicodeFront FrontSoFar(const PartBinder& binder, UnicodeFront front, uint64_t lines) {
  // The sections that begin within those lines (they are gathered in order).
  const size_t sections = static_cast<size_t>(
      std::upper_bound(binder.sectionStarts.begin(), binder.sectionStarts.end(), lines) - binder.sectionStarts.begin());
  const DefaultInfo& info = binder.request->bind.defaultInfo;
  if (info.wanted && !binder.ownInfo) front.infoLines = DefaultInfoLines(info, true, lines, sections);
  // What the reader is not shown as the text says, plainly, first.
  std::vector<std::string> notes;
  if (!binder.refusedWhy.empty()) {
    notes = {binder.refusedLine > 0 ? Cat("Left out from line ", Grouped(binder.refusedAt), ": line ",
                                          Grouped(binder.refusedLine), " cannot be shown:")
                                    : Cat("Left out from line ", Grouped(binder.refusedAt), ", which cannot be shown:"),
             binder.refusedWhy};
  } else if (binder.linesLeftOut > 0) {
    notes = {LeftOutNote(binder.lines, binder.lines + binder.linesLeftOut, true)};
  }
  if (binder.linesAsText > 0) {
    notes.push_back(binder.linesAsText == 1
                        ? Cat("Line ", Grouped(binder.firstAsText), " is shown as text, not as a directive:")
                        : Cat("Line ", Grouped(binder.firstAsText), " and ", Grouped(binder.linesAsText - 1),
                              " more shown as text, not directives:"));
    notes.push_back(binder.asTextWhy);
  }
  for (std::string& note : notes) note = CutLabel(note, kInfoCapacity);
  front.infoLines.insert(front.infoLines.begin(), notes.begin(), notes.end());
  front.infoLines.resize(std::min<size_t>(front.infoLines.size(), kMaxInfoLines));
  front.sectionNames.assign(binder.sectionNames.begin(), binder.sectionNames.begin() + static_cast<long>(sections));
  front.sectionStarts.assign(binder.sectionStarts.begin(), binder.sectionStarts.begin() + static_cast<long>(sections));
  return front;
}

UnicodeFront EndFront(const PartBinder& binder, UnicodeFront front) {
  return FrontSoFar(binder, std::move(front), binder.lines);
}

void SendTheRest(PartBinder& binder, std::string pending, UnicodeFront front, int in, int out) {
  Outgoing outgoing(out, binder, front);
  std::vector<uint8_t> bytes(pending.begin(), pending.end());
  bool ended = false, finished = false;
  // What came with the first part is bound at once: input that stalls
  // after it must not keep it from the reader.
  bool unbound = !bytes.empty();
  while (!ended && !outgoing.gone) {
    // Waits for input, sending what is bound once input pauses; a reader
    // that has gone ends the wait too.
    pollfd fds[2] = {{in, POLLIN, 0}, {out, 0, 0}};
    const int ready = ::poll(fds, 2, unbound ? 0 : outgoing.lines > 0 ? kSendPauseMs : -1);
    if (fds[1].revents != 0) return;
    if (ready == 0 && !unbound) outgoing.Send();
    if (ready < 0 || (ready == 0 && !unbound)) continue;
    unbound = false;
    while (bytes.size() < kMostPartBytes) {
      const ssize_t n = ReadSome(in, bytes, 0);
      if (n < 0) ended = true;
      if (n <= 0) break;
    }
    const size_t take = PartToBind(binder, AsText(bytes), ended);
    if (take == 0 && !ended) continue;
    std::string text;
    finished = ended && take == bytes.size();
    BindPart(binder, std::string_view(reinterpret_cast<const char*>(bytes.data()), take), text, finished);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(take));
    outgoing.Add(text);
  }
  // A manual page's last lines, held back until the end was known.
  if (!finished && !outgoing.gone && binder.manual) {
    std::string text;
    BindPart(binder, "", text, true);
    outgoing.Add(text);
  }
  outgoing.Send();
  if (outgoing.gone || ReaderGone(out)) return;
  WriteAllTo(out, EndRecord(EndFront(binder, std::move(front))));
}

bool StreamsMarkdown(const ViewRequest& request) {
  struct stat info{};
  if (request.sources.size() != 1 || request.sources.front() == "-" || request.bind.kind == KindChoice::kClassic) {
    return false;
  }
  const std::string& path = request.sources.front();
  if (request.from.empty() ? !NamedMarkdown(path) : request.from != "markdown") return false;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<uint64_t>(info.st_size) >= kMostWholeViewBytes;
}

bool BindFirstMarkdown(PartBinder& binder, std::string_view text, MarkdownText& layout, Manuscript& out) {
  Translation first;
  std::vector<Diagnostic> diagnostics;
  return StartMarkdownParts(text, binder.request->front, kFirstPartLines, layout, first) &&
         BindFirstMarkup(binder, first.markup, out, diagnostics);
}

bool BindFirstMarkdownHead(PartBinder& binder, std::string_view head, const MarkdownLook& look, MarkdownText& layout,
                           Manuscript& out) {
  Translation first;
  std::vector<Diagnostic> diagnostics;
  return StartMarkdownHead(head, look, binder.request->front, kFirstPartLines, layout, first) &&
         BindFirstMarkup(binder, first.markup, out, diagnostics);
}

void SendMarkdownRest(PartBinder& binder, MarkdownText& layout, uint64_t linesCut, UnicodeFront front, int out) {
  // Parts of a few thousand lines: the first piece comes soon, and each
  // part's bind costs little beside its layout.
  constexpr size_t kPartLines = 2048;
  Outgoing outgoing(out, binder, front);
  const uint64_t totalLines = MarkdownSourceLines(layout);
  Translation again;
  for (bool more = true; more && !outgoing.gone && !ReaderGone(out);) {
    const uint64_t from = MarkdownLinesDone(layout);
    Translation part;
    more = LayOutMarkdown(layout, kPartLines, part, &again);
    if (!again.places.empty()) {
      // The first part laid out again from the whole text's parse: its
      // sections are the text's (the same lines, so the same starts).
      PartBinder first = binder;
      Manuscript bound;
      std::vector<Diagnostic> diagnostics;
      if (BindFirstMarkup(first, again.markup, bound, diagnostics)) {
        binder.sectionNames = std::move(first.sectionNames);
        binder.sectionStarts = std::move(first.sectionStarts);
      }
      again = Translation{};
    }
    if (!layout.state) {
      // The whole text nests too deep to lay out: what the first part did
      // not show is left out.
      binder.linesLeftOut += totalLines - from;
      break;
    }
    std::string text;
    BindMarkupPart(binder, part.markup, MarkdownLinesDone(layout) - from, text);
    outgoing.Add(text);
  }
  outgoing.Send();
  if (outgoing.gone || ReaderGone(out)) return;
  binder.linesLeftOut += linesCut;
  WriteAllTo(out, EndRecord(EndFront(binder, std::move(front))));
}

}  // namespace quire
