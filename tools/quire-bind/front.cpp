// What the front ends share: styled text written out as the binder's markup
// with the source place of every markup character, wrapped greedily (each
// line takes as many whole words as fit), the binder's messages moved back
// to those places, and names cut to fit their fields.
#include "front.h"

#include <algorithm>

#include "manuscript/message.h"
#include "screen/charset.h"

namespace quire {

namespace {

constexpr std::string_view kMarkTokens[] = {"{b}", "{/b}", "{i}", "{/i}", "{u}", "{/u}", "{\\}"};

struct StyleMark {
  uint8_t bit;
  std::string_view on, off;
};
constexpr StyleMark kStyleMarks[] = {
    {kStyleBold, "{b}", "{/b}"}, {kStyleItalic, "{i}", "{/i}"}, {kStyleUnderline, "{u}", "{/u}"}};

// Whether the characters from i on spell one of the binder's marks.
bool SpellsMark(const StyledText& line, size_t i) {
  for (const std::string_view token : kMarkTokens) {
    if (i + token.size() > line.size()) continue;
    bool same = true;
    for (size_t k = 0; same && k < token.size(); ++k) same = line[i + k].ch == static_cast<unsigned char>(token[k]);
    if (same) return true;
  }
  return false;
}

// Appends ASCII markup that stands at one source place.
void Put(std::string& text, MarkupPlaces& places, std::string_view markup, SourcePlace at) {
  text += markup;
  places.chars.insert(places.chars.end(), markup.size(), at);
}

// The marks that switch from one set of styles to another.
void SwitchStyle(std::string& text, MarkupPlaces& places, uint8_t from, uint8_t to, SourcePlace at) {
  for (const StyleMark& m : kStyleMarks) {
    if ((from & m.bit) && !(to & m.bit)) Put(text, places, m.off, at);
  }
  for (const StyleMark& m : kStyleMarks) {
    if (!(from & m.bit) && (to & m.bit)) Put(text, places, m.on, at);
  }
}

void EndLine(Translation& out, std::string& text, MarkupPlaces& places) {
  out.markup += text;
  out.markup += '\n';
  out.places.push_back(std::move(places));
}

}  // namespace

void AddTextLine(Translation& out, const StyledText& line, SourcePlace where) {
  size_t end = line.size();
  while (end > 0 && line[end - 1].ch == ' ') --end;
  std::string text;
  MarkupPlaces places{end > 0 ? line[0].place : where, {}};
  uint8_t style = 0;
  for (size_t i = 0; i < end; ++i) {
    const StyledChar& c = line[i];
    SwitchStyle(text, places, style, c.style, c.place);
    style = c.style;
    if (i == 0 && c.ch == '@') {
      Put(text, places, "@@", c.place);
    } else if (c.ch == '\\') {
      Put(text, places, "{\\}", c.place);
    } else if (c.ch == '{' && SpellsMark(line, i)) {
      Put(text, places, "\\{", c.place);
    } else {
      AppendUtf8(text, c.ch);
      places.chars.push_back(c.place);
    }
  }
  const SourcePlace after = end > 0 ? SourcePlace{line[end - 1].place.line, line[end - 1].place.column + 1} : where;
  SwitchStyle(text, places, style, 0, after);
  EndLine(out, text, places);
}

void AddDirective(Translation& out, std::string_view name, const StyledText& value, SourcePlace where) {
  std::string text;
  MarkupPlaces places{where, {}};
  Put(text, places, Cat("@", name, " "), where);
  for (const StyledChar& c : value) {
    AppendUtf8(text, c.ch);
    places.chars.push_back(c.place);
  }
  EndLine(out, text, places);
  if (name == "title") out.titleSet = true;
}

StyledText Styled(std::string_view utf8, uint8_t style, SourcePlace first) {
  StyledText text;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t ch = DecodeUtf8(utf8, pos);
    if (ch == kIncompleteUtf8) {
      ch = kBadUtf8;
      pos = utf8.size();
    }
    text.push_back(StyledChar{ch, style, first});
    if (first.line > 0) ++first.column;
  }
  return text;
}

std::string PlainOf(const StyledText& text) {
  std::string s;
  for (const StyledChar& c : text) AppendUtf8(s, c.ch);
  return s;
}

StyledText ShortName(const StyledText& heading, size_t capacity, std::string_view what, Translation& out) {
  StyledText name;
  for (StyledChar c : heading) {
    if (c.ch == '\n' || c.ch == '\t') c.ch = ' ';
    if (c.ch == ' ' && (name.empty() || name.back().ch == ' ')) continue;
    c.style = 0;
    name.push_back(c);
  }
  while (!name.empty() && name.back().ch == ' ') name.pop_back();
  if (name.size() <= capacity) return name;
  const std::string whole = PlainOf(name);
  const size_t length = name.size();
  // Cut at the last space when that keeps most of the room, else mid-word.
  size_t cut = capacity;
  while (cut > capacity * 2 / 3 && name[cut].ch != ' ') --cut;
  if (name[cut].ch != ' ') cut = capacity;
  name.resize(cut);
  while (!name.empty() && name.back().ch == ' ') name.pop_back();
  Note(out, false, heading.empty() ? SourcePlace{} : heading[0].place,
       Cat(what, " '", whole, "' is ", length, " characters long, cut to ", capacity, ": '", PlainOf(name), "'"));
  return name;
}

std::vector<StyledText> WrapStyled(const StyledText& text, int width) {
  const size_t room = static_cast<size_t>(std::max(width, 1));
  std::vector<StyledText> lines;
  StyledText line;
  bool open = false;  // a line has begun (a hard break may leave it empty)
  size_t i = 0;
  while (i < text.size()) {
    if (text[i].ch == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      ++i;
      continue;
    }
    size_t wordStart = i;
    while (wordStart < text.size() && text[wordStart].ch == ' ') ++wordStart;
    size_t wordEnd = wordStart;
    while (wordEnd < text.size() && text[wordEnd].ch != ' ' && text[wordEnd].ch != '\n') ++wordEnd;
    const size_t gap = line.empty() ? 0 : wordStart - i;
    if (!line.empty() && line.size() + gap + (wordEnd - wordStart) > room) {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.insert(line.end(), text.begin() + static_cast<long>(wordStart - gap), text.begin() + static_cast<long>(wordStart));
    }
    // A word wider than the line is cut where the line ends.
    for (size_t at = wordStart; at < wordEnd;) {
      if (line.size() == room) {
        lines.push_back(std::move(line));
        line.clear();
      }
      const size_t take = std::min(wordEnd - at, room - line.size());
      line.insert(line.end(), text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + take));
      at += take;
    }
    open = open || wordEnd > wordStart;
    i = wordEnd;
  }
  if (!line.empty() || open) lines.push_back(std::move(line));
  return lines;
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
