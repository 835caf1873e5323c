// The top line and the status line, both in barColour. Top line columns:
// 1-64 the title, 23-64 the section name over it, 65-80 the top hints.
// Status line columns: 1-4 " L: ", 4-13 line number and percentage, 15-53
// the key hints, 54-72 the output hint, 73-80 " <Q>uit ". The hints are
// those of the commands in the table, each in its slot. After a start that
// gave back a kept place, its notice stands over 15-72 until the next key.
// A Unicode manuscript's line numbers have seven digits: "L:" in columns
// 1-2, the number and percentage in 3-14, the hints one column later, and
// the last one without its trailing blank. While more of the text is still
// arriving, " more" stands where the percentage would.
#include "viewer/bars.h"

#include <algorithm>
#include <cmath>

#include "manuscript/line_items.h"
#include "message/message.h"
#include "screen/window.h"
#include "viewer/prompt.h"
#include "viewer/sections.h"

namespace quire {

namespace {

constexpr int kTitleWidth = 64;
// The status line's columns between the figures and " <Q>uit ".
constexpr int kHintsLeft = 15;
constexpr int kHintsRight = 72;

// Where the page came back to, over the hints until the next key.
void ShowPlaceNotice(Viewer& viewer) {
  const uint8_t rows = viewer.state.screenRows;
  WriteAt(*viewer.screen, kHintsLeft, rows, viewer.state.barColour, Blanks(kHintsRight - kHintsLeft + 1));
  CentreText(viewer, kHintsLeft, kHintsRight, rows, viewer.state.barColour,
             PlaceNotice(viewer.state.topLine));
}

// The status line has room for seven-digit line numbers (the Unicode kind).
bool WideFigures(const Viewer& viewer) { return viewer.manuscript->kind == ManuscriptKind::Unicode; }

// The columns of a Unicode manuscript's section names on the top line: the
// common width that padding the names set, else the widest name's.
int UnicodeNameWidth(const Viewer& viewer) {
  if (viewer.state.sectionNameWidth > 0) return viewer.state.sectionNameWidth;
  int width = 0;
  for (int k = 0; k < SectionCount(*viewer.manuscript); ++k) {
    width = std::max(width, WrittenWidth(LabelUtf8(*viewer.manuscript, Label::Section, k)));
  }
  return width;
}

bool HintShown(const Viewer& viewer, const Command& command) {
  return command.hint.shown != nullptr ? command.hint.shown(viewer) : Allowed(viewer, command);
}

// The hints of a slot that show, in rank order (the table's order among equals).
std::vector<std::string_view> Hints(const Viewer& viewer, HintSlot slot) {
  std::vector<const Command*> commands;
  for (const Command& command : viewer.commands) {
    if (command.hint.slot == slot && HintShown(viewer, command)) commands.push_back(&command);
  }
  std::stable_sort(commands.begin(), commands.end(),
                   [](const Command* a, const Command* b) { return a->hint.rank < b->hint.rank; });
  std::vector<std::string_view> hints;
  for (const Command* command : commands) hints.push_back(command->hint.text);
  return hints;
}

// The hints of a slot one after the other, padded or cut to width.
std::string Run(const Viewer& viewer, HintSlot slot, size_t width) {
  std::string run;
  for (const std::string_view hint : Hints(viewer, slot)) run += hint;
  run.resize(width, ' ');
  return run;
}

// The top hints joined by ", ", set to the right of 15 columns, and a blank:
// " <I>nfo, <M>enu " or "         <I>nfo ".
std::string TopHints(const Viewer& viewer) {
  std::string joined;
  for (const std::string_view hint : Hints(viewer, HintSlot::top)) {
    if (!joined.empty()) joined += ", ";
    joined += hint;
  }
  joined.resize(std::min<size_t>(joined.size(), kColumns - kTitleWidth - 1));
  return std::string(kColumns - kTitleWidth - 1 - joined.size(), ' ') + joined + " ";
}

}  // namespace

std::string PlaceNotice(LineNumber line) {
  return "Back at line " + Grouped(line) + "; Home for the start";
}

std::string SectionNameText(std::string_view name) { return "\x15-" + std::string(name); }

int SectionNameColumn(size_t nameLength) {
  return CentredColumn(kSectionNameLeft, kSectionNameRight, nameLength + 2);
}

void ShowBars(Viewer& viewer) {
  const ManuscriptHeader& header = viewer.manuscript->header;
  const uint8_t rows = viewer.state.screenRows;
  const bool unicode = viewer.manuscript->kind == ManuscriptKind::Unicode;
  std::string top(unicode ? std::string_view() : header.title.text());
  top.resize(kTitleWidth, ' ');
  top += TopHints(viewer);
  WriteAt(*viewer.screen, 1, 1, viewer.state.barColour, top);
  // A Unicode title as itself; the header holds it as PC codes.
  if (unicode) {
    WriteUtf8At(*viewer.screen, 1, 1, viewer.state.barColour, LabelUtf8(*viewer.manuscript, Label::Title, 0),
                kTitleWidth);
  }

  const bool wide = WideFigures(viewer);
  std::string bottom = wide ? "L:" : " L: ";
  bottom += Blanks(wide ? 13 : 10);
  bottom += Run(viewer, HintSlot::keys, 39);
  bottom += Run(viewer, HintSlot::output, 19);
  bottom += Run(viewer, HintSlot::end, wide ? 7 : 8);
  CentreText(viewer, 1, kColumns, rows, viewer.state.barColour, bottom);
  if (viewer.places.notice) ShowPlaceNotice(viewer);
  ShowPosition(viewer);
}

void ShowPosition(Viewer& viewer) {
  const ManuscriptHeader& header = viewer.manuscript->header;
  const ViewState& state = viewer.state;
  const LineNumber lines = TotalLines(*viewer.manuscript);
  const bool wide = WideFigures(viewer);
  uint64_t last = uint64_t{state.topLine} + state.screenRows - 3u;
  if (last > lines) last = lines;
  const double percent = std::round(static_cast<double>(last) / static_cast<double>(lines) * 100.0);
  std::string figures = NumberText(static_cast<uint32_t>(last), wide ? 7 : 5);
  // Of a text still arriving the share read is not known yet.
  if (MoreComing(viewer)) {
    figures += " more";
  } else {
    figures += NumberText(static_cast<uint32_t>(percent), 4);
    figures += '%';
  }
  WriteAt(*viewer.screen, wide ? 3 : 4, state.screenRows, state.barColour, figures);

  const int sections = SectionCount(*viewer.manuscript);
  if (sections == 0) return;
  // Of the sections that have names: a start beyond the last name still
  // counts as the last named section.
  const int k = std::clamp<int>(SectionHolding(*viewer.manuscript, state.topLine), 1, sections);
  if (viewer.manuscript->kind != ManuscriptKind::Unicode) {
    const std::string_view name = header.sectionNames[k - 1].text();
    WriteAt(*viewer.screen, SectionNameColumn(name.size()), 1, state.barColour, SectionNameText(name));
    return;
  }
  // A Unicode name as itself, in the room of the common width the menu
  // keeps (cut to 22 columns by a three-column menu, as classic names are),
  // so that each name covers the one before.
  const int width = std::min(UnicodeNameWidth(viewer), kSectionNameRight - kSectionNameLeft - 1);
  const std::string label = LabelUtf8(*viewer.manuscript, Label::Section, k - 1);
  const int column = SectionNameColumn(static_cast<size_t>(width));
  WriteAt(*viewer.screen, column, 1, state.barColour, SectionNameText(Blanks(width)));
  WriteUtf8At(*viewer.screen, column + 2, 1, state.barColour, label, std::min(column + 1 + width, kSectionNameRight));
}

}  // namespace quire
