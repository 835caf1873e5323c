// BindForViewing in the order of its steps: each source read (what fits
// kept, the rest counted), decoded and read in its format, several sources
// joined as sections, the whole bound for viewing, and what was left out
// put in the info box.
#include "view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "files/write_all.h"
#include "manuscript/unicode.h"
#include "message/message.h"
#include "screen/screen.h"
#include "source_text.h"

namespace quire {

namespace {

// How a source is read: as the binder's markup, as text written for a
// terminal (taken as it stands), as Markdown or as a manual page.
enum class Reading { markup, terminal, markdown, manual };

struct ViewedSource {
  std::string name;  // as messages show it
  std::string text;  // UTF-8
  Reading reading = Reading::markup;
  uint64_t lines = 0;     // source lines read
  uint64_t linesCut = 0;  // of those, the lines past what is kept
  bool whole = true;      // the source was read to its end
};

std::string ShownName(const std::string& source) { return source == "-" ? "<stdin>" : source; }

// A pipe that has not ended a second after reading began (a command still
// at work, or one that never ends) is said to be read, on the terminal, so
// that a blank terminal does not leave the person guessing; the notice is
// taken away again once the pipe has ended.
struct WaitNotice {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;  // reading is over
  bool shown = false;  // the notice is on the terminal
  std::thread thread;
};

constexpr std::string_view kWaitNotice = "quire: reading standard input (Ctrl-C stops)";

void StartWaitNotice(WaitNotice& notice) {
  notice.thread = std::thread([&notice] {
    std::unique_lock<std::mutex> held(notice.lock);
    if (notice.changed.wait_for(held, std::chrono::seconds(1), [&notice] { return notice.ended; })) return;
    notice.shown = ::write(STDERR_FILENO, kWaitNotice.data(), kWaitNotice.size()) > 0;
  });
}

void StopWaitNotice(WaitNotice& notice) {
  {
    const std::lock_guard<std::mutex> held(notice.lock);
    notice.ended = true;
  }
  notice.changed.notify_one();
  notice.thread.join();
  constexpr std::string_view kErase = "\r\x1b[K";  // back to the start of the row, which is cleared
  if (notice.shown && ::write(STDERR_FILENO, kErase.data(), kErase.size()) < 0) return;
}

// More of a source than the classic kind's text block can hold however well
// it compresses (a word code stands for a few letters at most): the rest is
// only counted, not decoded, laid out and compressed to be left out.
constexpr size_t kMostClassicViewed = 4 * kMaxTextSize;

// What of a source is read for the kind the view may bind: for the classic
// kind alone, what it could hold; else what the Unicode kind reads.
SourceLimits ViewedLimits(KindChoice kind) {
  if (kind == KindChoice::kClassic) return SourceLimits{.bytes = kMostClassicViewed};
  return SourceLimits{.textLines = kMaxUnicodeLines, .bytes = kMostUnicodeSourceBytes, .unicode = true};
}

// Reads and decodes one source; false after saying why it cannot be shown.
bool ReadViewed(const std::string& source, std::string_view encoding, const SourceLimits& limits,
                ViewedSource& out) {
  out.name = ShownName(source);
  std::FILE* stream = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
  SourceBytes bytes;
  WaitNotice notice;
  const bool waited = source == "-" && !::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  if (waited) StartWaitNotice(notice);
  const bool read = stream != nullptr && ReadSourceBytes(stream, HasByteLineEnds(encoding), bytes, true, limits);
  const int error = errno;
  if (waited) StopWaitNotice(notice);
  if (stream != nullptr && stream != stdin) std::fclose(stream);
  // Said as quire says it of the files it checks before viewing them.
  if (!read) {
    std::error_code ec;
    const bool folder = source != "-" && std::filesystem::is_directory(source, ec);
    const std::string why = folder ? "it is a folder" : std::strerror(error);
    std::fprintf(stderr, "quire-bind: cannot %s %s: %s\n", stream == nullptr || folder ? "open" : "read",
                 Escaped(out.name).c_str(), why.c_str());
    return false;
  }
  if (bytes.binaryAt > 0) {
    std::fprintf(stderr, "%s: error: not a text file (binary data at byte %s)\n", Escaped(out.name).c_str(),
                 Grouped(bytes.binaryAt).c_str());
    return false;
  }
  DecodedText decoded;
  if (!DecodeSource(bytes.bytes, encoding, decoded)) {
    for (const Diagnostic& d : decoded.diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(out.name, d).c_str());
    return false;
  }
  out.text = std::move(decoded.text);
  out.lines = bytes.lines;
  out.linesCut = bytes.linesCut;
  out.whole = bytes.whole;
  return true;
}

// The reading of a source: --from, else by its name or its content. A
// single file is the binder's markup only when one of its lines really is a
// directive (a text of the person's own, marked up): any other text, piped,
// one of several or a file without directives, is taken as it stands, so
// that a C source's "a{b}c" or a diff's "@@" line shows as it is written.
Reading ReadingOf(const ViewRequest& request, const std::string& source, std::string_view text, bool several) {
  if (request.from == "markdown") return Reading::markdown;
  if (request.from == "man") return Reading::manual;
  if (request.from == "text") return several ? Reading::terminal : Reading::markup;
  if (NamedMarkdown(source)) return Reading::markdown;
  if (LooksLikeManual(text) || (source == "-" && request.manualPiped)) return Reading::manual;
  const bool markup = !several && source != "-" && !HasControlSequences(text) && HasDirectiveLine(text);
  return markup ? Reading::markup : Reading::terminal;
}

// Viewing, a source larger than its front end takes (for the kind the view
// may bind) is cut at the last line end within the bound (the lines after
// it left out, as past any other limit), where binding would refuse it.
void CutToFrontBound(ViewedSource& source, const FrontOptions& front, KindChoice kind) {
  const size_t most = source.reading == Reading::markdown ? front.mostMarkdownBytes
                      : source.reading == Reading::markup ? source.text.size()
                      : kind == KindChoice::kClassic      ? kMostFormattedSource
                                                          : kMostFormattedUnicodeSource;
  if (source.text.size() <= most) return;
  const size_t end = source.text.rfind('\n', most - 1);
  const size_t keep = end == std::string::npos ? 0 : end + 1;
  source.linesCut += static_cast<uint64_t>(CountLineEnds(std::string_view(source.text).substr(keep)));
  if (source.text.back() != '\n') ++source.linesCut;
  source.text.resize(keep);
}

void Translate(const ViewedSource& source, const FrontOptions& front, Translation& out) {
  if (source.reading == Reading::markdown) {
    TranslateMarkdown(source.text, front, out);
  } else if (source.reading == Reading::manual) {
    TranslateManual(source.text, front, out);
  } else {
    TranslateTerminalText(source.text, front, out);
  }
}

// Appends the text lines of a translation (its directives left out) to
// out, their places moved down by lineOffset source lines.
void AppendTextLines(const Translation& part, int lineOffset, Translation& out) {
  size_t index = 0;
  for (size_t start = 0; start < part.markup.size(); ++index) {
    size_t end = part.markup.find('\n', start);
    if (end == std::string::npos) end = part.markup.size();
    const std::string_view line = std::string_view(part.markup).substr(start, end - start);
    start = end + 1;
    if (IsDirectiveLine(line) || index >= part.places.size()) continue;
    MarkupPlaces places = part.places[index];
    places.start.line += lineOffset;
    for (SourcePlace& place : places.chars) place.line += lineOffset;
    out.markup.append(line);
    out.markup += '\n';
    out.places.push_back(std::move(places));
  }
}

// The menu's name for a source: its file's name, or the name as given when
// another source has a file of the same name.
std::string SectionNameOf(const std::vector<ViewedSource>& sources, const ViewedSource& source) {
  const auto fileName = [](const ViewedSource& s) { return std::filesystem::path(s.name).filename().string(); };
  const std::string own = fileName(source);
  const auto same = std::count_if(sources.begin(), sources.end(), [&](const ViewedSource& s) { return fileName(s) == own; });
  return same > 1 ? source.name : own;
}

// The title of several texts: their names when they all fit ("a.md, b.md"),
// else the first one's and how many follow ("README.md and 11 more"), the
// first name cut to leave room for the count.
StyledText SeveralTitle(const std::vector<ViewedSource>& sources, const FrontOptions& front, Translation& out) {
  std::string names;
  for (const ViewedSource& source : sources) names += (names.empty() ? "" : ", ") + SectionNameOf(sources, source);
  const StyledText all = Styled(names, 0, {});
  if (WidthOf(MarkupOf(all), front.widths) <= kTitleCapacity) return all;
  const std::string more = Cat(" and ", sources.size() - 1, " more");
  StyledText title = ShortName(Styled(SectionNameOf(sources, sources.front()), 0, {}), kTitleCapacity - more.size(),
                               "the title", front.widths, out);
  const StyledText tail = Styled(more, 0, {});
  title.insert(title.end(), tail.begin(), tail.end());
  return title;
}

// The line each of several texts begins with: its name, bold, in a rule
// across the page, so that paging shows where one file ends and the next
// begins.
MarkupLine BreakLine(const StyledText& name, const FrontOptions& front, SourcePlace at) {
  StyledText line = Styled("\u2500\u2500 ", 0, at);
  for (StyledChar c : name) {
    c.style = kStyleBold;
    line.push_back(c);
  }
  line.push_back(StyledChar{' ', 0, at});
  const int page = front.width > 0 ? front.width : kColumns;
  for (int width = WidthOf(MarkupOf(line), front.widths); width < page; ++width) line.push_back({U'\u2500', 0, at});
  return MarkupOf(line);
}

// Several sources as one translation: a section for each, named after its
// file and beginning with a line that names it, its headings styled lines
// but no sections of their own.
void JoinSources(const std::vector<ViewedSource>& sources, const FrontOptions& front, Translation& out) {
  AddDirective(out, "title", SeveralTitle(sources, front, out), {});
  FrontOptions within = front;
  within.sectionLevels = 0;
  int lineOffset = 0;
  for (const ViewedSource& source : sources) {
    const SourcePlace first{lineOffset + 1, 1};
    const StyledText name =
        ShortName(Styled(SectionNameOf(sources, source), 0, first), kNameCapacity, "a name", front.widths, out);
    AddDirective(out, "section", name, first);
    AddTextLine(out, BreakLine(name, front, first), first);
    Translation part;
    Translate(source, within, part);
    AppendTextLines(part, lineOffset, out);
    lineOffset += static_cast<int>(std::min<uint64_t>(source.lines, 0x3FFFFFFF));
  }
}

// Puts line first in the info box, before the manuscript's own lines.
void PutFirstInfoLine(ManuscriptHeader& header, const std::string& line) {
  const int count = std::min<int>(header.infoLineCount + 1, kMaxInfoLines);
  for (int i = count - 1; i > 0; --i) header.infoLines[i] = header.infoLines[i - 1];
  header.infoLines[0].Set(line);
  header.infoLineCount = static_cast<uint8_t>(count);
}

// Puts line last above the section menu, which a text of sections opens
// on, when there is room for it.
void PutMenuHeaderLine(ManuscriptHeader& header, const std::string& line) {
  if (header.sectionCount < 2 || header.menuHeaderCount >= kMaxMenuHeaderLines ||
      line.size() > static_cast<size_t>(kNameCapacity)) {
    return;
  }
  header.menuHeaderLines[header.menuHeaderCount++].Set(line);
}

// The same for the front of a Unicode manuscript (the notes are ASCII, so
// a byte is a column).
void PutFrontNotes(UnicodeFront& front, const std::string& info, const std::string& menu) {
  front.infoLines.insert(front.infoLines.begin(), info.substr(0, kInfoCapacity));
  if (front.infoLines.size() > static_cast<size_t>(kMaxInfoLines)) front.infoLines.resize(kMaxInfoLines);
  if (front.sectionNames.size() >= 2 && front.menuHeaderLines.size() < static_cast<size_t>(kMaxMenuHeaderLines) &&
      menu.size() <= static_cast<size_t>(kNameCapacity)) {
    front.menuHeaderLines.push_back(menu);
  }
}

// The image handed to the reader, the note on what was left out put in the
// info box and above the menu first.
bool MakeViewedImage(const std::string& leftOut, const std::string& shortNote, ViewResult& result) {
  Manuscript& m = result.manuscript;
  if (leftOut.empty()) {
    result.image = JoinPieces(m);
    return true;
  }
  if (m.kind == ManuscriptKind::Classic) {
    PutFirstInfoLine(m.header, leftOut);
    PutMenuHeaderLine(m.header, shortNote);
    result.image = JoinPieces(m);
    return true;
  }
  UnicodeFront front = m.unicode->front;
  PutFrontNotes(front, leftOut, shortNote);
  const std::shared_ptr<const UnicodeText> bound = m.unicode;
  result.image = AssembleImage(front, bound->pieces, [&bound](size_t i) { return StoredPiece(*bound, i); });
  std::string error;
  if (LoadManuscriptImage(result.image, m, error)) return true;
  std::fprintf(stderr, "quire-bind: the text to view does not load: %s\n", error.c_str());
  return false;
}

// The note on what was left out, from the first source line not bound
// (0: none) and what reading cut.
std::string NoteLeftOut(const std::vector<ViewedSource>& sources, uint64_t firstLeftOut) {
  uint64_t total = 0, cut = 0;
  bool whole = true;
  for (const ViewedSource& source : sources) {
    total += source.lines;
    cut += source.linesCut;
    whole = whole && source.whole;
  }
  if (firstLeftOut == 0 && cut == 0) return "";
  const uint64_t shown = firstLeftOut != 0 ? firstLeftOut - 1 : total - cut;
  return LeftOutNote(shown, std::max(total, shown), whole);
}

// The same, short enough for a line above the menu.
std::string ShortLeftOutNote(const std::string& note) {
  const size_t end = note.find(" lines fit");
  return end == std::string::npos ? note : note.substr(0, end + 10);
}

// Whether the source's text is what binding it would show, but for what a
// manuscript cannot hold (TABs, form feeds) and its styles: text taken as
// it stands, or markup (asked for) with no directive line, no line that
// begins with "@@" and no '{' or '\\' that could be a mark, read whole.
bool StandsAsItIs(const ViewedSource& source) {
  const std::string_view text = source.text;
  if (!source.whole || source.linesCut > 0) return false;
  if (source.reading == Reading::terminal) return true;
  return source.reading == Reading::markup && !HasDirectiveLine(text) && !text.starts_with("@@") &&
         text.find("\n@@") == std::string_view::npos && text.find_first_of("{\\") == std::string_view::npos;
}

void PrintDiagnostics(const std::string& name, const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(name, d).c_str());
}

}  // namespace

namespace {

// A file that is its own text (UTF-8, or named so, with no byte-order mark
// and no CR; no binary data in its first block), no larger than most: read
// at once, with no copy to decode it. False, having said nothing, for any
// other, which the whole reading reads or refuses.
bool ReadAsItStands(const std::string& path, std::string_view encoding, size_t most, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info{};
  bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= most;
  if (sound) text.resize(static_cast<size_t>(info.st_size));
  for (size_t done = 0; sound && done < text.size();) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    sound = n > 0;
    if (n > 0) done += static_cast<size_t>(n);
  }
  ::close(fd);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return sound && FindBinaryData(bytes) == 0 && IsDecodedAlready(bytes, encoding);
}

// Where a block of UTF-8 can be cut so that no character is parted: before
// a last character whose bytes go on past its end.
size_t WholeCharacters(const char* bytes, size_t size) {
  if (size == 0) return 0;
  size_t lead = size - 1;
  while (lead > 0 && size - lead < 4 && (static_cast<uint8_t>(bytes[lead]) & 0xC0) == 0x80) --lead;
  const uint8_t b = static_cast<uint8_t>(bytes[lead]);
  if (b < 0xC0) return size;  // ASCII, or no UTF-8 (which the block's check finds)
  const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  return lead + length > size ? lead : size;
}

}  // namespace

bool LookAtMarkdownFile(const ViewRequest& request, std::string& head, MarkdownLook& look) {
  const int fd = ::open(request.sources.front().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info{};
  bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
               static_cast<uint64_t>(info.st_size) <= request.front.mostMarkdownBytes;
  // One block read over and over (not cleared first: read into): nothing
  // but the head is held.
  constexpr size_t kBlock = 128 << 10;
  const std::unique_ptr<char[]> room(new char[kBlock + 4]);
  char* const block = room.get();
  size_t carried = 0;  // the bytes of a character that the last block parted, at the block's start
  head.clear();
  look = MarkdownLook{};
  for (bool first = true; sound; first = false) {
    const ssize_t n = ::read(fd, block + carried, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sound = n == 0 && carried == 0;
      break;
    }
    const size_t size = carried + static_cast<size_t>(n);
    const size_t whole = WholeCharacters(block, size);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(block), whole);
    sound = (!first || FindBinaryData(bytes) == 0) && IsDecodedAlready(bytes, request.encoding);
    const std::string_view text(block, whole);
    if (head.size() < kMostHeadBytes) head.append(text.substr(0, kMostHeadBytes - head.size()));
    LookAtMarkdown(look, text);
    carried = size - whole;
    std::memmove(block, block + whole, carried);
  }
  ::close(fd);
  return sound && look.size == static_cast<uint64_t>(info.st_size) && MarkdownLookWithin(look, request.front);
}

bool ReadViewedMarkdown(const ViewRequest& request, ViewedText& out) {
  if (ReadAsItStands(request.sources.front(), request.encoding, request.front.mostMarkdownBytes, out.text)) {
    out.linesCut = 0;
    return true;
  }
  ViewedSource source;
  if (!ReadViewed(request.sources.front(), request.encoding, ViewedLimits(request.bind.kind), source)) return false;
  source.reading = Reading::markdown;
  CutToFrontBound(source, request.front, request.bind.kind);
  out.text = std::move(source.text);
  out.linesCut = source.linesCut;
  return true;
}

std::string LeftOutNote(uint64_t shown, uint64_t total, bool totalKnown) {
  if (!totalKnown) return Cat("Only ", Grouped(shown), " lines fit; more than ", Grouped(total - shown), " left out");
  return Cat("Only ", Grouped(shown), " of ", Grouped(total), " lines fit; ", Grouped(total - shown), " left out");
}

bool BindForViewing(const ViewRequest& request, ViewResult& result) {
  const bool several = request.sources.size() > 1;
  std::vector<ViewedSource> sources(request.sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!ReadViewed(request.sources[i], request.encoding, ViewedLimits(request.bind.kind), sources[i])) return false;
    sources[i].reading = ReadingOf(request, request.sources[i], sources[i].text, several);
    CutToFrontBound(sources[i], request.front, request.bind.kind);
  }
  if (request.writeTo >= 0 && !several && StandsAsItIs(sources.front())) {
    const ViewedSource& source = sources.front();
    result.written = true;
    if (WriteAll(request.writeTo, source.reading == Reading::terminal ? PlainTerminalText(source.text) : source.text)) {
      return true;
    }
    std::fprintf(stderr, "quire-bind: cannot write the text: %s\n", std::strerror(errno));
    return false;
  }
  BindOptions options = request.bind;
  options.viewing = true;
  options.strict = false;
  if (options.wrapWidth == 0) options.wrapWidth = kWrapToPage;  // a paragraph a line opens as paragraphs
  const std::string name = several ? "the texts" : sources.front().name;
  const std::string title =
      several || request.sources.front() == "-" ? "" : std::filesystem::path(request.sources.front()).stem().string();
  std::vector<Diagnostic> diagnostics;
  BindStats stats;
  bool bound = false;
  uint64_t firstLeftOut = 0;
  if (!several && sources.front().reading == Reading::markup) {
    bound = BindSource(sources.front().text, title, result.manuscript, diagnostics, options, &stats);
    firstLeftOut = static_cast<uint64_t>(stats.firstLeftOutLine);
  } else {
    Translation translation;
    if (several) {
      JoinSources(sources, request.front, translation);
    } else {
      Translate(sources.front(), request.front, translation);
    }
    options.wrapWidth = 0;  // the translations come wrapped
    bound = BindSource(translation.markup, title, result.manuscript, diagnostics, options, &stats);
    const size_t line = static_cast<size_t>(stats.firstLeftOutLine);
    if (line >= 1 && line <= translation.places.size()) {
      firstLeftOut = static_cast<uint64_t>(std::max(translation.places[line - 1].start.line, 1));
    }
    PlaceDiagnostics(translation, diagnostics);
    diagnostics.insert(diagnostics.begin(), translation.diagnostics.begin(), translation.diagnostics.end());
  }
  if (!bound) {
    PrintDiagnostics(name, diagnostics);
    return false;
  }
  result.changes = stats.changes;
  result.leftOut = NoteLeftOut(sources, stats.linesLeftOut > 0 ? firstLeftOut : 0);
  if (!MakeViewedImage(result.leftOut, ShortLeftOutNote(result.leftOut), result)) return false;
  if (!result.leftOut.empty()) result.changes.push_back(result.leftOut);
  for (std::string& change : result.changes) change = name + ": " + change;
  return true;
}

}  // namespace quire
