// Presenting the cell grid: the bytes that turn what the terminal shows into
// what the grid holds, worked out from the terminal's description and what
// was sent before, and nothing else (no curses window; the locale only as
// the one procedure that encodes a character outside UTF-8), so that they
// are a function of the two states that tests and benchmarks can call.
// A wide character is sent once, from its first cell; a control character
// never reaches the terminal. Only cells that look different are sent; a
// band of rows that moved is scrolled on the terminal where that takes
// fewer bytes than drawing it again; trailing blanks are erased where the
// terminal fills with the current background. Rows and columns are 0-based
// here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace quire {

// The terminal description's strings that presenting uses: those without
// parameters ready to send, the parameterised ones (cup, hpa, cuf, il, dl,
// csr, indn, rin, setaf, setab) as terminfo has them; empty when missing.
struct TerminalStrings {
  std::string cup;         // cursor to row %p1, column %p2
  std::string hpa;         // cursor to column %p1 of this row
  std::string cuf;         // cursor %p1 columns right
  std::string cr;          // cursor to column 0
  std::string cud1;        // cursor one row down
  std::string il1, dl1;    // insert a blank line / delete the line at the cursor
  std::string il, dl;      // the same for %p1 lines
  std::string csr;         // scroll region rows %p1..%p2
  std::string ind, ri;     // scroll the region up / down, at its bottom / top row
  std::string indn, rin;   // the same by %p1 rows
  std::string el;          // erase to the end of the line
  std::string clear;       // erase the screen, cursor to the top left
  std::string sgr0;        // all attributes off, default colours
  std::string bold, rev, smul;
  std::string setaf, setab;  // foreground / background colour %p1
  std::string civis, cnorm;  // cursor hidden / shown
  bool bce = false;          // erasing fills with the current background
};

// How a terminal draws one cell: its colours (terminal colour numbers, -1
// the terminal's default) and attributes.
struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, reverse = false, underline = false;
  bool operator==(const Pen&) const = default;
};

inline constexpr int8_t kNoBlankLook = -2;

// A band of rows that moved together on the grid, as a scroll would move it.
struct Scroll {
  int top = 0, bottom = -1;  // the band of rows that moves
  int by = 0;                // rows up (> 0) or down (< 0)
  int gain = 0;              // about the bytes of the rows that need not be sent again
};

// The presenter's record: the terminal's facts, set once, and what the
// terminal shows now.
struct Presenter {
  TerminalStrings strings;
  int colours = 0;                          // 0 monochrome, 8 or 16
  int terminalRows = 0, terminalColumns = 0;  // the terminal's size
  // Null where the terminal takes UTF-8; else the bytes of a character in
  // the locale's character set, empty where the set lacks it.
  std::string (*inLocale)(char32_t ch) = nullptr;
  std::vector<Cell> shown;                  // the grid as the terminal shows it, a row at each slot
  std::vector<uint8_t> shownSlots;          // per grid row: its slot in shown and shownKeys (a scroll moves these)
  std::vector<uint8_t> shownRow;            // per grid row: 1 when shown holds it
  std::vector<uint64_t> shownHash;          // per grid row: its hash in shown, where shownHashed
  std::vector<uint8_t> shownHashed;
  // per grid row: the stamp of the grid row that shown holds cell for cell,
  // 0 where not known (such a row needs no comparing while the stamp lasts)
  std::vector<uint64_t> shownStamps;
  std::vector<uint8_t> shownKeys;           // per shown cell of a known row: how it shows as a blank (by slot)
  std::vector<int16_t> shownKeyCosts;       // per slot: its keys' cost as a row to send, -1 until asked
  int shownRows = 0;
  bool shownBright = false;                 // the meaning of attribute bit 7 in shown
  Pen pen;                                  // the terminal's current pen
  bool penKnown = false;
  int cursorRow = -1, cursorColumn = -1;    // -1: not known
  int cursorVisible = -1;                   // -1: not known
  std::array<Pen, 256> pens;                // each attribute's pen, for shownBright
  // How a blank in each attribute looks: its pen's background, or
  // kNoBlankLook where reverse video or a line shows on it.
  std::array<int8_t, 256> blankLooks;
  std::array<uint8_t, 256> blankKeys;       // each attribute's key for a blank (present.cpp)
  std::vector<uint8_t> wantedKeys, wantedKeyed;  // the grid rows' keys, worked out in a present as asked for
  std::array<std::string, 16> setafBytes, setabBytes;  // each colour's sequence, once worked out
  // The bytes of pen changes made before, by the pens from and to (key 0: none).
  struct PenChange {
    uint32_t key = 0;
    std::string bytes;
  };
  std::array<PenChange, 32> penChanges;
  // Capabilities of strings with their parameters filled in, by the
  // capability and the parameters (cap nullptr: none). This and the pen
  // changes hold for the strings as they are: ForgetShown after a change.
  struct FilledCap {
    const std::string* cap = nullptr;
    int a = 0, b = 0;
    std::string bytes;
  };
  std::array<FilledCap, 32> filledCaps;
  // Room a present works in, kept so that the next allocates nothing.
  std::vector<uint64_t> wantedHashes;
  std::vector<int> sameAs, distances;
  std::vector<Scroll> scrolls;
};

// A parameterised terminfo string with its parameters filled in, without
// padding; empty when cap is.
std::string CapWith(const std::string& cap, int a, int b = 0);
// The strings of the terminal description in force (setupterm).
TerminalStrings ReadTerminalStrings();
// The strings of a named terminal's description, without taking a terminal
// (for tests and benchmarks); false when there is none.
bool DescribeTerminal(const char* name, TerminalStrings& strings);
// The pen that shows a PC attribute byte on a terminal of colours colours.
Pen PenFor(uint8_t attr, bool brightBackgrounds, int colours);
// The bytes a cell is sent as: its character and marks in UTF-8 or the
// locale's set (a character the set lacks as its stand-in, a wide one then
// followed by a blank, so that it takes its two columns), a control
// character as a blank, a padding cell as nothing.
std::string CellBytes(const Presenter& presenter, const Cell& cell);
// Forgets what the terminal shows, its pen and its cursor: the next present
// starts from a cleared screen.
void ForgetShown(Presenter& presenter);
// Appends to out the bytes that make the terminal show the screen's grid and
// cursor, and notes them as shown.
void PresentGrid(Presenter& presenter, const Screen& screen, std::string& out);

}  // namespace quire
