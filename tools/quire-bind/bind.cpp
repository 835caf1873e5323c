// Source text to manuscript: directives to header fields, text lines to
// stored lines (code page 437, style codes, tabs expanded), and every limit
// of the layout checked with the place of the fault.
#include "bind.h"

#include <charconv>

#include "manuscript/message.h"
#include "screen/charset.h"

namespace quire {

namespace {

struct Binder {
  std::string_view defaultTitle;
  Manuscript& out;
  std::vector<Diagnostic>& diagnostics;
  std::vector<std::string> lines{};           // stored lines, without their CR
  std::vector<int> sourceLines{};             // source line of each stored line
  std::vector<std::string> sectionNames{};
  std::vector<uint16_t> sectionStarts{};
  std::vector<int> pendingSectionLine{};      // source line of a section not yet started
  std::vector<std::string> menuHeaders{};
  std::vector<std::string> infoLines{};
  bool titleSet = false;
  int lineNumber = 0;                       // source line being read
};

void Report(Binder& b, bool error, int column, std::string message) {
  b.diagnostics.push_back(Diagnostic{error, b.lineNumber, column, std::move(message)});
}

// Converts UTF-8 text of a directive's value to code page 437.
bool ToCp437(Binder& b, std::string_view text, int column, std::string& out) {
  size_t pos = 0;
  bool ok = true;
  while (pos < text.size()) {
    const size_t at = pos;
    char32_t ch = DecodeUtf8(text, pos);
    if (ch == kIncompleteUtf8) {
      ch = kBadUtf8;
      pos = text.size();
    }
    const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
    if (code < 32 || code == kHiddenChar) {
      Report(b, true, column + static_cast<int>(at),
             ch == kBadUtf8 ? "invalid UTF-8" : "character not allowed here");
      ok = false;
      continue;
    }
    out += static_cast<char>(code);
  }
  return ok;
}

bool ReadNumber(Binder& b, std::string_view value, int column, int low, int high, int& number) {
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || number < low || number > high) {
    Report(b, true, column, Cat("expected a number from ", low, " to ", high, ", not '", value,
                                "'"));
    return false;
  }
  return true;
}

// A text value of a directive, checked against its field's capacity.
void ReadText(Binder& b, std::string_view value, int column, size_t capacity,
              std::string_view what, std::vector<std::string>& into, size_t most) {
  std::string text;
  if (!ToCp437(b, value, column, text)) return;
  if (text.size() > capacity) {
    Report(b, true, column, Cat(what, " is ", text.size(), " characters long, ",
                                text.size() - capacity, " over the limit of ", capacity));
    return;
  }
  if (into.size() >= most) {
    Report(b, true, 1, Cat("more than ", most, " ", what, " lines"));
    return;
  }
  into.push_back(std::move(text));
}

// Handles a directive line; false when the line is no directive.
bool Directive(Binder& b, std::string_view line) {
  if (line.size() < 2 || line[0] != '@' || line[1] == '@') return false;
  const size_t space = line.find(' ');
  const std::string_view name = line.substr(1, space == std::string_view::npos ? line.npos
                                                                                : space - 1);
  std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
  const int column = static_cast<int>(line.size() - value.size()) + 1;
  ManuscriptHeader& h = b.out.header;
  int number = 0;
  std::vector<std::string> one{};
  if (name == "title") {
    ReadText(b, value, column, kTitleCapacity, "the title", one, 1);
    if (!one.empty()) h.title.Set(one[0]);
    b.titleSet = true;
  } else if (name == "margin") {
    if (ReadNumber(b, value, column, 0, kMaxMargin, number)) h.leftMargin = number;
  } else if (name == "scheme") {
    if (ReadNumber(b, value, column, 0, 18, number)) h.schemeNumber = number;
  } else if (name == "menu-colours") {
    if (ReadNumber(b, value, column, 1, 3, number)) h.menuColours = number;
  } else if (name == "menu-header") {
    ReadText(b, value, column, kNameCapacity, "menu header", b.menuHeaders, kMaxMenuHeaderLines);
  } else if (name == "info") {
    ReadText(b, value, column, kInfoCapacity, "info", b.infoLines, kMaxInfoLines);
  } else if (name == "output") {
    static constexpr std::string_view kOutputs[] = {"none", "print", "file", "both"};
    bool known = false;
    for (int i = 0; i < 4; ++i) {
      if (value == kOutputs[i]) h.outputOptions = i, known = true;
    }
    if (!known) Report(b, true, column, Cat("expected none, print, file or both, not '", value, "'"));
  } else if (name == "section") {
    const size_t before = b.sectionNames.size();
    ReadText(b, value, column, kNameCapacity, "section name", b.sectionNames, kMaxSections);
    if (b.sectionNames.size() > before) {
      if (!b.pendingSectionLine.empty()) {
        Report(b, true, 1, "a section must hold at least one line before the next begins");
      }
      b.pendingSectionLine.push_back(b.lineNumber);
    }
  } else {
    return false;
  }
  return true;
}

struct Mark {
  std::string_view token;
  uint8_t code;
};
constexpr Mark kMarks[] = {{"{b}", kBoldOn},      {"{/b}", kBoldOff},  {"{i}", kItalicOn},
                           {"{/i}", kItalicOff},  {"{u}", kUnderlineOn}, {"{/u}", kUnderlineOff}};

// The mark that begins text at pos, or nullptr.
const Mark* MarkAt(std::string_view text, size_t pos) {
  for (const Mark& mark : kMarks) {
    if (text.substr(pos, mark.token.size()) == mark.token) return &mark;
  }
  return nullptr;
}

// Converts one text line to its stored bytes; width counts the columns it
// shows, for tab stops and the 255-character limit.
void TextLine(Binder& b, std::string_view line) {
  if (line.substr(0, 2) == "@@") line.remove_prefix(1);
  std::string stored;
  int width = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    const int column = static_cast<int>(pos) + 1;
    if (line[pos] == '\\' && MarkAt(line, pos + 1)) {
      ++pos;  // the mark that follows is text
    } else if (const Mark* mark = MarkAt(line, pos)) {
      stored += static_cast<char>(mark->code);
      pos += mark->token.size();
      continue;
    }
    if (line[pos] == '\t') {
      const int spaces = 8 - width % 8;
      stored.append(static_cast<size_t>(spaces), ' ');
      width += spaces;
      ++pos;
      continue;
    }
    char32_t ch = DecodeUtf8(line, pos);
    if (ch == kIncompleteUtf8) {
      ch = kBadUtf8;
      pos = line.size();
    }
    const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
    if (ch == kBadUtf8) {
      Report(b, true, column, "invalid UTF-8");
    } else if (code < 0) {
      Report(b, true, column, "character not in the PC character set");
    } else if (code == kHiddenChar) {
      Report(b, true, column, "'~' is hidden by the manuscript format and cannot be shown");
    } else if (code == kTabCode || code == kCR || IsStyleCode(static_cast<uint8_t>(code))) {
      Report(b, true, column, "character stands for a code the manuscript format reserves");
    } else {
      stored += static_cast<char>(code);
      ++width;
    }
  }
  if (width > 255) {
    Report(b, true, 256, Cat("line shows ", width, " characters, ", width - 255,
                             " over the limit of 255"));
  }
  if (!b.pendingSectionLine.empty()) {
    b.sectionStarts.push_back(static_cast<uint16_t>(b.lines.size() + 1));
    b.pendingSectionLine.clear();
  }
  b.lines.push_back(std::move(stored));
  b.sourceLines.push_back(b.lineNumber);
}

// Lays the stored lines into the text block and fills the header.
void Finish(Binder& b) {
  ManuscriptHeader& h = b.out.header;
  if (!b.titleSet) h.title.Set(b.defaultTitle.substr(0, kTitleCapacity));
  if (b.lines.empty()) b.lines.emplace_back();
  if (!b.pendingSectionLine.empty()) {
    b.diagnostics.push_back(Diagnostic{true, b.pendingSectionLine.back(), 1,
                                       "a section must hold at least one line"});
  }
  if (b.lines.size() > static_cast<size_t>(kMaxLines)) {
    b.diagnostics.push_back(Diagnostic{true, b.sourceLines[kMaxLines], 1,
        Cat("the text has ", b.lines.size(), " lines, ", b.lines.size() - kMaxLines,
            " over the limit of ", kMaxLines)});
    return;
  }
  std::vector<uint8_t>& text = b.out.text;
  text.clear();
  for (size_t i = 0; i < b.lines.size(); ++i) {
    h.LineIndex[i] = static_cast<uint16_t>(text.size() <= 0xFFFF ? text.size() : 0xFFFF);
    text.insert(text.end(), b.lines[i].begin(), b.lines[i].end());
    text.push_back(kCR);
  }
  if (text.size() > kMaxTextSize) {
    b.diagnostics.push_back(Diagnostic{true, 0, 0,
        Cat("the text takes ", text.size(), " bytes, ", text.size() - kMaxTextSize,
            " over the limit of ", kMaxTextSize)});
  }
  h.lineCount = static_cast<uint16_t>(b.lines.size());
  h.compressed = 0;
  h.sectionCount = static_cast<uint8_t>(b.sectionNames.size());
  h.sectionStartCount = static_cast<uint8_t>(b.sectionStarts.size());
  for (size_t k = 0; k < b.sectionNames.size(); ++k) {
    h.sectionNames[k].Set(b.sectionNames[k]);
    h.sectionStarts[k] = b.sectionStarts[k];
  }
  h.menuHeaderCount = static_cast<uint8_t>(b.menuHeaders.size());
  for (size_t j = 0; j < b.menuHeaders.size(); ++j) h.menuHeaderLines[j].Set(b.menuHeaders[j]);
  h.infoLineCount = static_cast<uint8_t>(b.infoLines.size());
  for (size_t i = 0; i < b.infoLines.size(); ++i) h.infoLines[i].Set(b.infoLines[i]);
  for (auto& entry : b.out.words.entries) entry.Set("I");
}

}  // namespace

bool BindSource(std::string_view source, std::string_view defaultTitle, Manuscript& out,
                std::vector<Diagnostic>& diagnostics) {
  out = Manuscript{};
  out.header.outputOptions = 3;
  Binder b{.defaultTitle = defaultTitle, .out = out, .diagnostics = diagnostics};
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++b.lineNumber;
    if (b.lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!Directive(b, line)) TextLine(b, line);
    start = end + 1;
  }
  Finish(b);
  for (const Diagnostic& d : diagnostics) {
    if (d.error) return false;
  }
  return true;
}

std::string FormatDiagnostic(std::string_view file, const Diagnostic& d) {
  std::string text(file);
  if (d.line > 0) text += Cat(":", d.line, ":", d.column);
  text += d.error ? ": error: " : ": warning: ";
  text += d.message;
  return text;
}

}  // namespace quire
