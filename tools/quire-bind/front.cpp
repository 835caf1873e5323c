// What the front ends share: styled text written out as the binder's markup
// with the source place of every markup character, wrapped by the binder's
// own wrapping, the binder's messages moved back to those places, and names
// cut to fit their fields.
#include "front.h"

#include <algorithm>

#include "message/message.h"
#include "screen/charset.h"
#include "stand_in.h"
#include "wrap.h"

namespace quire {

namespace {

constexpr std::string_view kMarkTokens[] = {"{b}", "{/b}", "{i}", "{/i}", "{u}", "{/u}", "{\\}"};

struct StyleMark {
  uint8_t bit;
  std::string_view on, off;
};
constexpr StyleMark kStyleMarks[] = {
    {kStyleBold, "{b}", "{/b}"}, {kStyleItalic, "{i}", "{/i}"}, {kStyleUnderline, "{u}", "{/u}"}};

// Whether the characters from i on (of size in all) spell one of the
// binder's marks.
bool SpellsMark(const StyledChar* line, size_t size, size_t i) {
  for (const std::string_view token : kMarkTokens) {
    if (i + token.size() > size) continue;
    bool same = true;
    for (size_t k = 0; same && k < token.size(); ++k) same = line[i + k].ch == static_cast<unsigned char>(token[k]);
    if (same) return true;
  }
  return false;
}

// Appends ASCII markup that stands at one source place.
void Put(MarkupLine& line, std::string_view markup, SourcePlace at) {
  line.text += markup;
  line.places.insert(line.places.end(), markup.size(), at);
}

// The marks that switch from one set of styles to another.
void SwitchStyle(MarkupLine& line, uint8_t from, uint8_t to, SourcePlace at) {
  if (from == to) return;
  for (const StyleMark& m : kStyleMarks) {
    if ((from & m.bit) && !(to & m.bit)) Put(line, m.off, at);
  }
  for (const StyleMark& m : kStyleMarks) {
    if (!(from & m.bit) && (to & m.bit)) Put(line, m.on, at);
  }
}

// A line that wrapping gives, with the places of the characters it took.
MarkupLine PlacedPiece(const MarkupLine& whole, const WrappedLine& piece) {
  MarkupLine line{piece.text, {}};
  if (whole.places.empty()) return line;
  const size_t first = std::min(static_cast<size_t>(std::max(piece.column, 1) - 1), whole.places.size() - 1);
  line.places.assign(piece.reopened, whole.places[first]);
  size_t k = first;
  for (size_t pos = piece.reopened; pos < piece.text.size(); ++k) {
    if (static_cast<unsigned char>(piece.text[pos]) < 0x80) {
      ++pos;
    } else {
      DecodeWholeUtf8(piece.text, pos);
    }
    line.places.push_back(whole.places[std::min(k, whole.places.size() - 1)]);
  }
  return line;
}

}  // namespace

void AppendSourceChar(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch == kBadUtf8) {
    out += '\xFF';
  } else {
    AppendUtf8(out, ch);
  }
}

namespace {

// MarkupOf the characters from text on, size of them (taken in place, not
// copied out of a longer text).
MarkupLine MarkupOfChars(const StyledChar* text, size_t size) {
  MarkupLine line;
  line.text.reserve(size);
  line.places.reserve(size);
  uint8_t style = 0;
  for (size_t i = 0; i < size; ++i) {
    const StyledChar& c = text[i];
    if (c.style != style) SwitchStyle(line, style, c.style, c.place);
    style = c.style;
    if (c.ch == '\\') {
      Put(line, "{\\}", c.place);
    } else if (c.ch == '{' && SpellsMark(text, size, i)) {
      Put(line, "\\{", c.place);
    } else {
      if (c.ch < 0x80) {
        line.text.push_back(static_cast<char>(c.ch));
      } else {
        AppendSourceChar(line.text, c.ch);
      }
      line.places.push_back(c.place);
    }
  }
  const SourcePlace after = size == 0 ? SourcePlace{} : SourcePlace{text[size - 1].place.line, text[size - 1].place.column + 1};
  SwitchStyle(line, style, 0, after);
  return line;
}

}  // namespace

MarkupLine MarkupOf(const StyledText& text) { return MarkupOfChars(text.data(), text.size()); }

void Append(MarkupLine& line, const MarkupLine& more) {
  line.text += more.text;
  line.places.insert(line.places.end(), more.places.begin(), more.places.end());
}

int WidthOf(const MarkupLine& line, WidthRule rule) { return BoundLineWidth(line.text, rule); }

std::vector<MarkupLine> WrapStyled(const StyledText& text, int width, WidthRule rule) {
  std::vector<MarkupLine> lines;
  for (size_t from = 0; from < text.size();) {
    size_t end = from;
    while (end < text.size() && text[end].ch != '\n') ++end;
    size_t first = from, last = end;
    while (first < last && text[first].ch == ' ') ++first;
    while (last > first && text[last - 1].ch == ' ') --last;
    const MarkupLine whole = MarkupOfChars(text.data() + first, last - first);
    if (whole.text.empty()) {
      lines.emplace_back();
    } else {
      for (const WrappedLine& piece : WrapLine(whole.text, std::max(width, 1), 1, rule)) {
        lines.push_back(PlacedPiece(whole, piece));
      }
    }
    from = end + 1;
  }
  return lines;
}

std::vector<MarkupLine> BreakWide(const StyledText& line, int width, WidthRule rule) {
  width = std::max(width, 1);
  MarkupLine whole = MarkupOf(line);
  // Printable ASCII takes a column a character by either rule: a line of it
  // no longer than the page fits without measuring its markup.
  const bool narrow = line.size() <= static_cast<size_t>(width) &&
                      std::all_of(line.begin(), line.end(), [](const StyledChar& c) { return c.ch >= ' ' && c.ch <= '~'; });
  if (narrow || WidthOf(whole, rule) <= width) {
    std::vector<MarkupLine> lines;
    lines.push_back(std::move(whole));
    return lines;
  }
  size_t indent = 0;
  while (indent < line.size() && line[indent].ch == ' ') ++indent;
  if (indent * 2 > static_cast<size_t>(width)) indent = 0;
  const StyledText prefix(line.begin(), line.begin() + static_cast<long>(indent));
  std::vector<MarkupLine> lines;
  const StyledText body(line.begin() + static_cast<long>(indent), line.end());
  for (const MarkupLine& piece : WrapStyled(body, width - static_cast<int>(indent), rule)) {
    MarkupLine placed = MarkupOf(prefix);
    Append(placed, piece);
    lines.push_back(std::move(placed));
  }
  return lines;
}

void AddTextLine(Translation& out, const MarkupLine& line, SourcePlace where) {
  // Trailing blanks are one place each; the rest is appended where it lies.
  size_t size = line.text.size();
  while (size > 0 && line.text[size - 1] == ' ') --size;
  const size_t placed = line.places.size() - (line.text.size() - size);
  MarkupPlaces places{placed == 0 ? where : line.places.front(), {}};
  places.chars.reserve(placed + 1);
  if (size > 0 && line.text[0] == '@') {
    out.markup += '@';
    places.chars.push_back(line.places.front());
  }
  places.chars.insert(places.chars.end(), line.places.begin(), line.places.begin() + static_cast<long>(placed));
  out.markup.append(line.text, 0, size);
  out.markup += '\n';
  out.places.push_back(std::move(places));
}

void AddDirective(Translation& out, std::string_view name, const StyledText& value, SourcePlace where) {
  MarkupPlaces places{where, {}};
  const std::string head = Cat("@", name, " ");
  places.chars.assign(head.size(), where);
  out.markup += head;
  for (const StyledChar& c : value) {
    AppendSourceChar(out.markup, c.ch);
    places.chars.push_back(c.place);
  }
  out.markup += '\n';
  out.places.push_back(std::move(places));
  if (name == "title") out.titleSet = true;
}

StyledText Styled(std::string_view utf8, uint8_t style, SourcePlace first) {
  StyledText text;
  AppendStyled(text, utf8, style, first);
  return text;
}

void AppendStyled(StyledText& text, std::string_view utf8, uint8_t style, SourcePlace first) {
  // Room for the most characters, grown as push_back grows it: a text
  // appended to run by run is not moved once a run.
  const size_t most = text.size() + utf8.size();
  if (text.capacity() < most) text.reserve(std::max(most, text.capacity() * 2));
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = static_cast<unsigned char>(utf8[pos]) < 0x80 ? static_cast<unsigned char>(utf8[pos++])
                                                                       : DecodeWholeUtf8(utf8, pos);
    text.push_back(StyledChar{ch, style, first});
    if (first.line > 0) ++first.column;
  }
}

std::string PlainOf(const StyledText& text) {
  std::string s;
  for (const StyledChar& c : text) AppendSourceChar(s, c.ch);
  return s;
}

StyledText ShortName(const StyledText& heading, size_t capacity, std::string_view what, WidthRule rule,
                     Translation& out) {
  StyledText name;
  for (StyledChar c : heading) {
    if (c.ch == '\n' || c.ch == '\t') c.ch = ' ';
    if (c.ch == ' ' && (name.empty() || name.back().ch == ' ')) continue;
    c.style = 0;
    name.push_back(c);
  }
  while (!name.empty() && name.back().ch == ' ') name.pop_back();
  size_t length = 0, fit = 0;  // fit: the characters that fit, stand-ins counted as bound
  for (const StyledChar& c : name) {
    length += static_cast<size_t>(BoundCharWidth(c.ch, rule));
    fit += length <= capacity;  // a mark of no columns goes with its character
  }
  if (length <= capacity) return name;
  const std::string whole = PlainOf(name);
  const size_t characters = name.size();
  // Cut at the last space when that keeps most of the room, else mid-word.
  size_t cut = fit;
  while (cut > fit * 2 / 3 && name[cut].ch != ' ') --cut;
  if (name[cut].ch != ' ') cut = fit;
  name.resize(cut);
  while (!name.empty() && name.back().ch == ' ') name.pop_back();
  const std::string size = length == characters || rule == WidthRule::kStandIns
                               ? Cat(length, " characters long")
                               : Cat(length, " columns wide");
  Note(out, false, heading.empty() ? SourcePlace{} : heading[0].place,
       Cat(what, " '", whole, "' is ", size, ", cut to ", capacity, ": '", PlainOf(name), "'"));
  return name;
}

void Note(Translation& out, bool error, SourcePlace at, std::string message) {
  out.diagnostics.push_back(Diagnostic{error, at.line, at.column, std::move(message)});
}

void PlaceDiagnostics(const Translation& translation, std::vector<Diagnostic>& diagnostics) {
  for (Diagnostic& d : diagnostics) {
    if (d.line < 1 || static_cast<size_t>(d.line) > translation.places.size()) {
      d.line = d.column = 0;
      continue;
    }
    const MarkupPlaces& p = translation.places[static_cast<size_t>(d.line) - 1];
    SourcePlace at = p.start;
    if (d.column < 1) {
      at.column = 0;
    } else if (static_cast<size_t>(d.column) <= p.chars.size()) {
      at = p.chars[static_cast<size_t>(d.column) - 1];
    } else if (!p.chars.empty()) {
      at = p.chars.back();
      at.column += d.column - static_cast<int>(p.chars.size());
    }
    d.line = at.line;
    d.column = at.line > 0 ? at.column : 0;
  }
}

}  // namespace quire
