// A formatted manual page to markup. The page is the text that man writes:
// bold as a character struck over itself (c BS c), underline as '_' struck
// with the character (_ BS c), or the same with terminal style sequences.
// The header line gives the title, every unindented line (NAME, SYNOPSIS,
// DESCRIPTION, ...) begins a section and shows in bold, blank lines that
// pile up at page breaks are kept as one, and a line wider than the page
// (man formats to the terminal's width) is broken at spaces.
// Other text written for a terminal is read the same way, line by line.
#include <algorithm>
#include <charconv>
#include <vector>

#include "front.h"
#include "manuscript/manuscript.h"
#include "message/message.h"
#include "screen/charset.h"
#include "screen/screen.h"
#include "source_text.h"

namespace quire {

namespace {

constexpr char kBackspace = '\b';
constexpr char kEscape = '\x1b';

// Applies the SGR parameters of "ESC [ ... m" to a style. Parameters are
// numbers (grep writes "01"); an extended colour (38;5;N, 38;2;R;G;B and
// the same for 48 and 58) is skipped whole, so that its figures are not read
// as styles.
uint8_t ApplySgr(std::string_view parameters, uint8_t style) {
  std::vector<int> numbers;
  for (size_t from = 0; from <= parameters.size();) {
    size_t end = parameters.find_first_of(";:", from);
    if (end == std::string_view::npos) end = parameters.size();
    int n = 0;
    std::from_chars(parameters.data() + from, parameters.data() + end, n);
    numbers.push_back(n);
    from = end + 1;
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int p = numbers[i];
    if (p == 0) style = 0;
    else if (p == 1) style |= kStyleBold;
    else if (p == 3) style |= kStyleItalic;
    else if (p == 4) style |= kStyleUnderline;
    else if (p == 22) style &= static_cast<uint8_t>(~kStyleBold);
    else if (p == 23) style &= static_cast<uint8_t>(~kStyleItalic);
    else if (p == 24) style &= static_cast<uint8_t>(~kStyleUnderline);
    else if ((p == 38 || p == 48 || p == 58) && i + 1 < numbers.size()) i += numbers[i + 1] == 5 ? 2 : numbers[i + 1] == 2 ? 4 : 1;
  }
  return style;
}

// Skips a terminal sequence that begins at raw[pos] (an ESC); a style
// sequence changes style.
void SkipSequence(std::string_view raw, size_t& pos, uint8_t& style) {
  ++pos;
  if (pos >= raw.size()) return;
  if (raw[pos] == '[') {
    const size_t start = ++pos;
    while (pos < raw.size() && !(raw[pos] >= 0x40 && raw[pos] <= 0x7E)) ++pos;
    if (pos < raw.size() && raw[pos] == 'm') style = ApplySgr(raw.substr(start, pos - start), style);
    if (pos < raw.size()) ++pos;
  } else if (raw[pos] == ']') {  // ended by BEL or ESC '\'
    while (pos < raw.size() && raw[pos] != '\a' && !(raw[pos] == kEscape && pos + 1 < raw.size() && raw[pos + 1] == '\\')) ++pos;
    pos += pos < raw.size() && raw[pos] == '\a' ? 1 : 2;
  } else {
    ++pos;
  }
}

// Strikes ch over the last character: the same character makes it bold,
// '_' underlines it, "+" and "o" make a bullet, anything else replaces it.
void Overstrike(StyledChar& last, char32_t ch) {
  if (ch == last.ch) {
    last.style |= kStyleBold;
  } else if (last.ch == '_') {
    last.ch = ch;
    last.style |= kStyleUnderline;
  } else if (ch == '_') {
    last.style |= kStyleUnderline;
  } else if ((last.ch == '+' && ch == 'o') || (last.ch == 'o' && ch == '+')) {
    last.ch = U'\u2022';
  } else {
    last.ch = ch;
  }
}

// One line of the page as styled characters, one place per column. style
// is the style in force at its start, and is left as it stands at its end:
// a style sequence holds, as on a terminal, until another changes it.
StyledText DecodeLine(std::string_view raw, int line, uint8_t& style) {
  StyledText text;
  text.reserve(raw.size());
  for (size_t pos = 0; pos < raw.size();) {
    if (raw[pos] == kEscape) {
      SkipSequence(raw, pos, style);
      continue;
    }
    if (raw[pos] == '\r') {
      ++pos;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(raw[pos]);
    if (b < 0x80 && b != kBackspace && b != '\t') {  // ASCII as it stands: most characters of a page
      text.push_back(StyledChar{b, style, SourcePlace{line, static_cast<int>(text.size()) + 1}});
      ++pos;
      continue;
    }
    const bool struck = raw[pos] == kBackspace && !text.empty() && pos + 1 < raw.size();
    if (struck) ++pos;
    const char32_t ch = DecodeWholeUtf8(raw, pos);
    if (struck) {
      Overstrike(text.back(), ch);
    } else if (ch == '\t') {
      do text.push_back(StyledChar{' ', style, SourcePlace{line, static_cast<int>(text.size()) + 1}});
      while (text.size() % 8 != 0);
    } else {
      text.push_back(StyledChar{ch, style, SourcePlace{line, static_cast<int>(text.size()) + 1}});
    }
  }
  return text;
}

std::string Trimmed(const StyledText& text) {
  std::string s = PlainOf(text);
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Whether text, blanks at either end left out, is trimmed (its Trimmed),
// told without writing it out: a character at a time, to the first that
// differs (for most lines the first).
bool TrimmedIs(const StyledText& text, std::string_view trimmed) {
  size_t first = 0, last = text.size();
  while (first < last && text[first].ch == ' ') ++first;
  while (last > first && text[last - 1].ch == ' ') --last;
  if (last - first > trimmed.size()) return false;  // a character is a byte at least
  size_t at = 0;
  std::string written;
  for (size_t i = first; i < last; ++i) {
    const char32_t ch = text[i].ch;
    if (ch < 0x80) {
      if (at == trimmed.size() || trimmed[at] != static_cast<char>(ch)) return false;
      ++at;
      continue;
    }
    written.clear();
    AppendSourceChar(written, ch);
    if (trimmed.substr(at, written.size()) != written) return false;
    at += written.size();
  }
  return at == trimmed.size();
}

bool IsBlank(const StyledText& text) {
  return std::all_of(text.begin(), text.end(), [](const StyledChar& c) { return c.ch == ' '; });
}

// The title from the header line "LS(1)   User Commands   LS(1)": the
// page's name, and the kind of page when both fit.
StyledText TitleOf(const StyledText& header, WidthRule rule, Translation& out) {
  size_t start = 0;
  while (start < header.size() && header[start].ch == ' ') ++start;
  auto fieldEnd = [&](size_t from) {  // fields are parted by two blanks or more
    while (from < header.size() && !(header[from].ch == ' ' && (from + 1 >= header.size() || header[from + 1].ch == ' '))) ++from;
    return from;
  };
  const size_t nameEnd = fieldEnd(start);
  StyledText title(header.begin() + static_cast<long>(start), header.begin() + static_cast<long>(nameEnd));
  size_t kind = nameEnd;
  while (kind < header.size() && header[kind].ch == ' ') ++kind;
  const size_t kindEnd = fieldEnd(kind);
  if (kind < kindEnd && kindEnd < header.size() && title.size() + 1 + (kindEnd - kind) <= static_cast<size_t>(kTitleCapacity)) {
    title.push_back(StyledChar{' ', 0, header[kind].place});
    title.insert(title.end(), header.begin() + static_cast<long>(kind), header.begin() + static_cast<long>(kindEnd));
  }
  return ShortName(title, kTitleCapacity, "the title", rule, out);
}

// The lines of a text written for a terminal, decoded, from the style in
// force at its start (left as it stands at its end), appended to lines;
// the first is source line `first`.
void DecodeLines(std::string_view source, uint8_t& style, std::vector<StyledText>& lines, int first = 1) {
  for (size_t start = 0; start < source.size(); ++first) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    lines.push_back(DecodeLine(source.substr(start, end - start), first, style));
    start = end + 1;
  }
}

std::vector<StyledText> DecodeLines(std::string_view source, uint8_t& style) {
  std::vector<StyledText> lines;
  DecodeLines(source, style, lines);
  return lines;
}

// The footer a page's last non-blank line gives.
void TakeFooter(const StyledText& last, ManualPage& page) {
  page.footerKnown = true;
  page.hasFooter = last[0].ch != ' ';
  page.footer = page.hasFooter ? Trimmed(last) : "";
}

// Whether lines[i] (not blank, not the page's last) ends a page that a
// page break ends: the footer, or, while it is not known, an unindented
// line that the header follows, which is then taken as the footer.
bool IsPageFooter(const std::vector<StyledText>& lines, size_t i, ManualPage& page) {
  if (page.footerKnown) return page.hasFooter && TrimmedIs(lines[i], page.footer);
  if (lines[i][0].ch == ' ') return false;
  size_t next = i + 1;
  while (next < lines.size() && IsBlank(lines[next])) ++next;
  if (next == lines.size() || !TrimmedIs(lines[next], page.header)) return false;
  TakeFooter(lines[i], page);
  return true;
}

// The header line: the page's title, and where its sections are counted from.
void BeginPage(const StyledText& header, const FrontOptions& options, ManualPage& page, Translation& out) {
  page.begun = true;
  page.header = Trimmed(header);
  page.sectionsLeft = options.sectionLevels > 0 ? kMaxSections : 0;
  if (!out.titleSet) AddDirective(out, "title", TitleOf(header, options.widths, out), header[0].place);
}

// One line of the page after its header, source line `number`; lastLine:
// the page's last non-blank line.
void TranslatePageLine(const std::vector<StyledText>& lines, size_t i, int number, bool lastLine,
                       const FrontOptions& options, ManualPage& page, Translation& out) {
  const StyledText& line = lines[i];
  const SourcePlace where{number, 1};
  const int width = options.width > 0 ? options.width : kColumns;
  if (IsBlank(line)) {
    if (!page.blank) AddTextLine(out, MarkupLine{}, where);
    page.blank = true;
    return;
  }
  if (TrimmedIs(line, page.header) || (!lastLine && IsPageFooter(lines, i, page))) return;  // page breaks
  page.blank = false;
  if (line[0].ch == ' ' || lastLine) {
    for (const MarkupLine& piece : BreakWide(line, width, options.widths)) AddTextLine(out, piece, where);
    return;
  }
  ++page.headings;
  StyledText heading = line;
  for (StyledChar& c : heading) c.style = kStyleBold;
  if (page.sectionsLeft > 0) {
    --page.sectionsLeft;
    AddDirective(out, "section", ShortName(heading, kNameCapacity, "the section name", options.widths, out), where);
  }
  AddTextLine(out, MarkupOf(heading), where);
}

}  // namespace

std::string PlainTerminalText(std::string_view source) {
  std::string text;
  text.reserve(source.size());
  uint8_t style = 0;
  size_t last = std::string::npos;  // where the last character written begins
  for (size_t pos = 0; pos < source.size();) {
    const char c = source[pos];
    if (c == kEscape) {
      SkipSequence(source, pos, style);
    } else if (c == '\r') {
      ++pos;
    } else if (c == kBackspace && last != std::string::npos && pos + 1 < source.size() && source[pos + 1] != '\n') {
      ++pos;
      size_t from = last;
      StyledChar shown{DecodeWholeUtf8(text, from), 0, {}};
      Overstrike(shown, DecodeWholeUtf8(source, pos));
      text.resize(last);
      AppendSourceChar(text, shown.ch);
    } else {
      if (c == '\n') {
        last = std::string::npos;
        text += c;
        ++pos;
        continue;
      }
      last = text.size();
      const size_t at = pos;
      DecodeWholeUtf8(source, pos);
      text.append(source.substr(at, pos - at));
    }
  }
  return text;
}

bool HasControlSequences(std::string_view text) { return text.find("\x1b[") != std::string_view::npos; }

void TranslateTerminalText(std::string_view source, const FrontOptions& options, Translation& out) {
  uint8_t style = 0;
  TranslateTerminalText(source, options, out, style);
}

namespace {

// Whether raw, with no style in force, is its own markup line: printable
// ASCII but for the marks' '{' and '\\', one column a byte, within width.
bool StandsAsMarkup(std::string_view raw, int width) {
  if (raw.size() > static_cast<size_t>(width)) return false;
  return std::all_of(raw.begin(), raw.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '{' && c != '\\';
  });
}

}  // namespace

void TranslateTerminalText(std::string_view source, const FrontOptions& options, Translation& out, uint8_t& style) {
  const int width = options.width > 0 ? options.width : kColumns;
  MarkupLine plain;
  for (size_t start = 0, number = 1; start < source.size(); ++number) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view raw = source.substr(start, end - start);
    start = end + 1;
    const int line = static_cast<int>(number);
    const SourcePlace where{line, 1};
    // Most lines of most texts: taken as they stand, without decoding
    // them into styled characters and writing those back.
    if (style == 0 && StandsAsMarkup(raw, width)) {
      plain.text.assign(raw);
      plain.places.resize(raw.size());
      for (size_t k = 0; k < raw.size(); ++k) plain.places[k] = SourcePlace{line, static_cast<int>(k) + 1};
      AddTextLine(out, plain, where);
      continue;
    }
    for (const MarkupLine& piece : BreakWide(DecodeLine(raw, line, style), width, options.widths)) {
      AddTextLine(out, piece, where);
    }
  }
}

bool LooksLikeManual(std::string_view text) {
  text = text.substr(0, 8192);
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == kBackspace && text[i - 1] != '\n' && text[i + 1] != '\n') return true;
  }
  return false;
}

void TranslateManual(std::string_view source, const FrontOptions& options, Translation& out) {
  ManualPage page;
  TranslateManualPart(source, true, options, page, out);
}

void TranslateManualPart(std::string_view source, bool last, const FrontOptions& options, ManualPage& page,
                         Translation& out) {
  std::vector<StyledText> lines = std::move(page.held);
  page.held.clear();
  const int before = page.lines - static_cast<int>(lines.size());  // source lines before lines[0]
  DecodeLines(source, page.style, lines, page.lines + 1);
  page.lines += static_cast<int>(CountLineEnds(source)) +
                (source.empty() || source.back() == '\n' ? 0 : 1);
  size_t end = lines.size();  // the lines translated now: up to the last non-blank one
  while (end > 0 && IsBlank(lines[end - 1])) --end;
  size_t i = 0;
  if (!page.begun) {
    while (i < end && IsBlank(lines[i])) ++i;
    if (i == end) {  // nothing but blank lines so far
      if (!last) page.held.assign(lines.begin() + static_cast<long>(i), lines.end());
      return;
    }
    BeginPage(lines[i++], options, page, out);
    if (last && i < end && !page.footerKnown) TakeFooter(lines[end - 1], page);
  } else if (last && end > 0 && !page.footerKnown) {
    TakeFooter(lines[end - 1], page);
  }
  const size_t translated = last ? end : (end > i ? end - 1 : i);
  for (; i < translated; ++i) {
    TranslatePageLine(lines, i, before + static_cast<int>(i) + 1, last && i + 1 == end, options, page, out);
  }
  if (!last) {
    page.held.assign(std::make_move_iterator(lines.begin() + static_cast<long>(translated)),
                     std::make_move_iterator(lines.end()));
    return;
  }
  if (page.headings > kMaxSections && page.sectionsLeft == 0 && options.sectionLevels > 0) {
    Note(out, false, SourcePlace{}, Cat("the page has ", page.headings, " headings; only the first ", kMaxSections,
                                         " begin sections"));
  }
}

bool ManualFooterOf(std::string_view tail, ManualPage& page) {
  uint8_t style = 0;
  const std::vector<StyledText> lines = DecodeLines(tail, style);
  size_t end = lines.size();
  while (end > 0 && IsBlank(lines[end - 1])) --end;
  if (end == 0) return false;
  TakeFooter(lines[end - 1], page);
  return true;
}

}  // namespace quire
