// The section menu. The layout is that of a 25-row screen, moved to the
// middle of another height (menu/middle.h); the frame, the header lines and
// the prompt row keep to the screen's edges. Names are changed in the
// header for the rest of the run: padded to one width at start-up, cut to
// 22 characters by a three-column layout. A Unicode manuscript's labels are
// drawn as themselves (the header holds them as PC codes), laid out by the
// columns they take: its names are drawn in sectionNameWidth columns, and
// its typed prefix takes any character, by the columns it takes.
#include "menu/section_menu.h"

#include <algorithm>

#include "manuscript/fold.h"
#include "manuscript/line_items.h"
#include "menu/middle.h"
#include "screen/charset.h"
#include "screen/field_text.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "viewer/bars.h"
#include "viewer/colours.h"
#include "viewer/page.h"
#include "viewer/prompt.h"

namespace quire {

namespace {

constexpr std::string_view kMenuPrompt = "Use arrow keys or type letters: ";
constexpr int kPromptColumn = 18;
// The typed prefix's room on the prompt row: characters of a classic
// manuscript, columns of a Unicode one (ten wide characters).
constexpr size_t kMaxTypedPrefix = 20;
constexpr int kThreeColumnWidth = 22;  // the second start column minus the first, minus 2
constexpr uint8_t kHeaderFg = 14;      // yellow on the menu's background

// Every section of either kind: a Unicode manuscript's header holds only
// those that start within its first 65,535 lines.
int SectionCount(const Viewer& v) { return SectionCount(*v.manuscript); }

bool IsUnicode(const Viewer& v) { return v.manuscript->kind == ManuscriptKind::Unicode; }

// Section k's name (1-based) of a Unicode manuscript, trailing blanks cut.
std::string UnicodeName(const Manuscript& m, int k) {
  std::string name = LabelUtf8(m, Label::Section, k - 1);
  const size_t end = name.find_last_not_of(' ');
  name.resize(end == std::string::npos ? 0 : end + 1);
  return name;
}

// Names longer than the three-column limit are cut to it.
void CutNamesForThreeColumns(Viewer& v) {
  if (v.state.sectionNameWidth <= kThreeColumnWidth) return;
  v.state.sectionNameWidth = kThreeColumnWidth;
  // A Unicode name is cut as it is drawn, by columns.
  if (IsUnicode(v)) return;
  ManuscriptHeader& header = v.manuscript->header;
  for (int k = 0; k < header.sectionCount; ++k) {
    TextField<kNameCapacity>& name = header.sectionNames[k];
    name.length = std::min<uint8_t>(name.length, kThreeColumnWidth);
  }
}

// The column that holds entry k.
int ColumnOf(const MenuLayout& layout, int k) {
  int c = 0;
  while (c + 1 < layout.columns && k > layout.lastEntry[c]) ++c;
  return c;
}

// Entry k's row in its column moved to column `to`, or that column's last
// entry when it is shorter.
int SameRowIn(const MenuLayout& layout, int k, int to) {
  const int from = ColumnOf(layout, k);
  return std::min(layout.firstEntry[to] + k - layout.firstEntry[from], layout.lastEntry[to]);
}

bool IsPrefixCharacter(uint8_t key) {
  return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ||
         key == ' ';
}

// Drops the last typed character from the prompt row: back, a space, back.
void WipeLastTyped(Viewer& v) {
  Screen& screen = *v.screen;
  MoveCursor(screen, CursorColumn(screen) - 1, CursorRow(screen));
  WritePrompt(v, " ");
  MoveCursor(screen, CursorColumn(screen) - 1, CursorRow(screen));
}

// The prompt row's column where the typed prefix starts.
constexpr int kPrefixColumn = kPromptColumn + static_cast<int>(kMenuPrompt.size());

// A Unicode prefix drawn over its whole room, the cursor after it.
void DrawUnicodePrefix(Viewer& v, const std::string& prefix) {
  Screen& screen = *v.screen;
  const int row = CursorRow(screen);
  const uint8_t attr = screen.consoleColour;
  WriteAt(screen, kPrefixColumn, row, attr, std::string(kMaxTypedPrefix, ' '));
  MoveCursor(screen, WriteUtf8At(screen, kPrefixColumn, row, attr, prefix), row);
}

// The prefix of a Unicode manuscript after one key: any character the
// field model takes, joined as the screen joins it, so that Backspace
// takes a whole character with its marks. A character that would pass the
// room, a mark with no character to join, and a mark past what a cell
// shows are left out. False when the key changes nothing.
bool EditUnicodePrefix(std::string& prefix, const Key& key) {
  FieldText text = FieldFromUtf8(prefix);
  if (!key.extended && key.code == kBackspace) {
    if (text.chars.empty()) return false;
    RubOutFieldChar(text);
    prefix = FieldUtf8(text);
    return true;
  }
  const char32_t ch = TypedChar(key);
  if (ch == 0 || !TakesChar(ch)) return false;
  if (CharWidth(ch) == 0) {
    int marks = 0;
    for (size_t i = text.chars.size(); i > 0 && CharWidth(text.chars[i - 1]) == 0; --i) ++marks;
    if (marks == static_cast<int>(text.chars.size()) || marks >= kCellMarks) return false;
  } else if (FieldColumns(text, 0, text.chars.size()) + CharWidth(ch) > static_cast<int>(kMaxTypedPrefix)) {
    return false;
  }
  if (!TypeFieldChar(text, ch, true)) return false;
  prefix = FieldUtf8(text);
  return true;
}

// One key of the menu: moves the selection or edits the typed prefix.
void MenuKey(Viewer& v, SectionMenuState& menu, const Key& pressed) {
  uint8_t& current = v.state.currentSection;
  const uint8_t key = pressed.code;
  if (pressed.extended) {
    current = static_cast<uint8_t>(MovedSelection(menu.layout, SectionCount(v), current, key));
  } else if (IsUnicode(v)) {
    const bool shorter = key == kBackspace;
    if (!EditUnicodePrefix(menu.typedPrefix, pressed)) return;
    DrawUnicodePrefix(v, menu.typedPrefix);
    if (!shorter) current = static_cast<uint8_t>(EntryByPrefix(*v.manuscript, menu.typedPrefix, current));
  } else if (IsPrefixCharacter(key)) {
    if (menu.typedPrefix.size() >= kMaxTypedPrefix) return;
    const char typed = static_cast<char>(key);
    WritePrompt(v, std::string_view(&typed, 1));
    menu.typedPrefix += typed;
    current = static_cast<uint8_t>(EntryByPrefix(*v.manuscript, menu.typedPrefix, current));
  } else if (key == kBackspace && !menu.typedPrefix.empty()) {
    menu.typedPrefix.pop_back();
    WipeLastTyped(v);
  }
}

}  // namespace

void PadSectionNames(Viewer& viewer) {
  ManuscriptHeader& header = viewer.manuscript->header;
  size_t width = 0;
  for (int k = 0; k < header.sectionCount; ++k) {
    std::string_view name = header.sectionNames[k].text();
    const size_t end = name.find_last_not_of(' ');
    name = end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
    header.sectionNames[k].length = static_cast<uint8_t>(name.size());
    width = std::max(width, name.size());
  }
  viewer.state.sectionNameWidth = static_cast<uint8_t>(width);
  for (int k = 0; k < header.sectionCount; ++k) {
    TextField<kNameCapacity>& name = header.sectionNames[k];
    std::fill(name.chars.begin() + name.length, name.chars.begin() + width, ' ');
    name.length = static_cast<uint8_t>(width);
  }
  if (viewer.manuscript->kind != ManuscriptKind::Unicode) return;
  int columns = 0;
  for (int k = 1; k <= SectionCount(viewer); ++k) {
    columns = std::max(columns, WrittenWidth(UnicodeName(*viewer.manuscript, k)));
  }
  viewer.state.sectionNameWidth = static_cast<uint8_t>(std::min(columns, 255));
}

MenuColours ChooseMenuColours(Viewer& viewer) {
  if (!IsColourDisplay(*viewer.screen)) return {15, 0, MakeAttr(0, 7)};
  uint8_t& set = viewer.manuscript->header.menuColours;
  // 0 names no colours at all: it is read as 1, like a number above 3.
  if (set == 0 || set > 3) set = 1;
  switch (set) {
    case 2: return {7, 0, MakeAttr(0, 3)};
    case 3: return {15, 4, MakeAttr(0, 7)};
    default: return {15, 1, MakeAttr(0, 3)};
  }
}

MenuLayout LayOutSectionMenu(Viewer& viewer) {
  const int n = SectionCount(viewer);
  MenuLayout layout;
  int heights[3] = {n, 0, 0};  // entries of each column, the first the longest
  int centres[3] = {41, 0, 0};  // each column starts at its centre - w div 2
  if (n <= 15) {
    layout.firstRow = 13 - n / 2 - (n < 9 ? 1 : 0);
  } else if (n <= 30) {
    layout.columns = 2;
    heights[0] = (n + 1) / 2;
    heights[1] = n - heights[0];
    centres[0] = 21;
    centres[1] = 61;
    layout.firstRow = 13 - heights[0] / 2;
  } else {
    CutNamesForThreeColumns(viewer);
    layout.columns = 3;
    heights[0] = (n + 2) / 3;
    heights[1] = (n - heights[0] + 1) / 2;
    heights[2] = n - heights[0] - heights[1];
    centres[0] = 17;
    centres[1] = 41;
    centres[2] = 65;
    layout.firstRow = 13 - heights[0] / 2;
  }
  layout.firstRow += MiddleShift(viewer.state.screenRows);
  int next = 1;
  for (int c = 0; c < layout.columns; ++c) {
    layout.startColumn[c] = centres[c] - viewer.state.sectionNameWidth / 2;
    layout.firstEntry[c] = next;
    next += heights[c];
    layout.lastEntry[c] = next - 1;
  }
  return layout;
}

ScreenPlace MenuEntryPlace(const MenuLayout& layout, int k) {
  const int c = ColumnOf(layout, k);
  return {layout.startColumn[c], layout.firstRow + k - layout.firstEntry[c] + 1};
}

void DrawMenuEntry(Viewer& viewer, const SectionMenuState& menu, int k, bool selected) {
  if (k < 1 || k > SectionCount(viewer)) return;
  const ScreenPlace place = MenuEntryPlace(menu.layout, k);
  const uint8_t attr =
      selected ? menu.colours.selection : MakeAttr(menu.colours.fg, menu.colours.bg);
  if (!IsUnicode(viewer)) {
    WriteAt(*viewer.screen, place.column, place.row, attr, viewer.manuscript->header.sectionNames[k - 1].text());
    return;
  }
  // Padded with blanks to the one width, the highlight covering it whole.
  const int width = viewer.state.sectionNameWidth;
  if (width == 0) return;
  WriteAt(*viewer.screen, place.column, place.row, attr, std::string(static_cast<size_t>(width), ' '));
  WriteUtf8At(*viewer.screen, place.column, place.row, attr, UnicodeName(*viewer.manuscript, k),
              place.column + width - 1);
}

void DrawSectionMenu(Viewer& viewer, const SectionMenuState& menu) {
  Screen& screen = *viewer.screen;
  const ManuscriptHeader& header = viewer.manuscript->header;
  const int rows = viewer.state.screenRows;
  const uint8_t fg = menu.colours.fg, bg = menu.colours.bg;
  FillArea(screen, 1, 1, kColumns, rows, fg, bg, ' ');
  DrawBox(screen, 1, 1, kColumns, rows, fg, bg, kSingleBox);
  for (int j = 0; j < header.menuHeaderCount && j < kMaxMenuHeaderLines; ++j) {
    if (IsUnicode(viewer)) {
      WriteCentredUtf8(screen, 1, kColumns, j + 1, kHeaderFg, bg,
                       LabelUtf8(*viewer.manuscript, Label::MenuHeader, j));
    } else {
      WriteCentred(screen, 1, kColumns, j + 1, kHeaderFg, bg, header.menuHeaderLines[j].text());
    }
  }
  for (int k = 1; k <= SectionCount(viewer); ++k) DrawMenuEntry(viewer, menu, k, false);
  DrawMenuEntry(viewer, menu, viewer.state.currentSection, true);
  screen.consoleColour = MakeAttr(fg, bg);
  MoveCursor(screen, kPromptColumn, rows - 1);
  WritePrompt(viewer, kMenuPrompt);
  if (IsUnicode(viewer)) {
    DrawUnicodePrefix(viewer, menu.typedPrefix);
  } else {
    WritePrompt(viewer, menu.typedPrefix);
  }
  ShowCursor(screen);
}

int MovedSelection(const MenuLayout& layout, int n, int k, uint8_t scanCode) {
  const int c = ColumnOf(layout, k);
  const int last = layout.columns - 1;
  switch (scanCode) {
    case scan::kUp: return k > 1 ? k - 1 : n;
    case scan::kDown: return k < n ? k + 1 : 1;
    case scan::kHome: return 1;
    case scan::kEnd: return n;
    case scan::kLeft: return SameRowIn(layout, k, c > 0 ? c - 1 : last);
    case scan::kRight: return SameRowIn(layout, k, c < last ? c + 1 : 0);
    default: return k;
  }
}

int EntryByPrefix(const ManuscriptHeader& header, std::string_view prefix, int current) {
  int best = current;
  size_t bestCount = 0;
  for (int k = 1; k <= header.sectionCount; ++k) {
    const std::string_view name = header.sectionNames[k - 1].text();
    size_t count = 0;
    while (count < prefix.size() && count < name.size() &&
           FoldKey(static_cast<uint8_t>(prefix[count])) == FoldKey(static_cast<uint8_t>(name[count]))) {
      ++count;
    }
    if (count > bestCount) {
      best = k;
      bestCount = count;
    }
  }
  return best;
}

int EntryByPrefix(const Manuscript& manuscript, std::string_view prefix, int current) {
  if (manuscript.kind != ManuscriptKind::Unicode) return EntryByPrefix(manuscript.header, prefix, current);
  // Folded as the search folds, so that a typed "ж" agrees with "Ж".
  const std::u32string typed = FoldPattern(manuscript, prefix);
  int best = current;
  size_t bestCount = 0;
  for (int k = 1; k <= SectionCount(manuscript); ++k) {
    const std::u32string name = FoldPattern(manuscript, UnicodeName(manuscript, k));
    size_t count = 0;
    while (count < typed.size() && count < name.size() && typed[count] == name[count]) ++count;
    if (count > bestCount) {
      best = k;
      bestCount = count;
    }
  }
  return best;
}

void ChooseSection(Viewer& viewer, SectionMenuState& menu) {
  Screen& screen = *viewer.screen;
  const int n = SectionCount(viewer);
  if (viewer.state.currentSection < 1 || viewer.state.currentSection > n) {
    viewer.state.currentSection = 1;
  }
  menu.layout = LayOutSectionMenu(viewer);
  menu.typedPrefix.clear();
  DrawSectionMenu(viewer, menu);
  // After a resize the menu is laid out and drawn whole for the new height.
  struct Open {
    Viewer& viewer;
    SectionMenuState& menu;
  } open{viewer, menu};
  const auto redraw = [](void* context, Screen&) {
    Open& o = *static_cast<Open*>(context);
    o.menu.layout = LayOutSectionMenu(o.viewer);
    DrawSectionMenu(o.viewer, o.menu);
  };
  PushRedraw(screen, Redraw{redraw, &open});
  uint8_t key = 0;
  bool extended = false;
  do {
    key = ReadKey(screen);
    extended = screen.extendedKey;
    DrawMenuEntry(viewer, menu, viewer.state.currentSection, false);
    MenuKey(viewer, menu, screen.lastKey);
    DrawMenuEntry(viewer, menu, viewer.state.currentSection, true);
  } while (extended || (key != kEnter && key != kEsc));
  PopRedraw(screen);
  viewer.state.escaped = key == kEsc;
  HideCursor(screen);
}

void SectionMenu(Viewer& viewer) {
  if (SectionCount(viewer) < 2) return;
  BlinkOff(*viewer.screen, viewer.state.displayKind);
  SectionMenuState menu;
  menu.colours = ChooseMenuColours(viewer);
  ChooseSection(viewer, menu);
  if (!viewer.state.escaped) viewer.state.topLine = SectionStart(*viewer.manuscript, viewer.state.currentSection);
  // The prompt left consoleColour in the menu's colours.
  UseTextColour(viewer);
  ShowBars(viewer);
  DrawPage(viewer);
}

}  // namespace quire
