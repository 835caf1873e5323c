// The input field. The cursor always stands on the cell of pos, the 1-based
// index in the text where the next character goes, so every key ends by
// putting it there. Everything is written at the cursor in consoleColour.
// A field is kept to end by column 79: console output wraps after column 80,
// and on the bottom row that would scroll the whole screen. While it is
// edited the field is an open part of the screen: a resize draws it again
// with its prompt and text, on the new bottom row when it stood on the old.
// A Unicode field keeps its text in a FieldText and draws the part in view
// again after every key, in consoleColour, with WriteUtf8At.
#include "screen/input_field.h"

#include <algorithm>

#include "screen/field_text.h"
#include "screen/keyboard.h"

namespace quire {

namespace {

constexpr uint8_t kHiddenTilde = 126;
constexpr uint8_t kDelChar = 127;

struct Field {
  explicit Field(Screen& s) : screen(s) {}
  Screen& screen;
  int first = 1;             // the field's first column
  int row = 1;
  int width = 0;
  std::string initial;
  std::string text;
  int pos = 1;               // 1..width, or length + 1 after a full initial text
  bool firstKey = true;      // typing at once replaces the initial text
  bool pasting = false;      // between the terminal's paste marks
  bool pasteFull = false;    // the paste reached the field's end or its first line end
  FieldChars chars = FieldChars::kText;
  FieldText unicode;         // a Unicode field's text; text and pos are unused then
  // What a resize draws again: the prompt before the field (EditLine), and
  // whether the field stands on the bottom row, which it then follows.
  std::string_view prompt;
  int promptColumn = 1;
  uint8_t promptColour = 0x0F;
  bool onBottomRow = false;
};

int Length(const Field& f) { return static_cast<int>(f.text.size()); }

bool IsUnicode(const Field& f) { return f.chars == FieldChars::kUnicode; }

void PlaceCursor(Field& f) {
  const int offset = IsUnicode(f) ? FieldCursorColumn(f.unicode) : f.pos - 1;
  MoveCursor(f.screen, std::min(f.first + offset, kColumns), f.row);
}

// A Unicode field's characters in view in attr, the rest of it blank.
void DrawUnicode(Field& f, uint8_t attr) {
  const int last = f.first + f.width - 1;
  const int end = WriteUtf8At(f.screen, f.first, f.row, attr, FieldUtf8(f.unicode, f.unicode.shown), last);
  if (end <= last) WriteAt(f.screen, end, f.row, attr, Blanks(last - end + 1));
}

// Writes the text again from the first column, then blanks spaces after it.
void Rewrite(Field& f, int blanks) {
  WriteXY(f.screen, f.first, f.row, f.text);
  WriteConsole(f.screen, Blanks(std::max(blanks, 0)));
}

void TypeChar(Field& f, uint8_t ch) {
  if (f.pos > f.width) return;
  if (!f.screen.insertMode) {
    if (f.pos <= Length(f)) {
      f.text[f.pos - 1] = static_cast<char>(ch);
    } else {
      f.text += static_cast<char>(ch);
    }
    WriteXY(f.screen, f.first + f.pos - 1, f.row, std::string(1, static_cast<char>(ch)));
    if (f.pasting && f.pos == f.width) f.pasteFull = true;
  } else {
    if (Length(f) >= f.width) return;
    f.text.insert(f.text.begin() + (f.pos - 1), static_cast<char>(ch));
    Rewrite(f, 0);
  }
  // On the last cell the cursor stays, so the next character replaces this one.
  if (f.pos < f.width) ++f.pos;
}

void RubOut(Field& f) {
  if (f.pos <= 1) return;
  --f.pos;
  f.text.erase(f.pos - 1, 1);
  Rewrite(f, 1);
}

void RestoreInitial(Field& f) {
  f.text = f.initial;
  Rewrite(f, f.width - Length(f));
}

void DeleteChar(Field& f) {
  if (f.pos <= Length(f)) f.text.erase(f.pos - 1, 1);
  Rewrite(f, 1);
}

void ToggleInsert(Field& f) { f.screen.insertMode = !f.screen.insertMode; }

void MoveLeft(Field& f) {
  if (f.pos != 1) --f.pos;
}

void MoveRight(Field& f) {
  if (f.pos < f.width && f.pos < Length(f) + 1) ++f.pos;
}

void MoveHome(Field& f) { f.pos = 1; }

void MoveEnd(Field& f) { f.pos = Length(f) < f.width ? Length(f) + 1 : std::max(Length(f), 1); }

void RestoreUnicode(Field& f) { f.unicode = FieldFromUtf8(f.initial); }

// The Unicode field's editing keys, each on its FieldText.
template <void (*Edit)(FieldText&)>
void OnUnicode(Field& f) {
  Edit(f.unicode);
}

struct EditingKey {
  uint8_t code;
  bool extended;
  void (*apply)(Field&);    // on a PC field
  void (*unicode)(Field&);  // on a Unicode field
};

constexpr EditingKey kEditingKeys[] = {
    {kBackspace, false, RubOut, OnUnicode<RubOutFieldChar>},
    {kEsc, false, RestoreInitial, RestoreUnicode},
    {scan::kDel, true, DeleteChar, OnUnicode<DeleteFieldChar>},
    {scan::kIns, true, ToggleInsert, ToggleInsert},
    {scan::kLeft, true, MoveLeft, OnUnicode<FieldLeft>},
    {scan::kRight, true, MoveRight, OnUnicode<FieldRight>},
    {scan::kHome, true, MoveHome, OnUnicode<FieldHome>},
    {scan::kEnd, true, MoveEnd, OnUnicode<FieldEnd>},
};

bool EndsInput(uint8_t key, bool extended) {
  if (extended) return key == scan::kUp || key == scan::kDown;
  return key == kEnter || key == kEsc;
}

// A character code the field takes.
bool Typable(const Field& f, uint8_t key) {
  return InTypableChars(key) || (key == kHiddenTilde && f.chars != FieldChars::kText);
}

// The character a Unicode field takes from key, or 0.
char32_t UnicodeTyped(const Key& key) {
  const char32_t ch = TypedChar(key);
  return ch != 0 && TakesChar(ch) ? ch : 0;
}

// Inside a paste only characters count, up to the field's end or the
// pasted text's first line end: a pasted line end must not end the input,
// and a long text must not run over the field's last cell (a Unicode
// field's text scrolls, and ends at kMostFieldBytes instead).
bool TakePasted(Field& f, const Key& key) {
  if (key.extended || f.pasteFull) return false;
  if (key.code == kEnter || key.code == '\n') {
    f.pasteFull = true;
    return false;
  }
  if (key.code == kUntypableKey.code) return true;
  return IsUnicode(f) ? UnicodeTyped(key) != 0 : Typable(f, key.code);
}

// A character the field cannot take: one the PC character set lacks (the
// bell), 127, and '~' where Typable leaves it out.
bool IsRefusedChar(const Field& f, uint8_t key, bool extended) {
  if (extended || Typable(f, key)) return false;
  return key == kUntypableKey.code || key == kHiddenTilde || key == kDelChar;
}

// One key: the first-key rule, a character, the bell or an editing key. A
// refused character changes nothing, so the offered text is still replaced
// by the next character typed.
void ApplyKey(Field& f, uint8_t key, bool extended) {
  if (IsRefusedChar(f, key, extended)) {
    if (key == kUntypableKey.code) SoundBell(f.screen);
    return;
  }
  const bool typable = !extended && Typable(f, key);
  if (f.firstKey && typable) {
    f.text.clear();
    f.pos = 1;
    WriteXY(f.screen, f.first, f.row, Blanks(f.width));
    MoveCursor(f.screen, f.first, f.row);
  }
  f.firstKey = false;
  if (typable) {
    TypeChar(f, key);
  } else {
    for (const EditingKey& e : kEditingKeys) {
      if (e.code == key && e.extended == extended) e.apply(f);
    }
  }
}

// The width that keeps a field starting at column first inside column 79.
int FitWidth(int first, int width) { return std::clamp(width, 0, std::max(kColumns - first, 0)); }

// After a resize: the prompt, the field with its text as edited so far in
// consoleColour (the field's colour while it is edited), and the cursor.
void RedrawField(void* context, Screen& screen) {
  Field& f = *static_cast<Field*>(context);
  if (f.onBottomRow) f.row = screen.rows;
  if (!f.prompt.empty()) WriteAt(screen, f.promptColumn, f.row, f.promptColour, f.prompt);
  if (IsUnicode(f)) {
    DrawUnicode(f, screen.consoleColour);
  } else {
    WriteAt(screen, f.first, f.row, screen.consoleColour, f.text);
    WriteAt(screen, f.first + Length(f), f.row, screen.consoleColour, Blanks(f.width - Length(f)));
  }
  PlaceCursor(f);
}

// One key on a Unicode field, by the rules of ApplyKey: bytes that are no
// character and a character the field refuses ring the bell and change
// nothing; a typed character first replaces the offered text. The field is
// drawn again, scrolled to keep the cursor in view.
void ApplyUnicodeKey(Field& f, const Key& key) {
  const char32_t ch = UnicodeTyped(key);
  if (!key.extended && key.code == kUntypableKey.code && ch == 0) {
    SoundBell(f.screen);
    return;
  }
  if (f.firstKey && ch != 0) f.unicode = FieldText{};
  f.firstKey = false;
  if (ch != 0) {
    // A full text takes no more, as a full PC field does.
    TypeFieldChar(f.unicode, ch, f.screen.insertMode);
  } else {
    for (const EditingKey& e : kEditingKeys) {
      if (e.code == key.code && e.extended == key.extended) e.unicode(f);
    }
  }
  ScrollField(f.unicode, f.width);
  DrawUnicode(f, f.screen.consoleColour);
}

// Shows the initial text, cut to what the field holds, with the cursor after it.
void StartText(Field& f, std::string_view initial) {
  if (IsUnicode(f)) {
    f.unicode = FieldFromUtf8(initial);
    f.initial = FieldUtf8(f.unicode);
    ScrollField(f.unicode, f.width);
    DrawUnicode(f, f.screen.consoleColour);
    PlaceCursor(f);
    return;
  }
  f.initial = initial.substr(0, static_cast<size_t>(f.width));
  f.text = f.initial;
  WriteXY(f.screen, f.first, f.row, f.text);
  f.pos = Length(f) + 1;
}

// Edits in f, which the caller has placed; gives the text as it ends.
std::string RunField(Field& f, std::string_view initial, uint8_t& key) {
  Screen& screen = f.screen;
  f.onBottomRow = f.row == screen.rows;
  StartText(f, initial);
  ShowCursor(screen);
  PushRedraw(screen, Redraw{RedrawField, &f});
  for (;;) {
    const uint8_t k = ReadKey(screen);
    const Key typed = screen.lastKey;
    const bool extended = screen.extendedKey;
    if (extended && (k == scan::kPasteStart || k == scan::kPasteEnd)) {
      f.pasting = k == scan::kPasteStart;
      f.pasteFull = false;
      continue;
    }
    if (f.pasting && !TakePasted(f, typed)) continue;
    if (IsUnicode(f)) {
      ApplyUnicodeKey(f, typed);
    } else {
      ApplyKey(f, k, extended);
    }
    if (EndsInput(k, extended)) {
      key = k;
      PopRedraw(screen);
      return IsUnicode(f) ? FieldUtf8(f.unicode) : f.text;
    }
    PlaceCursor(f);
  }
}

}  // namespace

void WriteXY(Screen& screen, int column, int row, std::string_view text) {
  MoveCursor(screen, column, row);
  WriteConsole(screen, text);
}

std::string EditField(Screen& screen, int column, int row, int width, std::string_view initial,
                      uint8_t& key, FieldChars chars) {
  MoveCursor(screen, column, row);
  Field f(screen);
  f.chars = chars;
  f.first = CursorColumn(screen);
  f.row = CursorRow(screen);
  f.width = FitWidth(f.first, width);
  return RunField(f, initial, key);
}

void EditLine(Screen& screen, int column, int row, int width, std::string_view prompt,
              std::string& text, uint8_t& key, FieldChars chars) {
  MoveCursor(screen, column, row);
  const uint8_t callerColour = screen.consoleColour;
  Field f(screen);
  f.chars = chars;
  f.prompt = prompt;
  f.promptColumn = column;
  f.promptColour = static_cast<uint8_t>((callerColour & 0x70) | 0x0F);
  screen.consoleColour = f.promptColour;
  WriteConsole(screen, prompt);
  const int fieldColumn = column + static_cast<int>(prompt.size());
  width = FitWidth(fieldColumn, width);
  screen.consoleColour = IsColourDisplay(screen) ? MakeAttr(15, 1) : MakeAttr(0, 7);
  WriteConsole(screen, Blanks(width));
  MoveCursor(screen, fieldColumn, row);
  f.first = CursorColumn(screen);
  f.row = CursorRow(screen);
  f.width = width;
  text = RunField(f, text, key);
  // A resize may have moved the field to another bottom row.
  row = f.row;
  screen.consoleColour = callerColour;
  WriteXY(screen, column, row, prompt);
  if (IsUnicode(f)) {
    // The text from its start, as much as the field shows.
    f.unicode.shown = 0;
    DrawUnicode(f, callerColour);
    MoveCursor(screen, f.first + width, row);
    return;
  }
  WriteConsole(screen, text);
  WriteConsole(screen, Blanks(width - static_cast<int>(text.size())));
}

}  // namespace quire
