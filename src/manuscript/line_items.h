// Reading a line of either kind as a sequence of items: characters as
// Unicode scalars with their widths, style switches, and the classic kind's
// TAB and hidden '~'. The placement, the search and the output walk these
// items and need not know the kind. Widths are columns of the endless row.
//
// Classic lines: a code is mapped through the PC table; a word code gives
// its word's characters, one item each, marked with the word's length so
// that the placement can keep its right-edge rule for words; a TAB is one
// item eight columns wide; '~' is a Hidden item, no columns wide.
// Unicode lines: widths come from libutf8proc (a combining mark 0, a wide
// character 2); a byte that is not UTF-8 is U+FFFD; a control byte other
// than a style switch is two items, '^' and its letter; C1 controls, the
// line and paragraph separators and the bidirectional controls are U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "manuscript/manuscript.h"

namespace quire {

enum class ItemKind : uint8_t {
  Char,    // a character shown in `width` columns
  Tab,     // classic only: a stored TAB, eight blank columns
  Style,   // a style switch, no columns
  Hidden,  // classic only: the stored '~', which shows nothing
};

struct LineItem {
  ItemKind kind = ItemKind::Char;
  char32_t ch = 0;         // the character; '\t' for Tab, '~' for Hidden, 0 for Style
  uint8_t width = 0;       // Char 0, 1 or 2; Tab 8; Style and Hidden 0
  uint8_t style = 0;       // Style: the switch, a StyleCode
  uint8_t code = 0;        // classic: the PC code shown (a word's own character); Unicode: 0
  uint8_t wordLength = 0;  // classic, a character of a word code: the word's length; else 0
  uint8_t wordIndex = 0;   // its place in the word, from 0
};

// A line being read. It keeps the line's bytes alive until it is dropped.
struct LineReader {
  const Manuscript* manuscript = nullptr;
  std::shared_ptr<const void> keep;  // the decoded piece of a Unicode line
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  size_t next = 0;       // the next stored byte
  bool literal = false;  // classic: a literal line, no word codes
  bool unicode = false;
  uint8_t word = 0;      // classic: the word code being given, 0 when none
  uint8_t wordAt = 0;    // its next character
  char32_t pending = 0;  // the letter after '^' of a control byte
};

// Starts reading line n; a line outside 1..TotalLines has no items.
LineReader StartReading(const Manuscript& manuscript, LineNumber n);
// The next item; false after the last.
bool ReadItem(LineReader& reader, LineItem& item);

// Line n as UTF-8: its characters, a TAB as eight blanks, '~' as '~' (also
// the classic kind's hidden one), the style switches' bytes only with
// keepStyles.
std::string LineText(const Manuscript& manuscript, LineNumber n, bool keepStyles);

// The labels of either kind, in UTF-8 (a classic one's PC codes mapped).
enum class Label : uint8_t { Title, MenuHeader, Section, Info };
// Label `what` number index (0-based; ignored for the title); empty when
// there is none such.
std::string LabelUtf8(const Manuscript& manuscript, Label what, int index);

}  // namespace quire
