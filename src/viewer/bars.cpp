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
#include <climits>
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

// Calls each with the text of every hint of a slot that shows, in rank
// order (the table's order among equals). Ranks are few: one pass over
// the table for each, lowest first.
template <typename Each>
void ForEachHint(const Viewer& viewer, HintSlot slot, Each each) {
  for (int last = INT_MIN;;) {
    int rank = INT_MAX;
    bool more = false;
    for (const Command& command : viewer.commands) {
      if (command.hint.slot == slot && command.hint.rank > last && command.hint.rank <= rank) {
        rank = command.hint.rank;
        more = true;
      }
    }
    if (!more) return;
    for (const Command& command : viewer.commands) {
      if (command.hint.slot == slot && command.hint.rank == rank && HintShown(viewer, command)) {
        each(command.hint.text);
      }
    }
    last = rank;
  }
}

// A bar's characters, gathered left to right in place.
struct BarText {
  static constexpr size_t kSize = kColumns;
  char chars[kSize];
  size_t length = 0;
  void Add(std::string_view text) {
    const size_t n = std::min(text.size(), kSize - length);
    std::copy_n(text.begin(), n, chars + length);
    length += n;
  }
  void Pad(size_t to) {
    to = std::clamp(to, length, kSize);
    std::fill(chars + length, chars + to, ' ');
    length = to;
  }
  std::string_view text() const { return {chars, length}; }
};

// The hints of a slot one after the other, padded or cut to width.
void AddRun(const Viewer& viewer, HintSlot slot, size_t width, BarText& bar) {
  const size_t end = bar.length + width;
  ForEachHint(viewer, slot, [&bar, end](std::string_view hint) {
    bar.Add(hint.substr(0, end - std::min(end, bar.length)));
  });
  bar.Pad(end);
}

// The top hints joined by ", ", set to the right of 15 columns, and a blank:
// " <I>nfo, <M>enu " or "         <I>nfo ".
void AddTopHints(const Viewer& viewer, BarText& bar) {
  constexpr size_t kRoom = kColumns - kTitleWidth - 1;
  static_assert(kRoom == 15);
  BarText joined;
  ForEachHint(viewer, HintSlot::top, [&joined](std::string_view hint) {
    if (joined.length > 0) joined.Add(", ");
    joined.Add(hint);
  });
  joined.length = std::min(joined.length, kRoom);
  bar.Pad(bar.length + kRoom - joined.length);
  bar.Add(joined.text());
  bar.Add(" ");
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
  BarText top;
  if (!unicode) top.Add(header.title.text().substr(0, kTitleWidth));
  top.Pad(kTitleWidth);
  AddTopHints(viewer, top);
  WriteAt(*viewer.screen, 1, 1, viewer.state.barColour, top.text());
  // A Unicode title as itself; the header holds it as PC codes.
  if (unicode) {
    WriteUtf8At(*viewer.screen, 1, 1, viewer.state.barColour, LabelUtf8(*viewer.manuscript, Label::Title, 0),
                kTitleWidth);
  }

  const bool wide = WideFigures(viewer);
  BarText bottom;
  bottom.Add(wide ? "L:" : " L: ");
  bottom.Pad(bottom.length + (wide ? 13 : 10));
  AddRun(viewer, HintSlot::keys, 39, bottom);
  AddRun(viewer, HintSlot::output, 19, bottom);
  AddRun(viewer, HintSlot::end, wide ? 7 : 8, bottom);
  CentreText(viewer, 1, kColumns, rows, viewer.state.barColour, bottom.text());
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
