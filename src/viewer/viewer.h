// The viewer's one record of state and the record that ties it to the
// screen, the manuscript and the table of commands. Screen rows and columns
// are 1-based; manuscript lines are counted from 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/places.h"
#include "manuscript/growing.h"
#include "manuscript/manuscript.h"
#include "screen/screen.h"
#include "viewer/command_table.h"

namespace quire {

// The furthest sideways scroll of a classic manuscript: TAB adds eight
// only up to 185. A Unicode one scrolls to the end of its longest line on
// the page (ColumnLimit).
inline constexpr uint8_t kMaxColumnOffset = 193;

struct ViewState {
  uint8_t screenRows = 25;       // rows of the screen
  LineNumber topLine = 1;        // manuscript line on screen row 2
  uint16_t columnOffset = 0;     // sideways scroll in columns: classic 0..193, Unicode to the longest line's end
  DisplayKind displayKind = DisplayKind::ColourEga;
  uint8_t savedAttribute = 0x07;  // consoleColour at start, given back at the end
  std::string marginText;        // leftMargin spaces
  uint8_t currentScheme = 0;     // where the prompt colour rule and Alt-C proceed from
  // Colour roles.
  uint8_t textColour = 0x07;
  uint8_t styleColour = 0x0E;
  uint8_t barColour = 0x70;
  uint8_t promptColour = 0x1F;
  uint8_t foundColour = 0x30;
  bool escaped = false;          // the last prompt or question was left with Esc
  // The output range, both ends included.
  LineNumber rangeFirst = 1;
  LineNumber rangeLast = 0;
  // Search state kept between searches.
  std::string searchText;
  std::string upperSearchText;
  bool globalSearch = true;
  LineNumber searchFirst = 1;    // searchRange
  LineNumber searchLast = 0;
  LineNumber resumeLine = 0;     // 0: no search has found its text yet
  // Section menu.
  uint8_t currentSection = 1;
  uint8_t sectionNameWidth = 0;
};

// A scan that found nothing: the text, the lines it looked through and how
// many the manuscript had. The same scan again finds nothing again (a text
// only grows, and then its line count changes).
struct MissedScan {
  const Manuscript* manuscript = nullptr;
  std::string text;
  LineNumber from = 0, last = 0, lines = 0;
  bool operator==(const MissedScan&) const = default;
};

// Where the page stands: what a jump changes and the way back restores.
struct PagePlace {
  LineNumber topLine = 1;
  uint16_t columnOffset = 0;
  bool operator==(const PagePlace&) const = default;
};

// The most jumps the way back remembers; an older one is forgotten.
inline constexpr int kMaxJumps = 20;

// The places the page stood at before its last jumps, the latest at
// count - 1: the key loop's record of the commands it ran that jumped.
struct JumpStack {
  PagePlace places[kMaxJumps];
  int count = 0;
};

// The reader's place kept between runs: where it is read and kept, and what
// this run must know to keep it.
struct PlaceMemory {
  PlaceBook book;               // empty: nothing is read or kept
  int keptScheme = -1;          // the scheme an earlier run kept, -1 none
  bool schemeStepped = false;   // Alt-C was used in this run
  bool firstOpen = false;       // the first screen's command (the section menu) is open
  bool notice = false;          // "Back at line ..." stands on the status line
  uint32_t sectionToCome = 0;   // a kept place's section, given back once the text's sections come; 0 none
};

// What DrawLine drew on a text row, and the stamp the row had then: while
// the row keeps that stamp it shows just that (screen.h).
struct DrawnRow {
  uint64_t stamp = 0;
  const Manuscript* manuscript = nullptr;
  LineNumber line = 0;  // 0: a blank row for a line past the text's end
  uint16_t columnOffset = 0;
  uint8_t textColour = 0, styleColour = 0;
  bool operator==(const DrawnRow&) const = default;
};

struct Viewer {
  Screen* screen = nullptr;
  Manuscript* manuscript = nullptr;
  ViewState state;
  std::vector<Command> commands;  // the program's joined table
  PlaceMemory places;
  JumpStack jumps;
  GrowingText* growing = nullptr;  // the rest of a text still arriving, or none
  // The command that opens first, put off until the text arriving is whole
  // (its sections come with the end); dropped once a key is read.
  const Command* opensWhenWhole = nullptr;
  std::vector<DrawnRow> drawnRows;  // per screen row (viewer/page.h), 0 unused
  MissedScan missed;                // the last scan that found nothing (search/scan.h)
};

// True while more of the text may still come (viewer/loading.h).
inline bool MoreComing(const Viewer& viewer) { return viewer.growing != nullptr && Growing(*viewer.growing); }
// True while the sections of a text still arriving are still to come.
inline bool SectionsComing(const Viewer& viewer) {
  return viewer.growing != nullptr && SectionsToCome(*viewer.growing);
}

// The colour scheme named on the command line, when one is.
struct ColourParameter {
  bool refused = false;  // a single parameter that is not a number 0..18
  bool given = false;    // a scheme number was named
  uint8_t scheme = 0;
};

}  // namespace quire
