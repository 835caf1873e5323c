// Source text to manuscript: directives to header fields, text lines (wrapped
// when asked) to plain lines (code page 437 with stand-ins for what it lacks,
// style codes, tabs expanded), the lines encoded for the text block, and
// every limit of the layout checked with the place of the fault and how far
// over it is. A limit of the whole manuscript is reported before the faults
// of single lines, which come in the order of the source.
#include "bind.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "compress.h"
#include "manuscript/line_decoder.h"
#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"
#include "message/message.h"
#include "markup.h"
#include "screen/charset.h"
#include "screen/window.h"
#include "viewer/bars.h"
#include "wrap.h"

namespace quire {

namespace {

constexpr size_t kMostErrors = 50;  // further errors are counted, not listed

// A text line as the reader will hold it, with where each byte came from,
// while its checks are made.
struct BoundLine {
  std::string bytes;         // characters and style codes
  std::vector<int> columns;  // source column of each byte
  int sourceLine = 0;
};

// A step of kFarStep is followed by the column itself in four bytes.
constexpr uint8_t kFarStep = 255;

// The lines kept for the text, one after another, each ended by LF, with
// the source line of each. The Unicode kind's lines go on to the writer
// once they fill a piece (they are the text as it is stored), so only those
// of the last piece are here. A classic line also keeps the source column
// of each byte, which a limit of the text block that only its encoding
// shows must name; as steps of one byte each from the column before (the
// first from 0).
struct KeptLines {
  std::string bytes;
  std::vector<uint32_t> ends;  // classic: the offset of each line's LF
  std::vector<int> sourceLines;
  size_t written = 0;  // Unicode: the bytes given to the writer
  std::string steps;                // classic: every line's columns
  std::vector<uint32_t> stepEnds;   // classic: where each line's steps end
  // Lines from this one on are past a limit of the whole text and keep
  // only their place (once one is, all after it are).
  size_t firstDropped = SIZE_MAX;

  size_t size() const { return sourceLines.size(); }
  std::string_view Line(size_t l) const {
    const size_t start = l == 0 ? 0 : ends[l - 1] + 1;
    return std::string_view(bytes).substr(start, ends[l] - start);
  }
};

void AddLine(KeptLines& k, const BoundLine& line, bool classic) {
  k.bytes += line.bytes;
  k.bytes += '\n';
  k.sourceLines.push_back(line.sourceLine);
  if (!classic) return;
  k.ends.push_back(static_cast<uint32_t>(k.bytes.size() - 1));
  int before = 0;
  for (const int column : line.columns) {
    const int step = column - before;
    if (step >= 0 && step < kFarStep) {
      k.steps += static_cast<char>(step);
    } else {
      k.steps += static_cast<char>(kFarStep);
      for (int i = 0; i < 4; ++i) k.steps += static_cast<char>(static_cast<uint32_t>(column) >> (8 * i));
    }
    before = column;
  }
  k.stepEnds.push_back(static_cast<uint32_t>(k.steps.size()));
}

// The source columns of a classic line's bytes.
std::vector<int> ColumnsOf(const KeptLines& k, size_t l) {
  std::vector<int> columns;
  const auto* steps = reinterpret_cast<const uint8_t*>(k.steps.data());
  int column = 0;
  for (size_t at = l == 0 ? 0 : k.stepEnds[l - 1]; at < k.stepEnds[l];) {
    if (steps[at] != kFarStep) {
      column += steps[at++];
    } else {
      uint32_t far = 0;
      for (int i = 0; i < 4; ++i) far |= static_cast<uint32_t>(steps[at + 1 + i]) << (8 * i);
      column = static_cast<int>(far);
      at += 5;
    }
    columns.push_back(column);
  }
  return columns;
}

// Keeps only the first n lines.
void KeepFirst(KeptLines& k, size_t n) {
  if (n >= k.size()) return;
  k.bytes.resize(std::min<size_t>(k.bytes.size(), n == 0 ? 0 : k.ends[n - 1] + 1));  // none once encoded
  k.ends.resize(n);
  k.sourceLines.resize(n);
  if (!k.stepEnds.empty()) {
    k.steps.resize(n == 0 ? 0 : k.stepEnds[n - 1]);
    k.stepEnds.resize(n);
  }
}

// A run of characters that the PC set lacks, reported as one.
struct Missing {
  int line = 0, column = 0, count = 0;
  char32_t first = 0;
  std::string chars;  // UTF-8
};

// A directive that may be given more than once, with the lines that gave it.
struct Counted {
  std::vector<std::string> values;
  std::vector<int> lines;
};

// A character counted for a summary warning, with where it first stood.
struct Tally {
  size_t count = 0;
  int line = 0, column = 0;
};

struct Binder {
  std::string_view defaultTitle;
  Manuscript& out;
  std::vector<Diagnostic>& diagnostics;
  const BindOptions& options;
  bool unicode = false;  // the text as it is, in UTF-8, for the Unicode kind
  std::string title{};   // Unicode: the title from @title
  size_t outsidePc = 0;  // Unicode: characters the PC set lacks
  size_t longLines = 0;  // Unicode: lines over 255 characters, or broken
  std::vector<Diagnostic> wholeLimits{};  // reported first
  std::map<char32_t, Tally> standIns{}, lookAlikes{};
  Tally tildes{};
  // The least the text block can take, line by line; once it or the count
  // of lines passes its limit, lines keep only their place, so that memory
  // stays bounded whatever the source.
  size_t leastText = 0;
  KeptLines lines{};
  std::unique_ptr<UnicodeWriter> writer{};  // Unicode: the image, written as the lines come
  Counted sections{}, menuHeaders{}, infoLines{};
  std::vector<uint16_t> sectionStarts{};
  std::vector<LineNumber> unicodeStarts{};
  int pendingSection = 0;  // source line of a section that has no line yet
  bool titleSet = false;
  std::vector<std::string> singleSet{};  // single-valued directives given so far
  int lineNumber = 0;                    // source line being read
  size_t errors = 0, unlisted = 0;
  int formFeeds = 0, firstFormFeedLine = 0;
  Missing missing{};
  std::vector<std::string> changes{};  // viewing: how the text shown differs from its source
};

void ReportAt(Binder& b, bool error, int line, int column, std::string message) {
  if (error && ++b.errors > kMostErrors) {
    ++b.unlisted;
    return;
  }
  b.diagnostics.push_back(Diagnostic{error, line, column, std::move(message)});
}

void Report(Binder& b, bool error, int column, std::string message) {
  ReportAt(b, error, b.lineNumber, column, std::move(message));
}

// An error about a limit of the whole manuscript; these come first.
void ReportWholeLimit(Binder& b, int line, int column, std::string message) {
  ++b.errors;
  b.wholeLimits.push_back(Diagnostic{true, line, column, std::move(message)});
}

void Count(Binder& b, Tally& tally, int column) {
  if (tally.count++ == 0) tally = Tally{1, b.lineNumber, column};
}

std::string Hex(char32_t ch) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = ch > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) s += kDigits[(ch >> shift) & 0xF];
  return s;
}

// Why a character cannot be text, or "" when it can; code is its PC code.
std::string Refusal(char32_t ch, int code) {
  if (ch == kBadUtf8) return "invalid UTF-8";
  if (code < 0) return "not in the PC character set";
  if (code == kHiddenChar) {
    return "'~' is hidden by the manuscript format and cannot be shown (--tilde=C puts C for it)";
  }
  if (code == kTabCode || code == kCR || IsStyleCode(static_cast<uint8_t>(code))) {
    std::string shown;
    AppendUtf8(shown, ch);
    return Cat("character U+", Hex(ch), " '", shown, "' stands for a code the manuscript format reserves");
  }
  return "";
}

// Reports the run of characters the PC set lacks that ends here.
void FlushMissing(Binder& b) {
  Missing& m = b.missing;
  if (m.count == 0) return;
  const bool control = m.first < 0x20 || (m.first >= 0x7F && m.first < 0xA0);  // shown as its code alone
  const std::string message =
      m.count == 1 && control ? Cat("character U+", Hex(m.first), " is not in the PC character set")
      : m.count == 1          ? Cat("character U+", Hex(m.first), " '", m.chars, "' is not in the PC character set")
                   : Cat(m.count, " characters '", m.chars, "' are not in the PC character set");
  ReportAt(b, true, m.line, m.column, message);
  m = Missing{};
}

// Notes a character the PC set lacks; neighbours make one message.
void NoteMissing(Binder& b, char32_t ch, int column) {
  Missing& m = b.missing;
  if (m.count > 0 && (m.line != b.lineNumber || m.column + m.count != column)) FlushMissing(b);
  if (m.count == 0) m = Missing{b.lineNumber, column, 0, ch, ""};
  ++m.count;
  AppendUtf8(m.chars, ch);
}

// The PC codes of a text that holds only characters of the set.
std::string Codes(std::string_view utf8) {
  std::string codes;
  for (size_t pos = 0; pos < utf8.size();) codes += static_cast<char>(UnicodeToCp437(DecodeUtf8(utf8, pos)));
  return codes;
}

// The codes that stand for ch, when it has a stand-in and may take it.
bool StandInCodes(Binder& b, char32_t ch, int column, std::string& codes) {
  if (ch == '~' && b.options.tilde != 0) {
    if (!CanStandForTilde(b.options.tilde)) return false;  // no character to show: refused as '~'
    Count(b, b.tildes, column);
    codes = static_cast<char>(UnicodeToCp437(b.options.tilde));
    return true;
  }
  if (b.options.strict) return false;
  const std::optional<std::string_view> standIn = StandInFor(ch);
  if (!standIn) return false;
  Count(b, b.standIns[ch], column);
  codes = Codes(*standIn);
  return true;
}

// Whether the PC set has ch (UnicodeToCp437 gives a code), from a sorted
// table of what it has: the Unicode kind asks it of every character.
bool InPcSet(char32_t ch) {
  static const std::vector<char32_t> kHas = [] {
    std::vector<char32_t> has = {0x03B2, 0x03BC, 0x2126};  // the look-alikes that UnicodeToCp437 takes
    for (int code = 0; code < 256; ++code) has.push_back(Cp437ToUnicode(static_cast<uint8_t>(code)));
    std::erase_if(has, [](char32_t c) { return UnicodeToCp437(c) < 0; });
    std::sort(has.begin(), has.end());
    return has;
  }();
  return (ch >= 32 && ch < 127) || std::binary_search(kHas.begin(), kHas.end(), ch);
}

// Decodes one character of UTF-8 text at pos into the PC codes that show it
// (none, one or a stand-in's several); false after reporting why it cannot
// be text.
bool NextUnicode(Binder& b, char32_t ch, int column, std::string& codes) {
  if (b.options.viewing && (ch == kBadUtf8 || IsUnsafeChar(ch))) {
    // Shown as the reader shows such bytes of a manuscript: a control
    // character as ^X, any other as U+FFFD; none is stored as it is.
    if (ch < 0x20 || ch == 0x7F) {
      codes += '^';
      codes += static_cast<char>(ch == 0x7F ? '?' : ch + '@');
    } else {
      AppendUtf8(codes, kReplacementChar);
    }
    return true;
  }
  if (ch == kBadUtf8) {
    FlushMissing(b);
    Report(b, true, column, "invalid UTF-8");
    return false;
  }
  if (IsUnsafeChar(ch)) {
    FlushMissing(b);
    Report(b, true, column, Cat("control character U+", Hex(ch), " cannot be text"));
    return false;
  }
  if (ch == '~') {
    Count(b, b.tildes, column);
  } else if (!InPcSet(ch)) {
    ++b.outsidePc;
  }
  AppendUtf8(codes, ch);
  return true;
}

bool NextCodes(Binder& b, std::string_view text, size_t& pos, int column, std::string& codes) {
  codes.clear();
  const char32_t ch = DecodeWholeUtf8(text, pos);
  if (b.unicode) return NextUnicode(b, ch, column, codes);
  if (ch != kBadUtf8 && StandInCodes(b, ch, column, codes)) return true;
  const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
  const std::string why = Refusal(ch, code);
  if (why.empty()) {
    if (ch == 0x03B2 || ch == 0x03BC) Count(b, b.lookAlikes[ch], column);
    codes += static_cast<char>(code);
    return true;
  }
  if (b.options.viewing) {  // shown, not refused: '?' for what the set cannot show
    Count(b, b.standIns[ch], column);
    codes += '?';  // codes is empty here
    return true;
  }
  if (ch != kBadUtf8 && code < 0) {
    NoteMissing(b, ch, column);
  } else {
    FlushMissing(b);
    Report(b, true, column, why);
  }
  return false;
}

// A directive's text value in code page 437, or false after reporting.
bool ToCp437(Binder& b, std::string_view text, int column, std::string& out) {
  size_t pos = 0;
  bool ok = true;
  std::string codes;
  for (int at = column; pos < text.size(); ++at) {
    if (NextCodes(b, text, pos, at, codes)) {
      out += codes;
    } else {
      ok = false;
    }
  }
  return ok;
}

bool ReadNumber(Binder& b, std::string_view value, int column, int low, int high, int& number) {
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || number < low || number > high) {
    Report(b, true, column, Cat("expected a number from ", low, " to ", high, ", not '", value, "'"));
    return false;
  }
  return true;
}

// A text value checked against its field's capacity.
bool ReadText(Binder& b, std::string_view value, int column, size_t capacity, std::string_view what,
              std::string& text) {
  if (!ToCp437(b, value, column, text)) return false;
  if (b.unicode) {
    std::string problem;
    if (CheckLabel(text, static_cast<int>(capacity), problem)) return true;
    Report(b, true, column, Cat(what, " ", problem));
    return false;
  }
  if (text.size() > capacity) {
    Report(b, true, column + static_cast<int>(capacity),
           Cat(what, " is ", text.size(), " characters long, ", text.size() - capacity,
               " over the limit of ", capacity));
    return false;
  }
  return true;
}

void ReadCounted(Binder& b, std::string_view value, int column, size_t capacity, std::string_view what,
                 Counted& into) {
  std::string text;
  if (ReadText(b, value, column, capacity, what, text)) {
    into.values.push_back(std::move(text));
    into.lines.push_back(b.lineNumber);
  }
}

// The error for the first directive past a count's limit.
void CheckCount(Binder& b, const Counted& c, size_t most, std::string_view what) {
  if (c.values.size() <= most) return;
  ReportWholeLimit(b, c.lines[most], 1,
           Cat("the text has ", Grouped(c.values.size()), " ", what, ", ", Grouped(c.values.size() - most),
               " over the limit of ", most));
}

constexpr std::string_view kDirectives[] = {"title", "margin", "scheme", "menu-colours",
                                            "menu-header", "info", "output", "section", "history"};
static_assert(std::all_of(std::begin(kDirectives), std::end(kDirectives),
                          [](std::string_view name) { return 1 + name.size() + 1 <= kDirectiveHeadBytes; }));
constexpr std::string_view kOutputs[] = {"none", "print", "file", "both"};

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// A line like "@tilte x" is text, but most likely a mistyped directive.
void WarnIfMistyped(Binder& b, std::string_view name) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '-';
      })) {
    return;
  }
  for (const std::string_view known : kDirectives) {
    if (EditDistance(name, known) <= 2) {
      Report(b, false, 1, Cat("'@", name, "' is no directive and is taken as text (did you mean '@",
                              known, "'? '@@' begins a text line with '@')"));
      return;
    }
  }
}

// Notes a directive that sets one field; a second one wins, with a warning.
void NoteSingle(Binder& b, std::string_view name) {
  if (std::find(b.singleSet.begin(), b.singleSet.end(), name) != b.singleSet.end()) {
    Report(b, false, 1, Cat("'@", name, "' is given again; the last one counts"));
  } else {
    b.singleSet.emplace_back(name);
  }
}

void SectionDirective(Binder& b, std::string_view value, int column) {
  const size_t before = b.sections.values.size();
  ReadCounted(b, value, column, kNameCapacity, "a section name", b.sections);
  if (b.sections.values.size() == before) return;
  if (b.pendingSection != 0) {
    Report(b, true, 1, "a section must hold at least one line before the next begins");
  }
  b.pendingSection = b.lineNumber;
}

// Handles a directive line; false when the line is no directive.
bool Directive(Binder& b, std::string_view line) {
  if (line.size() < 2 || line[0] != '@' || line[1] == '@') return false;
  const size_t space = line.find(' ');
  const std::string_view name = line.substr(1, space == std::string_view::npos ? line.npos : space - 1);
  const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
  const int column = static_cast<int>(line.size() - value.size()) + 1;  // the name is ASCII
  ManuscriptHeader& h = b.out.header;
  int number = 0;
  if (name == "title") {
    NoteSingle(b, name);
    std::string text;
    if (ReadText(b, value, column, kTitleCapacity, "the title", text)) {
      h.title.Set(text);
      b.title = text;
    }
    b.titleSet = true;
  } else if (name == "margin") {
    NoteSingle(b, name);
    if (ReadNumber(b, value, column, 0, kMaxMargin, number)) h.leftMargin = static_cast<uint8_t>(number);
  } else if (name == "scheme") {
    NoteSingle(b, name);
    if (ReadNumber(b, value, column, 0, 18, number)) h.schemeNumber = static_cast<uint8_t>(number);
  } else if (name == "menu-colours") {
    NoteSingle(b, name);
    if (ReadNumber(b, value, column, 1, 3, number)) h.menuColours = static_cast<uint8_t>(number);
  } else if (name == "menu-header") {
    ReadCounted(b, value, column, kNameCapacity, "a menu header line", b.menuHeaders);
  } else if (name == "info") {
    ReadCounted(b, value, column, kInfoCapacity, "an info line", b.infoLines);
  } else if (name == "output") {
    NoteSingle(b, name);
    const auto known = std::find(std::begin(kOutputs), std::end(kOutputs), value);
    if (known == std::end(kOutputs)) {
      Report(b, true, column, Cat("expected none, print, file or both, not '", value, "'"));
    } else {
      h.outputOptions = static_cast<uint8_t>(known - std::begin(kOutputs));
    }
  } else if (name == "history") {
    NoteSingle(b, name);
    if (value == "off" || value == "on") {
      h.historyOff = value == "off";
    } else {
      Report(b, true, column, Cat("expected off or on, not '", value, "'"));
    }
  } else if (name == "section") {
    SectionDirective(b, value, column);
  } else {
    WarnIfMistyped(b, name);
    return false;
  }
  return true;
}

void Append(BoundLine& plain, uint8_t byte, int column) {
  plain.bytes += static_cast<char>(byte);
  plain.columns.push_back(column);
}

// Warns about a style left on at the end of its line (the reader ends it there).
void WarnOpenStyles(Binder& b, const BoundLine& plain) {
  for (const Mark& mark : kMarks) {
    if (!IsStyleOn(mark.code)) continue;
    const size_t on = plain.bytes.rfind(static_cast<char>(mark.code));
    if (on == std::string::npos) continue;
    const char off = static_cast<char>(StyleOff(mark.code));
    if (plain.bytes.find(off, on) == std::string::npos) {
      Report(b, false, plain.columns[on], Cat(mark.token, " is not switched off; it ends with the line"));
    }
  }
}


// Converts one text line (any "@@" undone) to plain bytes: marks to style
// codes, tabs to the next multiple of eight columns. The line begins at
// source column `column`, after `reopened` bytes of marks that wrapping put.
BoundLine ConvertLine(Binder& b, std::string_view line, int column, size_t reopened) {
  BoundLine plain;
  plain.sourceLine = b.lineNumber;
  plain.bytes.reserve(line.size());
  plain.columns.reserve(line.size());
  int width = 0;  // columns shown so far
  size_t pos = 0;
  std::string codes;
  // Printable ASCII that is no mark and no '~' stands as it is, a column
  // each, in either kind (the PC set has it at its own codes): most of
  // most texts, taken a run at a time.
  const auto plainAscii = [](char c) {
    return c >= 0x20 && c < 0x7F && c != '~' && c != '{' && c != '\\';
  };
  while (pos < line.size()) {
    if (plainAscii(line[pos])) {
      size_t end = pos + 1;
      while (end < line.size() && plainAscii(line[end])) ++end;
      plain.bytes.append(line.substr(pos, end - pos));
      width += static_cast<int>(end - pos);
      for (; pos < end; ++pos) plain.columns.push_back(column++);
      continue;
    }
    const auto c = static_cast<uint8_t>(line[pos]);
    if (c == '\\' && MarkAt(line, pos + 1)) {
      ++pos, ++column;  // the mark that follows is text
    } else if (const Mark* mark = c == '{' ? MarkAt(line, pos) : nullptr) {
      Append(plain, mark->code, column);
      width += !IsStyleCode(mark->code);
      if (pos >= reopened) column += static_cast<int>(mark->token.size());
      pos += mark->token.size();
      continue;
    }
    if (line[pos] == '\t') {
      for (const int stop = (width / 8 + 1) * 8; width < stop; ++width) Append(plain, ' ', column);
    } else if (line[pos] == '\f') {
      if (b.formFeeds++ == 0) b.firstFormFeedLine = b.lineNumber;
    } else {
      if (NextCodes(b, line, pos, column, codes)) {
        for (const char code : codes) Append(plain, static_cast<uint8_t>(code), column);
        width += b.unicode ? TextWidth(codes) : static_cast<int>(codes.size());
      }
      ++column;
      continue;
    }
    ++pos, ++column;
  }
  return plain;
}

// Reports a line longer than a plain line can be, at its first byte too many.
void CheckLineCapacity(Binder& b, const BoundLine& plain) {
  if (plain.bytes.size() <= kPlainLineCapacity) return;
  if (b.unicode) {  // a reason for the Unicode kind when its characters pass the classic line
    size_t chars = 0;
    for (const char c : plain.bytes) chars += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    b.longLines += chars > kPlainLineCapacity;
    return;
  }
  Report(b, true, plain.columns[kPlainLineCapacity],
         Cat("the line holds ", plain.bytes.size(), " characters and style marks, ",
             plain.bytes.size() - kPlainLineCapacity, " over the limit of ", kPlainLineCapacity,
             b.options.suggestWrap && b.options.wrapWidth == 0 ? "; use --wrap to break long lines at spaces" : ""));
}

// Gives the Unicode lines kept to the writer; once the text cannot be
// bound, only drops them.
void WriteKept(Binder& b) {
  if (b.errors == 0 && b.lines.firstDropped == SIZE_MAX) AddUnicodeText(*b.writer, b.lines.bytes);
  b.lines.written += b.lines.bytes.size();
  b.lines.bytes.clear();
}

// Adds the line to the text, opening the section that waits for its first
// line. Once the text is certain to pass a limit, the line keeps only its
// place, so that memory stays bounded.
void KeepLine(Binder& b, BoundLine plain) {
  b.leastText += b.unicode ? plain.bytes.size() + 1 : SmallestPossibleLine(plain.bytes);
  if (b.unicode ? b.leastText > kMaxUnicodeTextSize || b.lines.size() >= kMaxUnicodeLines
                : b.leastText > kMaxTextSize || b.lines.size() >= static_cast<size_t>(kMaxLines)) {
    plain.bytes.clear();
    plain.columns.clear();
    b.lines.firstDropped = std::min(b.lines.firstDropped, b.lines.size());
  }
  if (b.pendingSection != 0) {
    b.sectionStarts.push_back(static_cast<uint16_t>(std::min<size_t>(b.lines.size() + 1, 0xFFFF)));
    b.unicodeStarts.push_back(static_cast<LineNumber>(b.lines.size() + 1));
    b.pendingSection = 0;
  }
  AddLine(b.lines, plain, !b.unicode);
  if (b.unicode && b.lines.bytes.size() >= kPieceTextTarget) WriteKept(b);
}

// Viewing: a line longer than a stored line holds goes on in the next
// lines, each as long as the format allows; a style on across a break is
// switched on again after it.
void KeepLongLine(Binder& b, BoundLine&& plain) {
  std::string reopen;  // the style switches on at the break
  for (size_t from = 0; from < plain.bytes.size();) {
    BoundLine piece;
    piece.sourceLine = plain.sourceLine;
    for (const char code : reopen) Append(piece, static_cast<uint8_t>(code), plain.columns[from]);
    for (; from < plain.bytes.size() && piece.bytes.size() < kPlainLineCapacity; ++from) {
      Append(piece, static_cast<uint8_t>(plain.bytes[from]), plain.columns[from]);
    }
    reopen.clear();
    for (const Mark& mark : kMarks) {
      if (!IsStyleOn(mark.code)) continue;
      const size_t on = piece.bytes.rfind(static_cast<char>(mark.code));
      if (on != std::string::npos && piece.bytes.find(static_cast<char>(StyleOff(mark.code)), on) == std::string::npos) {
        reopen += static_cast<char>(mark.code);
      }
    }
    KeepLine(b, std::move(piece));
  }
}

// The style switches that turn on the styles in force after bytes.
std::string StylesInForce(std::string_view bytes) {
  bool bold = false, italic = false, underline = false;
  for (const char c : bytes) {
    switch (static_cast<uint8_t>(c)) {
      case kBoldOn: bold = true; break;
      case kBoldOff: bold = false; break;
      case kItalicOn: italic = true; break;
      case kItalicOff: italic = false; break;
      case kUnderlineOn: underline = true; break;
      case kUnderlineOff: underline = false; break;
      default: break;
    }
  }
  std::string on;
  if (bold) on += static_cast<char>(kBoldOn);
  if (italic) on += static_cast<char>(kItalicOn);
  if (underline) on += static_cast<char>(kUnderlineOn);
  return on;
}

// Where a Unicode line longer than a line can be is cut: before the first
// character (not a combining one) that would pass the columns or bytes
// that leave room for the mark; 0 when the line fits as it is.
size_t LongLineCut(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  constexpr size_t kRoom = kMaxUnicodeLineBytes - 16;  // the mark and the styles switched on again
  int width = 0;
  size_t base = 0, cut = 0;
  for (size_t at = 0, used = 0; at < bytes.size(); at += used) {
    const int w = CharWidth(NextScalar(data + at, bytes.size() - at, used));
    if (w > 0) base = at;
    width += w;
    if (cut == 0 && (width > kMaxUnicodeColumns - 1 || at + used > kRoom)) cut = base > 0 ? base : at;
    if (width > kMaxUnicodeColumns || at + used > kRoom) return cut;
  }
  return 0;
}

// A Unicode line wider than a line can be, broken into lines that each end
// with the break mark, the styles in force switched on again after it.
void KeepUnicodeLongLine(Binder& b, BoundLine plain) {
  // No character is wider than its bytes: a line of no more bytes than a
  // line's columns fits as it is.
  if (plain.bytes.size() <= static_cast<size_t>(kMaxUnicodeColumns)) {
    KeepLine(b, std::move(plain));
    return;
  }
  int parts = 0;
  const int sourceColumn = plain.columns.empty() ? 1 : plain.columns.front();
  const int columns = TextWidth(plain.bytes);
  for (size_t cut; (cut = LongLineCut(plain.bytes)) != 0; ++parts) {
    BoundLine part;
    part.sourceLine = plain.sourceLine;
    part.bytes = plain.bytes.substr(0, cut);
    part.columns.assign(plain.columns.begin(), plain.columns.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::string on = StylesInForce(part.bytes);
    AppendUtf8(part.bytes, kLineBreakMark);
    part.columns.resize(part.bytes.size(), part.columns.empty() ? 1 : part.columns.back());
    plain.bytes = on + plain.bytes.substr(cut);
    plain.columns.erase(plain.columns.begin(), plain.columns.begin() + static_cast<std::ptrdiff_t>(cut));
    plain.columns.insert(plain.columns.begin(), on.size(), plain.columns.empty() ? 1 : plain.columns.front());
    KeepLine(b, std::move(part));
  }
  KeepLine(b, std::move(plain));
  if (parts > 0) {
    Report(b, false, sourceColumn,
           Cat("the line is ", Grouped(static_cast<size_t>(columns)), " columns wide; broken into ", parts + 1,
               " lines of at most ", Grouped(kMaxUnicodeColumns), " columns, each but the last ended by '\u21A9'"));
  }
}

// One text line from its source to the text.
void TextLine(Binder& b, std::string_view line, int column, size_t reopened = 0) {
  BoundLine plain = ConvertLine(b, line, column, reopened);
  if (plain.bytes.size() > kPlainLineCapacity && b.options.viewing && !b.unicode) {
    KeepLongLine(b, std::move(plain));
    return;
  }
  CheckLineCapacity(b, plain);
  WarnOpenStyles(b, plain);
  if (b.unicode) {
    KeepUnicodeLongLine(b, std::move(plain));
  } else {
    KeepLine(b, std::move(plain));
  }
}

// A file name in code page 437, '?' for what the set lacks.
std::string NameInCodePage(std::string_view name) {
  std::string shown;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t ch = DecodeUtf8(name, pos);
    if (ch == kIncompleteUtf8) break;
    const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
    shown += code > 32 && Refusal(ch, code).empty() ? static_cast<char>(code) : code == 32 ? ' ' : '?';
  }
  return shown;
}

// The file name as a title.
std::string DefaultTitle(Binder& b, std::string_view name) {
  std::string title = NameInCodePage(name);
  if (title.size() > static_cast<size_t>(kTitleCapacity)) {
    ReportAt(b, false, 0, 0, Cat("the title from the file name is cut to ", kTitleCapacity,
                                 " characters; @title sets another"));
    title.resize(kTitleCapacity);
  }
  return title;
}

// The file name as a Unicode title: '?' for a character that cannot be
// text, cut to the title's columns.
std::string DefaultUnicodeTitle(Binder& b, std::string_view name) {
  std::string title;
  int width = 0;
  bool cut = false;
  for (size_t pos = 0; pos < name.size();) {
    char32_t ch = DecodeWholeUtf8(name, pos);
    if (ch == kBadUtf8 || IsUnsafeChar(ch)) ch = '?';
    const int w = CharWidth(ch);
    if (width + w > kTitleCapacity || title.size() + 4 > kMaxLabelBytes) {
      cut = true;
      break;
    }
    width += w;
    AppendUtf8(title, ch);
  }
  if (cut) {
    ReportAt(b, false, 0, 0, Cat("the title from the file name is cut to ", kTitleCapacity,
                                 " columns; @title sets another"));
  }
  return title;
}

// The place of a stored byte (its line and source column) with a limit of the whole text.
void ReportStoredPlace(Binder& b, const EncodedText& e, size_t line, size_t byte, std::string message) {
  const std::vector<int> columns = ColumnsOf(b.lines, line);
  int column = 1;
  if (byte < e.origins[line].size() && !columns.empty()) {
    column = columns[std::min<size_t>(e.origins[line][byte], columns.size() - 1)];
  } else if (!columns.empty()) {
    column = columns.back() + 1;  // the CR
  }
  ReportWholeLimit(b, b.lines.sourceLines[line], column, std::move(message));
}

// The error for a text block past its limit, at the byte that passes it.
void ReportTextSize(Binder& b, const EncodedText& e, size_t total) {
  size_t at = 0;
  for (size_t l = 0; l < e.lines.size(); ++l) {
    const size_t size = e.lines[l].size() + 1;
    if (at + size > kMaxTextSize) {
      ReportStoredPlace(b, e, l, kMaxTextSize - at,
                        Cat("the text block takes ", Grouped(total), " bytes", e.compressed ? " compressed" : "",
                            ", ", Grouped(total - kMaxTextSize), " over the limit of ", Grouped(kMaxTextSize)));
      return;
    }
    at += size;
  }
}

// Lays the stored lines into the text block and the header's line index.
void LayOut(Manuscript& m, const EncodedText& e) {
  ManuscriptHeader& h = m.header;
  m.text.clear();
  m.text.reserve(e.textBytes);
  for (size_t i = 0; i < e.lines.size(); ++i) {
    h.LineIndex[i] = static_cast<uint16_t>(m.text.size());
    m.text.insert(m.text.end(), e.lines[i].begin(), e.lines[i].end());
    m.text.push_back(kCR);
  }
  m.linesInOrder = true;  // each just after the CR of the one before, as the loader would see
  h.lineCount = static_cast<uint16_t>(e.lines.size());
  h.compressed = e.compressed ? 1 : 0;
  for (int entry = 0; entry < kWordCount; ++entry) {
    m.words.entries[entry].Set(static_cast<size_t>(entry) < e.words.size() ? e.words[entry] : "I");
  }
}

// Warns when the section name, centred on the top line, would cover the
// end of the title.
void WarnCoveredTitle(Binder& b) {
  const ManuscriptHeader& h = b.out.header;
  if (h.sectionCount == 0) return;
  size_t widest = 0;
  for (int k = 0; k < h.sectionCount; ++k) {
    const std::string_view name = h.sectionNames[k].text();
    const size_t end = name.find_last_not_of(' ');
    widest = std::max(widest, end == std::string_view::npos ? 0 : end + 1);
  }
  const std::string_view title = h.title.text();
  const size_t shown = title.find_last_not_of(' ') + 1;  // 0 for a blank title
  const int from = SectionNameColumn(widest);
  if (static_cast<int>(shown) < from) return;
  ReportAt(b, false, 0, 0,
           Cat("the section names (", widest, " characters) cover the title from column ", from,
               " on the top line; a title of ", from - 1, " characters or shorter names show whole"));
}

// A Unicode label cut to the columns and bytes it may have.
}  // namespace

std::string CutLabel(std::string_view text, int columns) {
  std::string cut;
  int width = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t ch = DecodeWholeUtf8(text, pos);
    width += CharWidth(ch);
    if (width > columns || pos > kMaxLabelBytes) break;
    cut.append(text.substr(at, pos - at));
  }
  return cut;
}

std::vector<std::string> DefaultInfoLines(const DefaultInfo& info, bool unicode, std::optional<size_t> lineCount,
                                          size_t sectionCount) {
  auto counted = [](size_t n, std::string_view one) {
    return n == 0 ? Cat("no ", one, "s") : Cat(Grouped(n), " ", one, n == 1 ? "" : "s");
  };
  std::vector<std::string> lines = {
      unicode ? CutLabel("Source: " + info.source, kInfoCapacity) : "Source: " + NameInCodePage(info.source),
      (info.viewed ? "Viewed on " : "Bound on ") + info.date};
  if (lineCount) lines.push_back(Cat(counted(*lineCount, "line"), ", ", counted(sectionCount, "section")));
  lines.push_back((info.viewed ? "Viewed with quire " : "Bound with quire-bind ") + info.version);
  return lines;
}

namespace {

// The information lines: the source's own, none when its @info lines are
// all empty, else (when wanted) where the text came from and when.
std::vector<std::string> InfoLinesOf(const Binder& b, size_t lineCount, size_t sectionCount) {
  const std::vector<std::string>& given = b.infoLines.values;
  if (!std::all_of(given.begin(), given.end(), [](const std::string& line) { return line.empty(); })) {
    return given;
  }
  const DefaultInfo& info = b.options.defaultInfo;
  if (!given.empty() || !info.wanted) return {};
  return DefaultInfoLines(info, b.unicode, lineCount, sectionCount);
}

void FillInfo(Binder& b) {
  ManuscriptHeader& h = b.out.header;
  const std::vector<std::string> lines = InfoLinesOf(b, h.lineCount, h.sectionCount);
  h.infoLineCount = static_cast<uint8_t>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) h.infoLines[i].Set(lines[i]);  // cut to 58 characters
}

void FillHeader(Binder& b) {
  ManuscriptHeader& h = b.out.header;
  if (!b.titleSet) h.title.Set(DefaultTitle(b, b.defaultTitle));
  h.sectionCount = h.sectionStartCount = static_cast<uint8_t>(b.sections.values.size());
  for (size_t k = 0; k < b.sections.values.size(); ++k) {
    h.sectionNames[k].Set(b.sections.values[k]);
    h.sectionStarts[k] = b.sectionStarts[k];
  }
  h.menuHeaderCount = static_cast<uint8_t>(b.menuHeaders.values.size());
  for (size_t j = 0; j < b.menuHeaders.values.size(); ++j) h.menuHeaderLines[j].Set(b.menuHeaders.values[j]);
  FillInfo(b);
  WarnCoveredTitle(b);
}

// A character as a message shows it: itself, or its code when it shows
// nothing (a space, a zero-width character).
std::string Shown(char32_t ch) {
  const std::optional<std::string_view> standIn = StandInFor(ch);
  if (standIn && (standIn->empty() || *standIn == " ")) return Cat("U+", Hex(ch));
  std::string text;
  AppendUtf8(text, ch);
  return text;
}

// The summary of the stand-ins put: "12 characters replaced: ’ 8, – 4".
void WarnStandIns(Binder& b) {
  if (b.standIns.empty()) return;
  std::vector<std::pair<char32_t, size_t>> kinds;
  size_t total = 0;
  for (const auto& [ch, tally] : b.standIns) {
    kinds.emplace_back(ch, tally.count);
    total += tally.count;
  }
  std::stable_sort(kinds.begin(), kinds.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  constexpr size_t kMostKinds = 12;
  std::string list;
  for (size_t i = 0; i < kinds.size() && i < kMostKinds; ++i) {
    list += Cat(i == 0 ? "" : ", ", Shown(kinds[i].first), " ", Grouped(kinds[i].second));
  }
  if (kinds.size() > kMostKinds) list += Cat(" and ", kinds.size() - kMostKinds, " more kinds");
  if (b.options.viewing) {
    b.changes.push_back(Cat(Grouped(total), total == 1 ? " character" : " characters",
                            " the PC set lacks shown as stand-ins: ", list));
    return;
  }
  ReportAt(b, false, 0, 0,
           Cat(Grouped(total), total == 1 ? " character" : " characters",
               " the PC set lacks replaced by stand-ins: ", list, "; --strict refuses them"));
}

void WarnCharacters(Binder& b) {
  WarnStandIns(b);
  if (b.tildes.count > 0 && b.options.viewing && !b.unicode) {
    std::string shown;
    AppendUtf8(shown, b.options.tilde);
    b.changes.push_back(Cat("'~' shown as '", shown, "' (", Grouped(b.tildes.count),
                            b.tildes.count == 1 ? " time" : " times", "): the format hides '~'"));
  } else if (b.tildes.count > 0 && !b.unicode) {
    std::string shown;
    AppendUtf8(shown, b.options.tilde);
    ReportAt(b, false, b.tildes.line, b.tildes.column,
             Cat("'~' is hidden by the manuscript format: ", Grouped(b.tildes.count), " shown as '", shown,
                 "' (--tilde=C puts another character, --tilde=error refuses '~')"));
  }
  for (const auto& [ch, tally] : b.lookAlikes) {
    ReportAt(b, false, tally.line, tally.column,
             Cat("Greek '", ch == 0x03B2 ? "\u03B2" : "\u03BC", "' is bound as the PC set's '",
                 ch == 0x03B2 ? "\u00DF" : "\u00B5", "', which has the same glyph but is another letter (",
                 Grouped(tally.count), tally.count == 1 ? " time)" : " times)"));
  }
}

// Viewing: lines from `kept` on are left out, and the sections that would
// begin among them.
void LeaveOut(Binder& b, size_t kept, BindStats* stats) {
  if (kept >= b.lines.size()) return;
  if (stats) {
    stats->linesLeftOut += b.lines.size() - kept;
    stats->firstLeftOutLine = b.lines.sourceLines[kept];
  }
  KeepFirst(b.lines, kept);
  while (!b.sectionStarts.empty() && b.sectionStarts.back() > kept) {
    b.sectionStarts.pop_back();
    b.sections.values.pop_back();
    b.sections.lines.pop_back();
  }
}

// Viewing: the lines past the count of lines, or past the text that the
// smallest encoding could hold, are left out.
void LeaveOutDropped(Binder& b, BindStats* stats) {
  const size_t kept = std::min({b.lines.size(), static_cast<size_t>(kMaxLines), b.lines.firstDropped});
  LeaveOut(b, std::max<size_t>(kept, 1), stats);
  b.sections.values.resize(std::min(b.sections.values.size(), static_cast<size_t>(kMaxSections)));
  b.sections.lines.resize(b.sections.values.size());
  b.sectionStarts.resize(std::min(b.sectionStarts.size(), b.sections.values.size()));
  b.leastText = std::min(b.leastText, kMaxTextSize);
}

// Viewing: the encoded lines that pass the text block's limit are left out.
void LeaveOutPastTextBlock(Binder& b, EncodedText& e, BindStats* stats) {
  size_t at = 0, kept = 0;
  while (kept < e.lines.size() && at + e.lines[kept].size() + 1 <= kMaxTextSize) at += e.lines[kept++].size() + 1;
  if (kept == e.lines.size()) return;
  e.lines.resize(kept);
  e.origins.resize(kept);
  e.textBytes = at;
  LeaveOut(b, kept, stats);
}

// Why a text that fits the Unicode kind was not bound as the classic one.
std::string WhyUnicode(const Binder& b, size_t textBytes) {
  std::vector<std::string> reasons;
  if (b.outsidePc > 0) {
    reasons.push_back(Cat(Grouped(b.outsidePc), b.outsidePc == 1 ? " character" : " characters",
                          " outside the PC set"));
  }
  if (b.tildes.count > 0) reasons.push_back(Cat(Grouped(b.tildes.count), " '~'"));
  if (b.lines.size() > static_cast<size_t>(kMaxLines)) {
    reasons.push_back(Cat(Grouped(b.lines.size()), " lines, over ", Grouped(kMaxLines)));
  }
  if (b.longLines > 0) {
    reasons.push_back(Cat(Grouped(b.longLines), b.longLines == 1 ? " line" : " lines", " over ",
                          kPlainLineCapacity, " characters"));
  }
  if (reasons.empty() && textBytes > kMaxTextSize) reasons.push_back("too large for the classic text block");
  if (reasons.empty()) return "asked for with --kind unicode";
  std::string why;
  for (const std::string& reason : reasons) why += (why.empty() ? "" : ", ") + reason;
  return why;
}

// The Unicode front from the directives.
UnicodeFront UnicodeFrontOf(Binder& b) {
  const ManuscriptHeader& h = b.out.header;
  UnicodeFront f;
  f.leftMargin = h.leftMargin;
  f.schemeNumber = h.schemeNumber;
  f.menuColours = h.menuColours;
  f.outputOptions = h.outputOptions;
  f.history = h.historyOff ? 0 : 1;
  f.title = b.titleSet ? b.title : DefaultUnicodeTitle(b, b.defaultTitle);
  f.menuHeaderLines = b.menuHeaders.values;
  f.sectionNames = b.sections.values;
  f.infoLines = InfoLinesOf(b, b.lines.size(), b.sections.values.size());
  f.sectionStarts.assign(b.unicodeStarts.begin(), b.unicodeStarts.end());
  return f;
}

// The lines as the Unicode kind's text, written and loaded into out.
void FinishUnicode(Binder& b, BindStats* stats) {
  if (b.lines.size() > kMaxUnicodeLines) {
    ReportWholeLimit(b, b.lines.sourceLines[kMaxUnicodeLines], 1,
                     Cat("the text has ", Grouped(b.lines.size()), " lines, ",
                         Grouped(b.lines.size() - kMaxUnicodeLines), " over the limit of ", Grouped(kMaxUnicodeLines)));
  }
  if (b.leastText > kMaxUnicodeTextSize) {
    ReportWholeLimit(b, 0, 0, Cat("the text takes ", Grouped(b.leastText), " bytes, ",
                                  Grouped(b.leastText - kMaxUnicodeTextSize), " over the limit of ",
                                  Grouped(kMaxUnicodeTextSize)));
  }
  if (b.errors > 0) return;
  WriteKept(b);
  std::vector<uint8_t> image = FinishUnicodeImage(*b.writer, UnicodeFrontOf(b));
  b.writer.reset();
  const size_t textSize = b.lines.written;
  std::string error;
  if (!LoadUnicodeImage(HoldCopy(std::move(image)), b.out, error)) {
    ReportWholeLimit(b, 0, 0, "the Unicode manuscript written does not load: " + error);
    return;
  }
  if (stats) {
    stats->lines = b.lines.size();
    stats->plainBytes = stats->uncompressedBytes = textSize;
    size_t stored = 0;
    for (const UnicodePiece& piece : b.out.unicode->pieces) stored += piece.storedSize;
    stats->textBytes = stored;
    stats->pieces = b.out.unicode->pieces.size();
    stats->compressed = true;
    stats->kind = ManuscriptKind::Unicode;
    stats->why = WhyUnicode(b, stored);
  }
  WarnCoveredTitle(b);
}

// Checks the counts, encodes the lines and fills the manuscript.
void Finish(Binder& b, const BindOptions& options, BindStats* stats) {
  if (b.formFeeds > 0) {
    ReportAt(b, false, b.firstFormFeedLine, 1,
             Cat("form feeds (page breaks) are left out; the text has ", b.formFeeds));
  }
  WarnCharacters(b);
  if (b.lines.size() == 0) {
    ReportAt(b, false, 0, 0, "the source holds no text; the manuscript gets one empty line");
    AddLine(b.lines, BoundLine{}, !b.unicode);
  }
  if (b.pendingSection != 0) ReportAt(b, true, b.pendingSection, 1, "a section must hold at least one line");
  CheckCount(b, b.sections, kMaxSections, "sections");
  CheckCount(b, b.menuHeaders, kMaxMenuHeaderLines, "menu header lines");
  CheckCount(b, b.infoLines, kMaxInfoLines, "info lines");
  if (b.unicode) {
    FinishUnicode(b, stats);
    return;
  }
  if (options.viewing) LeaveOutDropped(b, stats);
  if (b.lines.size() > static_cast<size_t>(kMaxLines)) {
    ReportWholeLimit(b, b.lines.sourceLines[kMaxLines], 1,
                     Cat("the text has ", Grouped(b.lines.size()), " lines, ", Grouped(b.lines.size() - kMaxLines),
                         " over the limit of ", Grouped(kMaxLines)));
  }
  if (b.leastText > kMaxTextSize) {
    ReportWholeLimit(b, 0, 0, Cat("the text block would take at least ", Grouped(b.leastText), " bytes, ",
                                  Grouped(b.leastText - kMaxTextSize), " over the limit of ", Grouped(kMaxTextSize)));
  }
  if (b.errors > 0) return;
  std::vector<std::string> plain;
  plain.reserve(b.lines.size());
  for (size_t l = 0; l < b.lines.size(); ++l) plain.emplace_back(b.lines.Line(l));
  std::string().swap(b.lines.bytes);  // the columns and source lines are all that is asked for from here on
  EncodedText e = EncodeText(plain, EncodeOptions{b.out.header.leftMargin, options.compress && !options.viewing});
  if (options.viewing && e.textBytes > kMaxTextSize && options.compress) {
    e = EncodeText(plain, EncodeOptions{b.out.header.leftMargin, true});
  }
  if (options.viewing) LeaveOutPastTextBlock(b, e, stats);
  if (stats) {
    stats->changes = b.changes;
    stats->lines = e.lines.size();
    stats->plainBytes = e.plainBytes;
    stats->uncompressedBytes = e.uncompressedBytes;
    stats->textBytes = e.textBytes;
    stats->words = e.words.size();
    stats->literalLines = e.literalLines;
    stats->tabs = e.tabs;
    stats->compressed = e.compressed;
  }
  if (e.textBytes > kMaxTextSize) {
    ReportTextSize(b, e, e.textBytes);
    return;
  }
  LayOut(b.out, e);
  FillHeader(b);
}

// The left margin that the source's last @margin line sets, for the width
// of the page when wrapping.
int SourceMargin(std::string_view source) {
  int margin = 0;
  for (size_t start = 0; start < source.size();) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 8) == "@margin ") {
      const std::string_view value = line.substr(8);
      int number = 0;
      const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (ec == std::errc() && at == value.data() + value.size()) margin = std::clamp(number, 0, kMaxMargin);
    }
    start = end + 1;
  }
  return margin;
}

// A text line of the source: one line, or several when it is wrapped.
void SourceTextLine(Binder& b, std::string_view line, int wrapWidth) {
  const bool doubledAt = line.substr(0, 2) == "@@";
  if (doubledAt) line.remove_prefix(1);
  const int column = 1 + doubledAt;
  const WidthRule rule = b.unicode ? WidthRule::kDisplay : WidthRule::kStandIns;
  if (wrapWidth <= 0 || BoundLineWidth(line, rule) <= wrapWidth) {
    TextLine(b, line, column);
    return;
  }
  for (const WrappedLine& piece : WrapLine(line, wrapWidth, column, rule)) {
    TextLine(b, piece.text, piece.column, piece.reopened);
    FlushMissing(b);
  }
}

}  // namespace

bool CanStandForTilde(char32_t ch) {
  const int code = ch == kBadUtf8 || ch == kIncompleteUtf8 ? -1 : UnicodeToCp437(ch);
  return code > 0 && Refusal(ch, code).empty();
}

bool IsDirectiveLine(std::string_view line) {
  if (line.size() < 2 || line[0] != '@' || line[1] == '@') return false;
  const std::string_view name = line.substr(1, line.find(' ') == std::string_view::npos ? line.npos : line.find(' ') - 1);
  return std::find(std::begin(kDirectives), std::end(kDirectives), name) != std::end(kDirectives);
}

bool HasDirectiveLine(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The '@' is looked for, which few texts hold, not each line's start.
  for (size_t at = 0; (at = text.find('@', at)) != std::string_view::npos; ++at) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    const size_t end = text.find_first_of("\r\n", at);
    if (IsDirectiveLine(text.substr(at, end == std::string_view::npos ? end : end - at))) return true;
  }
  return false;
}

bool IsSectionLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.starts_with("@section") && (line.size() == 8 || line[8] == ' ');
}

namespace {

// Whether the text is now certain not to bind: an error, or a limit of the
// whole text passed that only viewing would leave out.
bool CertainToFail(const Binder& b) {
  return b.errors > 0 || (!b.options.viewing && b.lines.firstDropped != SIZE_MAX);
}

// Binds in one kind. A trial only asks whether the text binds, and stops
// once it is certain that it does not, saying nothing.
bool BindKind(std::string_view source, std::string_view defaultTitle, Manuscript& out,
              std::vector<Diagnostic>& diagnostics, const BindOptions& options, BindStats* stats, bool unicode,
              bool trial = false) {
  out = Manuscript{};
  out.header.outputOptions = 3;
  if (stats) *stats = BindStats{.sourceBytes = source.size()};
  const size_t before = diagnostics.size();
  Binder b{.defaultTitle = defaultTitle, .out = out, .diagnostics = diagnostics, .options = options,
           .unicode = unicode};
  if (unicode) b.writer = std::make_unique<UnicodeWriter>(options.viewing ? kViewCompressionLevel : kBindCompressionLevel);
  int wrapWidth = options.wrapWidth;
  if (wrapWidth == kWrapToPage) wrapWidth = std::max(kColumns - SourceMargin(source), 1);
  for (size_t start = 0; start < source.size();) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++b.lineNumber;
    if (b.lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!Directive(b, line)) SourceTextLine(b, line, wrapWidth);
    FlushMissing(b);
    if (trial && CertainToFail(b)) return false;
    start = end + 1;
  }
  Finish(b, options, stats);
  if (b.unlisted > 0) {
    diagnostics.push_back(Diagnostic{true, 0, 0, Cat(b.unlisted, " more errors are not shown")});
  }
  diagnostics.insert(diagnostics.begin() + static_cast<std::ptrdiff_t>(before), b.wholeLimits.begin(),
                     b.wholeLimits.end());
  return b.errors == 0;
}

}  // namespace

bool BindSource(std::string_view source, std::string_view defaultTitle, Manuscript& out,
                std::vector<Diagnostic>& diagnostics, const BindOptions& options, BindStats* stats) {
  // Viewing, the classic kind is what shows fastest only while its lines
  // are stored as they are, in a text block that holds at most its size.
  const bool classicFits = !options.viewing || source.size() <= kMaxTextSize;
  if (options.kind == KindChoice::kFitting && classicFits) {
    // The classic kind when the text fits it as it is: no stand-in, no '~'
    // (and, viewing, nothing broken, left out or compressed).
    BindOptions exact = options;
    exact.strict = true;
    exact.tilde = 0;
    exact.viewing = false;
    exact.compress = options.compress && !options.viewing;
    std::vector<Diagnostic> trial;
    if (BindKind(source, defaultTitle, out, trial, exact, stats, false, true)) {
      diagnostics.insert(diagnostics.end(), trial.begin(), trial.end());
      if (stats) stats->why = "the text fits the PC set and the classic limits";
      return true;
    }
  }
  const bool unicode = options.kind != KindChoice::kClassic;
  const bool bound = BindKind(source, defaultTitle, out, diagnostics, options, stats, unicode);
  return bound;
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic& d) {
  std::string text = Escaped(file);
  if (d.line > 0) text += Cat(":", d.line);
  if (d.line > 0 && d.column > 0) text += Cat(":", d.column);
  text += d.error ? ": error: " : ": warning: ";
  text += Escaped(d.message);
  return text;
}

}  // namespace quire
