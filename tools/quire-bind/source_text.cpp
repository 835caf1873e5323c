// Reading and decoding a source. Reading keeps the bytes while counting the
// text lines (lines that are no directive) as they complete; once more text
// lines than the format holds are certain, or the bytes pass the most that
// is kept, the bytes are dropped and only line ends are counted on, so a
// huge source costs one block of memory.
#include "source_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "manuscript/manuscript.h"
#include "message/message.h"
#include "screen/charset.h"

namespace quire {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

// The state of reading: where the kept bytes' next line begins.
struct LineCount {
  uint8_t end = '\n';     // the line end byte
  size_t lineStart = 0;   // in the kept bytes
  uint64_t lines = 0;     // source lines ended so far
  uint64_t textLines = 0;
  uint64_t overLine = 0;  // the source line of the first text line past the limit
  uint64_t limit = 0;     // the most text lines
};

// Counts the lines that the kept bytes complete from count.lineStart on.
void CountKeptLines(const std::vector<uint8_t>& bytes, LineCount& count) {
  const uint8_t* data = bytes.data();
  for (size_t at = count.lineStart; at < bytes.size();) {
    const void* found = std::memchr(data + at, count.end, bytes.size() - at);
    if (found == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
    std::string_view line(reinterpret_cast<const char*>(data) + count.lineStart, end - count.lineStart);
    if (count.lines == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    ++count.lines;
    if (!IsDirectiveLine(line) && ++count.textLines == count.limit + 1) {
      count.overLine = count.lines;
    }
    count.lineStart = at = end + 1;
  }
}

// Counts the line ends of a block that is not kept. Only the limit's figure
// depends on it, so a line that begins with '@' is not counted as text: the
// count stays a sure one without a look at the directive.
void CountDroppedLines(std::span<const uint8_t> block, bool lineBegins, LineCount& count) {
  const uint8_t* data = block.data();
  bool maybeDirective = lineBegins && data[0] == '@';
  for (size_t at = 0; at < block.size();) {
    const void* found = std::memchr(data + at, count.end, block.size() - at);
    if (found == nullptr) break;
    ++count.lines;
    if (!maybeDirective) ++count.textLines;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1;
    maybeDirective = at < block.size() && data[at] == '@';
  }
}

Diagnostic LinesOverLimit(const LineCount& count, bool whole) {
  return Diagnostic{true, static_cast<int>(std::min<uint64_t>(count.overLine, 0x7FFFFFFF)), 1,
                    Cat("the text has ", whole ? "" : "more than ", Grouped(count.textLines), " lines, ",
                        Grouped(count.textLines - count.limit), " over the limit of ", Grouped(count.limit))};
}

Diagnostic BytesOverLimit(uint64_t size, bool whole, const SourceLimits& limits) {
  if (limits.unicode) {
    return Diagnostic{true, 0, 0,
                      Cat("the source is ", whole ? "" : "more than ", Grouped(size), " bytes; ",
                          Grouped(limits.bytes), " bytes are read at most")};
  }
  return Diagnostic{true, 0, 0,
                    Cat("the source is ", whole ? "" : "more than ", Grouped(size),
                        " bytes, more than any manuscript can hold (its text block of ", Grouped(kMaxTextSize),
                        " bytes holds at most ", Grouped(kMaxTextSize * 8), " characters); ",
                        Grouped(kMostSourceBytes), " bytes are read at most")};
}

// The state of one read.
struct Reading {
  LineCount count;
  SourceLimits limits;
  bool countLines = true;   // lines are counted and binary data looked for
  bool keeping = true;      // the bytes are kept, not only counted
  bool lineBegins = true;   // the next byte begins a line
  bool keepWhatFits = false;  // viewing: past the limit, keep what came before
};

// What the first block tells: a UTF-16 mark (no byte line ends to count),
// and lone CR line ends when it has a CR but no LF.
void SniffFirstBlock(std::span<const uint8_t> block, Reading& r) {
  if (HasUtf16Mark(block)) r.countLines = false;
  if (std::memchr(block.data(), '\n', block.size()) == nullptr &&
      std::memchr(block.data(), '\r', block.size()) != nullptr) {
    r.count.end = '\r';
  }
}

// Keeps what the block adds to the first kFirstBlock bytes.
void KeepHead(std::span<const uint8_t> block, SourceBytes& out) {
  if (out.head.size() >= kFirstBlock) return;
  const size_t take = std::min(block.size(), kFirstBlock - out.head.size());
  out.head.insert(out.head.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
}

// Looks for binary data once the first block is whole (or the source ends
// before); true when there is some, with the bytes dropped: nothing more is
// needed to refuse the source.
bool FoundBinary(const Reading& r, bool ended, SourceBytes& out) {
  if (!r.countLines || out.binaryAt != 0 || (out.head.size() != kFirstBlock && !ended)) return false;
  out.binaryAt = FindBinaryData(out.head);
  if (out.binaryAt == 0) return false;
  out.whole = false;
  std::vector<uint8_t>().swap(out.bytes);
  return true;
}

// Keeps the block and counts the lines it completes; once the text lines or
// the kept bytes pass their limit, drops the bytes and from then on only
// counts line ends.
// Viewing, the bytes kept up to the last line end stay, and the lines after
// them are counted as cut.
void KeepOrCount(std::span<const uint8_t> block, Reading& r, SourceBytes& out) {
  if (!r.keeping) {
    const uint64_t before = r.count.lines;
    if (r.countLines) CountDroppedLines(block, r.lineBegins, r.count);
    out.linesCut += r.count.lines - before;
    return;
  }
  out.bytes.insert(out.bytes.end(), block.begin(), block.end());
  if (r.countLines) CountKeptLines(out.bytes, r.count);
  if (r.count.textLines > r.limits.textLines || out.bytes.size() > r.limits.bytes) {
    r.keeping = false;
    if (r.keepWhatFits) {
      out.bytes.resize(r.count.lineStart);  // the line begun there is counted as cut
    } else {
      std::vector<uint8_t>().swap(out.bytes);
    }
  }
}

// Why a source whose bytes were dropped cannot be bound.
Diagnostic OverLimit(Reading& r, const SourceBytes& out) {
  if (out.whole && !r.lineBegins) ++r.count.textLines;  // the last line, which no line end ends
  return r.count.textLines > r.limits.textLines ? LinesOverLimit(r.count, out.whole)
                                               : BytesOverLimit(out.size, out.whole, r.limits);
}

}  // namespace

bool ReadSourceBytes(std::FILE* stream, bool countLines, SourceBytes& out, bool keepWhatFits,
                     const SourceLimits& limits) {
  out = SourceBytes{};
  Reading r;
  r.countLines = countLines;
  r.keepWhatFits = keepWhatFits;
  r.limits = limits;
  r.count.limit = limits.textLines;
  std::vector<uint8_t> block(kBlockSize);
  struct stat info{};
  const bool file = ::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
  if (file) {  // no doubling as the bytes grow
    out.bytes.reserve(std::min<size_t>(static_cast<size_t>(info.st_size), limits.bytes + kBlockSize));
  }
  const uint64_t mostRead = file ? kMostCountedBytes : limits.bytes;
  for (size_t n; (n = std::fread(block.data(), 1, block.size(), stream)) > 0;) {
    const std::span<const uint8_t> got(block.data(), n);
    if (out.size == 0) SniffFirstBlock(got, r);
    KeepHead(got, out);
    out.size += n;
    if (FoundBinary(r, std::feof(stream) != 0, out)) return !std::ferror(stream);
    KeepOrCount(got, r, out);
    r.lineBegins = got.back() == r.count.end;
    const uint64_t most = keepWhatFits && file ? limits.bytes + kMostViewCountedBytes : mostRead;
    if (!r.keeping && out.size >= most) {
      out.whole = false;
      break;
    }
  }
  if (std::ferror(stream)) return false;
  const bool unended = out.whole && !r.lineBegins && out.size > 0;  // a last line that no line end ends
  out.lines = r.count.lines + unended;
  if (keepWhatFits) {
    out.linesCut += !r.keeping && unended;
    return true;
  }
  if (!r.keeping) out.certain = OverLimit(r, out);
  return true;
}

namespace {

bool IsControl(uint8_t b) { return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F; }

// A backspace between two characters strikes one over the other, and ESC [
// begins a style sequence: the formatting of a manual page, not binary data.
bool IsFormatting(std::span<const uint8_t> bytes, size_t i) {
  const bool between = i > 0 && i + 1 < bytes.size() && !IsControl(bytes[i - 1]) && !IsControl(bytes[i + 1]);
  return (bytes[i] == '\b' && between) || (bytes[i] == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[');
}

}  // namespace

size_t FindBinaryData(std::span<const uint8_t> bytes) {
  const std::span<const uint8_t> first = bytes.first(std::min(bytes.size(), kFirstBlock));
  size_t controls = 0, firstControl = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    const uint8_t b = first[i];
    if (b == 0) return i + 1;
    if (IsControl(b) && !IsFormatting(first, i)) {
      if (controls++ == 0) firstControl = i + 1;
    }
  }
  return controls * 4 >= first.size() && controls > 0 ? firstControl : 0;
}

size_t CountLineEnds(std::string_view text) {
  size_t count = 0, at = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step into byte counters, summed every 255 steps before
  // one can overflow (a byte at a time took 3 instructions a byte).
  const __m128i lf = _mm_set1_epi8('\n');
  while (text.size() - at >= 16) {
    const size_t steps = std::min<size_t>((text.size() - at) / 16, 255);
    __m128i counters = _mm_setzero_si128();
    for (size_t step = 0; step < steps; ++step, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lf));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; at < text.size(); ++at) count += text[at] == '\n' ? 1 : 0;
  return count;
}

bool HasUtf16Mark(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

bool HasByteLineEnds(std::string_view encoding) {
  std::string name;
  for (const char c : encoding) {
    if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return name.find("UTF16") == std::string::npos && name.find("UTF32") == std::string::npos &&
         name.find("UCS") == std::string::npos;
}

namespace {

bool IsUtf8Name(std::string_view encoding) {
  std::string name;
  for (const char c : encoding) {
    if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return name == "UTF8";
}

// The offset of the first byte that is not valid UTF-8, or npos.
size_t FirstInvalidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<uint8_t>(text[pos]) < 0x80) {  // ASCII, most of most texts: eight bytes at a time
      uint64_t word = 0;
      while (pos + sizeof word <= text.size() && (std::memcpy(&word, text.data() + pos, sizeof word), true) &&
             (word & 0x8080808080808080u) == 0) {
        pos += sizeof word;
      }
      if (pos < text.size() && static_cast<uint8_t>(text[pos]) < 0x80) ++pos;
      continue;
    }
    const size_t at = pos;
    const char32_t ch = DecodeUtf8(text, pos);
    if (ch == kBadUtf8 || ch == kIncompleteUtf8) return at;
  }
  return std::string_view::npos;
}

// Converts with iconv; false with the offset of the byte that fails.
enum class Converted { ok, unknown, invalid };
Converted Convert(std::span<const uint8_t> bytes, const char* from, std::string& text, size_t& failedAt) {
  const iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Converted::unknown;
  text.clear();
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  size_t inLeft = bytes.size();
  char buffer[16384];
  Converted result = Converted::ok;
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = ::iconv(cd, &in, &inLeft, &out, &outLeft);
    text.append(buffer, static_cast<size_t>(out - buffer));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      failedAt = bytes.size() - inLeft;
      result = Converted::invalid;
      break;
    }
  }
  ::iconv_close(cd);
  return result;
}

// The line (from 1) and column (characters from 1) of a byte of UTF-8 text
// or of single-byte text.
void PlaceOf(std::string_view text, size_t offset, bool utf8, int& line, int& column) {
  line = 1, column = 1;
  for (size_t pos = 0; pos < offset && pos < text.size();) {
    if (text[pos] == '\n') {
      ++line, column = 1, ++pos;
      continue;
    }
    if (utf8) {
      DecodeUtf8(text, pos);
    } else {
      ++pos;
    }
    ++column;
  }
}

// CR LF and lone CR to LF; a leading U+FEFF left out.
std::string UnixLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string lines;
  lines.reserve(text.size());
  // What lies between two CRs as it is; a CR before an LF is left out.
  for (size_t from = 0; from < text.size();) {
    const size_t cr = text.find('\r', from);
    lines.append(text.substr(from, cr == std::string_view::npos ? cr : cr - from));
    if (cr == std::string_view::npos) break;
    if (cr + 1 >= text.size() || text[cr + 1] != '\n') lines += '\n';
    from = cr + 1;
  }
  return lines;
}

}  // namespace

bool IsDecodedAlready(std::span<const uint8_t> bytes, std::string_view encoding) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (raw.substr(0, 3) == "\xEF\xBB\xBF" || raw.find('\r') != std::string_view::npos) return false;
  if (!encoding.empty()) return IsUtf8Name(encoding);
  return !HasUtf16Mark(bytes) && FirstInvalidUtf8(raw) == std::string_view::npos;
}

bool DecodeSource(std::span<const uint8_t> bytes, std::string_view encoding, DecodedText& out) {
  out = DecodedText{};
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string named(encoding);
  if (named.empty() && HasUtf16Mark(bytes)) {
    named = "UTF-16";
    out.diagnostics.push_back(Diagnostic{false, 0, 0, "read as UTF-16, as its byte-order mark says"});
  }
  if (named.empty() || IsUtf8Name(named)) {
    const size_t invalid = named.empty() ? FirstInvalidUtf8(raw) : std::string_view::npos;
    if (invalid == std::string_view::npos) {
      out.text = UnixLines(raw);
      out.readAs = named.empty() ? "UTF-8" : named;
      return true;
    }
    int line = 0, column = 0;
    PlaceOf(raw, invalid, false, line, column);
    size_t failedAt = 0;
    std::string text;
    const char* readAs = "Windows-1252";
    out.readAs = "CP1252";
    if (Convert(bytes, "CP1252", text, failedAt) != Converted::ok) {
      readAs = "Latin-1";
      out.readAs = "ISO-8859-1";
      Convert(bytes, "ISO-8859-1", text, failedAt);
    }
    out.text = UnixLines(text);
    out.diagnostics.push_back(Diagnostic{
        false, line, column,
        Cat("the text is not valid UTF-8 (the first fault is here); it is read as ", readAs,
            " (--encoding names another)")});
    return true;
  }
  size_t failedAt = 0;
  std::string text;
  switch (Convert(bytes, named.c_str(), text, failedAt)) {
    case Converted::unknown:
      out.diagnostics.push_back(
          Diagnostic{true, 0, 0, Cat("unknown encoding '", named, "' (iconv --list names the known ones)")});
      return false;
    case Converted::invalid: {
      int line = 0, column = 0;
      if (HasByteLineEnds(named)) PlaceOf(raw, failedAt, false, line, column);
      out.diagnostics.push_back(Diagnostic{
          true, line, column, Cat("not valid ", named, " at byte ", Grouped(failedAt + 1))});
      return false;
    }
    case Converted::ok:
      break;
  }
  out.text = UnixLines(text);
  out.readAs = named;
  return true;
}

}  // namespace quire
