// One reading of a line for both kinds. The classic kind's rules (word
// codes, the hidden '~', literal lines) are applied here and nowhere else
// below the viewer; the Unicode kind's bytes are made safe to show here.
#include "manuscript/line_items.h"

#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"
#include "screen/charset.h"

namespace quire {

namespace {

void ClassicChar(uint8_t code, LineItem& item) {
  item = LineItem{};
  item.ch = Cp437ToUnicode(code);
  item.width = 1;
  item.code = code;
}

// A word code is spread over several calls: r.word and r.wordAt remember the place in the word,
// and no stored byte is read until the word is used up.
bool ReadClassicItem(LineReader& r, LineItem& item) {
  if (r.word != 0) {
    const std::string_view word = WordFor(*r.manuscript, r.word);
    ClassicChar(static_cast<uint8_t>(word[r.wordAt]), item);
    item.wordLength = static_cast<uint8_t>(word.size());
    item.wordIndex = r.wordAt;
    // Clearing r.word after the last character sends the next call back to the stored bytes.
    if (++r.wordAt == word.size()) r.word = 0;
    return true;
  }
  if (r.next >= r.length) return false;
  const uint8_t b = r.bytes[r.next++];
  const StoredLine line{r.bytes, r.length, r.literal};
  // A code whose word is empty must not start a word, since the branch above reads word[r.wordAt]
  // unchecked; it goes on to the tests below like any other byte.
  if (IsWordCode(*r.manuscript, line, b) && !WordFor(*r.manuscript, b).empty()) {
    r.word = b;
    r.wordAt = 0;
    // This goes one level deep only: r.word is now set, so the call gives the word's first
    // character.
    return ReadClassicItem(r, item);
  }
  item = LineItem{};
  if (b == kTabCode) {
    item.kind = ItemKind::Tab;
    item.ch = U'\t';
    item.width = 8;
    item.code = b;
  } else if (IsStyleCode(b)) {
    item.kind = ItemKind::Style;
    item.style = b;
  } else if (b == kHiddenChar) {
    item.kind = ItemKind::Hidden;
    item.ch = U'~';
    item.code = b;
  } else {
    ClassicChar(b, item);
  }
  return true;
}

bool ReadUnicodeItem(LineReader& r, LineItem& item) {
  item = LineItem{};
  // This comes before the end test because a control byte may be the line's last: r.next has then
  // reached r.length while its letter is still owed.
  if (r.pending != 0) {
    item.ch = r.pending;
    item.width = 1;
    r.pending = 0;
    return true;
  }
  if (r.next >= r.length) return false;
  size_t used = 1;
  char32_t ch = NextScalar(r.bytes + r.next, r.length - r.next, used);
  r.next += used;
  // Switches are taken out before the control test, which would otherwise show one below 32 as '^'
  // and a letter.
  if (ch < 128 && IsStyleCode(static_cast<uint8_t>(ch))) {
    item.kind = ItemKind::Style;
    item.style = static_cast<uint8_t>(ch);
    return true;
  }
  if (ch < 32 || ch == 127) {
    // Adding '@' (64) maps 0 to 31 onto '@' to '_', so 27 gives '['. The letter is thus never 0,
    // which leaves 0 free to mean that nothing is pending.
    r.pending = ch == 127 ? U'?' : ch + U'@';
    ch = U'^';
  } else if (IsUnsafeChar(ch)) {
    ch = kReplacementChar;
  }
  item.ch = ch;
  // Measured after the replacements above, so the width is that of the character shown, not of the
  // one stored.
  item.width = static_cast<uint8_t>(CharWidth(ch));
  return true;
}

}  // namespace

// The reader keeps a pointer to m and looks words up through it, so m must outlive the reader.
LineReader StartReading(const Manuscript& m, LineNumber n) {
  LineReader r;
  r.manuscript = &m;
  if (m.kind == ManuscriptKind::Unicode) {
    UnicodeLine line = OpenUnicodeLine(m, n);
    r.unicode = true;
    r.bytes = line.bytes;
    r.length = line.length;
    // Handing the piece over to the reader keeps r.bytes valid after the local line is gone.
    r.keep = std::move(line.piece);
    return r;
  }
  const StoredLine line = OpenLine(m, n);
  r.bytes = line.bytes;
  r.length = line.length;
  r.literal = line.literal;
  return r;
}

bool ReadItem(LineReader& r, LineItem& item) {
  return r.unicode ? ReadUnicodeItem(r, item) : ReadClassicItem(r, item);
}

// A Unicode control byte comes out as the two characters it is shown as, not as the byte itself.
std::string LineText(const Manuscript& m, LineNumber n, bool keepStyles) {
  std::string text;
  LineReader r = StartReading(m, n);
  for (LineItem item; ReadItem(r, item);) {
    switch (item.kind) {
      case ItemKind::Style:
        if (keepStyles) text += static_cast<char>(item.style);
        break;
      case ItemKind::Tab: text.append(8, ' '); break;
      case ItemKind::Hidden:
      case ItemKind::Char: AppendUtf8(text, item.ch); break;
    }
  }
  return text;
}

namespace {

template <size_t N, size_t C>
std::string ClassicLabel(const std::array<TextField<N>, C>& fields, uint8_t count, int index) {
  // Both bounds are needed: count is a raw byte of the header and may exceed the C fields the
  // array holds. The negative test comes first because the cast would turn -1 into a huge index.
  if (index < 0 || index >= count || static_cast<size_t>(index) >= C) return {};
  return Cp437ToUtf8(fields[static_cast<size_t>(index)].text());
}

std::string FrontLabel(const std::vector<std::string>& labels, int index) {
  return index >= 0 && static_cast<size_t>(index) < labels.size() ? labels[static_cast<size_t>(index)]
                                                                  : std::string();
}

}  // namespace

std::string LabelUtf8(const Manuscript& m, Label what, int index) {
  // A Unicode manuscript without its Unicode part falls through to the labels of the classic
  // header.
  if (m.kind == ManuscriptKind::Unicode && m.unicode != nullptr) {
    const UnicodeFront& f = m.unicode->front;
    switch (what) {
      case Label::Title: return f.title;
      case Label::MenuHeader: return FrontLabel(f.menuHeaderLines, index);
      case Label::Section: return FrontLabel(f.sectionNames, index);
      case Label::Info: return FrontLabel(f.infoLines, index);
    }
    return {};
  }
  const ManuscriptHeader& h = m.header;
  switch (what) {
    case Label::Title: return Cp437ToUtf8(h.title.text());
    case Label::MenuHeader: return ClassicLabel(h.menuHeaderLines, h.menuHeaderCount, index);
    case Label::Section: return ClassicLabel(h.sectionNames, h.sectionCount, index);
    case Label::Info: return ClassicLabel(h.infoLines, h.infoLineCount, index);
  }
  return {};
}

}  // namespace quire
