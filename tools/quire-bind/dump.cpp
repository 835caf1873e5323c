// Manuscript to source text: the header as directives, every line expanded
// with its style codes and written back in the markup, escaped so that
// binding the text gives the same plain lines again.
#include <string>

#include "bind.h"
#include "manuscript/line_decoder.h"
#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"
#include "message/message.h"
#include "screen/charset.h"

namespace quire {

namespace {

// Indexed by the style code itself, so the position is the meaning: code 6 gives "{b}" and code 5
// "{/b}". The empty entries are codes with no mark. The table ends at 17, so a byte must pass
// IsStyleCode before it is used as an index.
constexpr std::string_view kStyleMarks[] = {"", "", "", "{u}", "{/u}", "{/b}", "{b}", "", "",
                                            "", "", "", "", "", "", "",  "{i}", "{/i}"};
// The marks that plain text could spell by chance. "{\}" is among them because the dump itself
// writes it for a backslash, so text that happens to contain it needs escaping too.
constexpr std::string_view kMarkTokens[] = {"{b}", "{/b}", "{i}", "{/i}", "{u}", "{/u}", "{\\}"};

bool StartsWithMark(std::string_view text) {
  for (const std::string_view token : kMarkTokens) {
    // substr clips at the end of the text, so a mark cut short there, such as "{/b", compares
    // unequal instead of reading past the end.
    if (text.substr(0, token.size()) == token) return true;
  }
  return false;
}

void Warn(std::vector<Diagnostic>& diagnostics, int line, std::string message) {
  diagnostics.push_back(Diagnostic{false, line, 0, std::move(message)});
}

// A header text in UTF-8; codes that a directive cannot hold are left out.
std::string FieldText(std::string_view codes, std::string_view what, std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const char c : codes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == kHiddenChar || b == kTabCode || b == kCR || IsStyleCode(b)) {
      Warn(diagnostics, 0, Cat(what, " holds the code ", b, ", which the markup cannot write; left out"));
      continue;
    }
    AppendUtf8(text, Cp437ToUnicode(b));
  }
  return text;
}

void Directive(std::string& out, std::string_view name, std::string_view value) {
  out += '@';
  out += name;
  // An empty value leaves no trailing space, which is what makes the bare "@info" that DumpHeader
  // relies on.
  if (!value.empty()) out += ' ';
  out += value;
  out += '\n';
}

void DumpHeader(const ManuscriptHeader& h, std::string& out, std::vector<Diagnostic>& diagnostics) {
  Directive(out, "title", FieldText(h.title.text(), "the title", diagnostics));
  Directive(out, "margin", Cat(h.leftMargin));
  if (h.schemeNumber > 18) Warn(diagnostics, 0, Cat("colour scheme ", h.schemeNumber, " is written as 18, which it shows"));
  Directive(out, "scheme", Cat(h.schemeNumber > 18 ? 18 : h.schemeNumber));
  const bool menuColoursKnown = h.menuColours >= 1 && h.menuColours <= 3;
  if (!menuColoursKnown) Warn(diagnostics, 0, Cat("menu colours ", h.menuColours, " are written as 1"));
  Directive(out, "menu-colours", Cat(menuColoursKnown ? h.menuColours : 1));
  // The count comes from the manuscript's header, so it is also held to the size of the array.
  for (int j = 0; j < h.menuHeaderCount && j < kMaxMenuHeaderLines; ++j) {
    Directive(out, "menu-header", FieldText(h.menuHeaderLines[j].text(), "a menu header line", diagnostics));
  }
  // A bare @info keeps the box empty when the text is bound again, where
  // no @info line would give it the binder's own lines.
  bool anyInfo = false;
  for (int i = 0; i < h.infoLineCount && i < kMaxInfoLines; ++i) {
    Directive(out, "info", FieldText(h.infoLines[i].text(), "an info line", diagnostics));
    anyInfo |= !h.infoLines[i].text().empty();
  }
  if (h.infoLineCount == 0) Directive(out, "info", "");
  if (h.infoLineCount > 0 && !anyInfo) {
    Warn(diagnostics, 0, Cat("the ", h.infoLineCount, " info lines are all empty; bound again, the info box is empty"));
  }
  static constexpr std::string_view kOutputs[] = {"none", "print", "file", "both"};
  // A value above 3 has no name in the table and falls back to "none".
  Directive(out, "output", kOutputs[h.outputOptions <= 3 ? h.outputOptions : 0]);
  if (h.historyOff) Directive(out, "history", "off");
}

// One plain line (characters and style codes) in the markup.
void DumpLine(std::string_view plain, int n, std::string& out, std::vector<Diagnostic>& diagnostics) {
  bool hidden = false;
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto b = static_cast<uint8_t>(plain[i]);
    // Style codes are tested first, as they become marks; the later branches deal with characters
    // whose plain form the markup would read differently.
    if (IsStyleCode(b)) {
      out += kStyleMarks[b];
    } else if (b == kHiddenChar) {
      hidden = true;
    } else if (b == '{' && StartsWithMark(plain.substr(i))) {
      out += "\\{";
    } else if (b == '\\' && i + 1 < plain.size() && IsStyleCode(static_cast<uint8_t>(plain[i + 1]))) {
      out += "{\\}";  // a plain backslash there would escape the mark
    } else if (b == '@' && i == 0) {
      out += "@@";
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  if (hidden) Warn(diagnostics, n, "the line holds '~', which the reader hides; left out");
  out += '\n';
}

// The labels go out as they are: the loader let no control character in.
void DumpUnicodeFront(const UnicodeFront& f, std::string& out) {
  Directive(out, "title", f.title);
  Directive(out, "margin", Cat(f.leftMargin));
  Directive(out, "scheme", Cat(f.schemeNumber));
  Directive(out, "menu-colours", Cat(f.menuColours));
  for (const std::string& line : f.menuHeaderLines) Directive(out, "menu-header", line);
  for (const std::string& line : f.infoLines) Directive(out, "info", line);
  static constexpr std::string_view kOutputs[] = {"none", "print", "file", "both"};
  Directive(out, "output", kOutputs[f.outputOptions <= 3 ? f.outputOptions : 0]);
  if (f.history == 0) Directive(out, "history", "off");
}

// One stored Unicode line (UTF-8 and style codes) in the markup, escaped as
// DumpLine escapes a classic one.
void DumpUnicodeLine(std::string_view bytes, LineNumber n, std::string& out, std::vector<Diagnostic>& diagnostics) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  bool lost = false;
  for (size_t i = 0, used = 0; i < bytes.size(); i += used) {
    const char32_t ch = NextScalar(data + i, bytes.size() - i, used);
    // The range test has to come before the cast: U+0106 cut to eight bits is 6, and would pass
    // for the bold code.
    if (ch < 128 && IsStyleCode(static_cast<uint8_t>(ch))) {
      out += kStyleMarks[ch];
    } else if ((ch == kReplacementChar && used == 1) || IsUnsafeChar(ch)) {
      lost = true;
    } else if (ch == '{' && StartsWithMark(bytes.substr(i))) {
      out += "\\{";
    } else if (ch == '\\' && i + 1 < bytes.size() && IsStyleCode(data[i + 1])) {
      out += "{\\}";
    } else if (ch == '@' && i == 0) {
      out += "@@";
    } else {
      // The bytes are copied as stored, since they have just been decoded as a whole character.
      out.append(bytes.substr(i, used));
    }
  }
  if (lost) {
    // LineNumber can exceed what a Diagnostic's int holds, so the number is capped at the largest
    // int.
    Warn(diagnostics, static_cast<int>(std::min<LineNumber>(n, 0x7FFFFFFF)),
         "the line holds control characters or bytes that are not UTF-8, which the markup cannot write; left out");
  }
  out += '\n';
}

std::string DumpUnicode(const Manuscript& m, std::vector<Diagnostic>& diagnostics) {
  const UnicodeFront& f = m.unicode->front;
  std::string out;
  DumpUnicodeFront(f, out);
  size_t k = 0;
  for (LineNumber n = 1; n <= TotalLines(m); ++n) {
    // One section at most is matched per line, so the starts must be strictly ascending, with a
    // name for each. The directive goes out before the line it starts at.
    if (k < f.sectionStarts.size() && f.sectionStarts[k] == n) Directive(out, "section", f.sectionNames[k++]);
    const UnicodeLine line = OpenUnicodeLine(m, n);
    DumpUnicodeLine({reinterpret_cast<const char*>(line.bytes), line.length}, n, out, diagnostics);
  }
  return out;
}

}  // namespace

std::string DumpSource(const Manuscript& m, std::vector<Diagnostic>& diagnostics) {
  // Without its Unicode part a manuscript takes the classic path below, whatever its kind says.
  if (m.kind == ManuscriptKind::Unicode && m.unicode != nullptr) return DumpUnicode(m, diagnostics);
  const ManuscriptHeader& h = m.header;
  std::string out;
  DumpHeader(h, out, diagnostics);
  int sections = h.sectionCount;
  if (h.sectionStartCount != h.sectionCount) {
    // The smaller count wins, so that neither array is read past its filled entries: 5 names with
    // 3 starts give 3 sections, and a warning.
    if (h.sectionStartCount < sections) sections = h.sectionStartCount;
    Warn(diagnostics, 0, Cat(h.sectionCount, " section names but ", h.sectionStartCount,
                             " section starts; ", sections, " sections are written"));
  }
  int k = 0;
  PlainLine line;
  // Lines count from 1, as the section starts do. The int counter can step past 65535 and end the
  // loop, where a 16-bit one would wrap to 0.
  for (int n = 1; n <= h.lineCount; ++n) {
    if (k < sections && h.sectionStarts[k] == n) {
      Directive(out, "section", FieldText(h.sectionNames[k].text(), "a section name", diagnostics));
      ++k;
    }
    ExpandLine(m, static_cast<uint16_t>(n), true, line);
    DumpLine(line.text(), n, out, diagnostics);
  }
  return out;
}

}  // namespace quire
