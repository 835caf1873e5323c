// The section menu: the section names, laid out in one, two or three columns
// over the whole screen, from which the reader picks a section with the
// arrow keys or by typing the first letters of its name. Entries and
// sections are counted from 1; columns 1..80 and rows 1..screenRows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manuscript/manuscript.h"
#include "viewer/viewer.h"

namespace quire {

// The menu's colours: fg on bg for the screen, the frame, the entries and
// the prompt, and the attribute of the highlighted entry.
struct MenuColours {
  uint8_t fg = 15;
  uint8_t bg = 1;
  uint8_t selection = MakeAttr(0, 3);
};

// Where the entries stand: column c (0-based here) holds the entries
// firstEntry[c]..lastEntry[c] from startColumn[c]; the entry in row p of its
// column (p from 1) is on screen row firstRow + p.
struct MenuLayout {
  int columns = 1;
  int startColumn[3] = {};
  int firstEntry[3] = {};
  int lastEntry[3] = {};
  int firstRow = 0;
};

// What one opening of the menu keeps while it is open.
struct SectionMenuState {
  MenuColours colours;
  MenuLayout layout;
  // Typed since the menu opened: up to 20 characters; a Unicode
  // manuscript's UTF-8, up to 20 columns.
  std::string typedPrefix;
};

struct ScreenPlace {
  int column = 1;
  int row = 1;
};

// Gives every section name one width: trailing spaces cut, then all padded
// with spaces to the longest. Sets sectionNameWidth (for a Unicode
// manuscript the columns of its widest name as itself).
void PadSectionNames(Viewer& viewer);

// Opens the menu on currentSection (when there are two sections or more).
// Enter takes the page to the first line of the highlighted section, Esc
// leaves the page where it was; escaped tells which. Ends with the bars and
// the page drawn afresh, the cursor hidden and consoleColour at textColour.
void SectionMenu(Viewer& viewer);
// The inner part of SectionMenu: lays the menu out, draws it and runs its
// keys until Enter or Esc; leaves the choice in currentSection and sets or
// clears escaped.
void ChooseSection(Viewer& viewer, SectionMenuState& menu);

// The colours for this display and the header's menuColours. A menuColours
// of 0 or above 3 is taken as 1 and stored so in the header.
MenuColours ChooseMenuColours(Viewer& viewer);
// The layout for the sections and the screen as they are now. With three
// columns, names longer than 22 characters are cut to 22 in the header
// first (for the rest of the run) and sectionNameWidth becomes 22.
MenuLayout LayOutSectionMenu(Viewer& viewer);
// Draws the whole menu from its state: the blank screen, the frame, the
// header lines, every entry with currentSection highlighted, and the prompt
// with the typed prefix, the cursor shown after it.
void DrawSectionMenu(Viewer& viewer, const SectionMenuState& menu);

// The column and row of entry k.
ScreenPlace MenuEntryPlace(const MenuLayout& layout, int k);
// Writes the stored name of section k at its place, highlighted or not.
void DrawMenuEntry(Viewer& viewer, const SectionMenuState& menu, int k, bool selected);
// The entry that an extended key moves the selection to from entry k of n
// (Up, Down, Home, End, Left, Right); any other key leaves it at k.
int MovedSelection(const MenuLayout& layout, int n, int k, uint8_t scanCode);
// The entry whose name agrees with prefix in the most leading characters
// (a..z taken as A..Z), the lowest number among equals; current when no name
// agrees even in its first character.
int EntryByPrefix(const ManuscriptHeader& header, std::string_view prefix, int current);
// The same for either kind: a Unicode manuscript's names as themselves,
// prefix (UTF-8) and names folded as the search folds them.
int EntryByPrefix(const Manuscript& manuscript, std::string_view prefix, int current);

}  // namespace quire
