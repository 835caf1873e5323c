// The program's table of commands, walked as the key loop, the keys box and
// the bars walk it: every key of a command in the keys box acts, a command
// left out of the box does nothing, every allowed command shows its hint on
// the bars and none that the manuscript forbids, and no key runs two commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manuscript/plain_text.h"
#include "support/commands.h"
#include "support/harness.h"
#include "support/snooper.h"
#include "viewer/bars.h"
#include "viewer/keys_box.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {
namespace {

struct Manuscripts {
  const char* what;
  uint8_t outputOptions;
  int sections;
  bool colour;
};

constexpr Manuscripts kManuscripts[] = {
    {"everything allowed", 3, 2, true},
    {"one section, file only, monochrome", 2, 1, false},
    {"no sections, printing only", 1, 0, true},
    {"no output, one section", 0, 1, true},
    {"no output, no sections, monochrome", 0, 0, false},
};

// A reader of 400 long lines at line 100, eight columns sideways, after a
// search for "line 350" and a jump from line 1, with the program's whole
// table.
struct TableReader : Harness {
  SaveFileState save;
  explicit TableReader(const Manuscripts& m)
      : Harness(MakeManuscript(LongLines(), Options(m)), 25, m.colour) {
    viewer.commands = AllCommands(save);
    if (m.sections > 1) PushKeys(headless, "\x1b");  // leaves the menu that start-up opens
    StartViewer(viewer, {});
    ViewState& s = viewer.state;
    s.topLine = 100;
    s.columnOffset = 8;
    s.searchText = "line 350";
    s.upperSearchText = FoldForSearch(s.searchText);
    s.searchFirst = 1;
    s.searchLast = 400;
    viewer.jumps.places[0] = PagePlace{1, 0};
    viewer.jumps.count = 1;
    DrawPage(viewer);
    ShowBars(viewer);
  }
  static std::vector<std::string> LongLines() {
    std::vector<std::string> lines = NumberedLines(400);
    for (std::string& line : lines) line += " " + std::string(100, 'x') + line;
    return lines;
  }
  static FixtureOptions Options(const Manuscripts& m) {
    FixtureOptions o;
    o.title = "T";
    o.outputOptions = m.outputOptions;
    for (int k = 1; k <= m.sections; ++k) o.sections.push_back({"Unit " + std::to_string(k), 50 * k});
    return o;
  }
};

// The screen at the key wait after key, against the one before it; false
// also when the loop ended at once (Q). The keys after it close what it
// opened and leave: Esc closes a question, a box or the menu, then Esc asks
// to quit and Esc says no, or (when the first Esc already asked) y says yes.
enum class Outcome { unchanged, changed, left };
Outcome Press(const Manuscripts& m, CommandKey key) {
  TableReader r(m);
  Snooper snooper;
  Snoop(r.screen, snooper);
  PushKey(r.headless, Key{key.code, key.extended});
  PushKeys(r.headless, "\x1b\x1by");
  PushKeys(r.headless, "q");
  KeyLoop(r.viewer);
  if (snooper.waits.size() == 1) return Outcome::left;
  const KeyWait& before = snooper.waits[0];
  const KeyWait& after = snooper.waits[1];
  const bool same = after.cells == before.cells && after.cursorShown == before.cursorShown &&
                    after.cursorColumn == before.cursorColumn && after.cursorRow == before.cursorRow;
  return same ? Outcome::unchanged : Outcome::changed;
}

std::string KeyName(CommandKey key) {
  return (key.extended ? "extended " : "") + std::to_string(key.code);
}

TEST(CommandTable, EveryKeyOfACommandInTheKeysBoxActs) {
  for (const Manuscripts& m : kManuscripts) {
    TableReader r(m);
    const std::vector<std::string> box = KeysBoxLines(r.viewer);
    bool listed = false;  // the command whose row the next ones share
    for (const Command& command : r.viewer.commands) {
      if (!command.boxKeys.empty()) {
        listed = false;
        std::string keys(command.boxKeys);
        keys.resize(24, ' ');  // the key column's width
        for (const std::string& line : box) listed = listed || line.starts_with(keys);
      }
      EXPECT_EQ(listed, Allowed(r.viewer, command)) << m.what << ": " << command.name;
      for (const CommandKey& key : command.keys) {
        if (key.code == 0) break;
        const Outcome outcome = Press(m, key);
        if (listed) {
          EXPECT_NE(outcome, Outcome::unchanged) << m.what << ": " << command.name << ", key " << KeyName(key);
        } else {
          EXPECT_EQ(outcome, Outcome::unchanged) << m.what << ": " << command.name << ", key " << KeyName(key)
                                                 << " acts though the keys box leaves it out";
        }
      }
    }
  }
}

TEST(CommandTable, TheBarsHintTheAllowedCommandsAndNoOthers) {
  for (const Manuscripts& m : kManuscripts) {
    TableReader r(m);
    const std::string top = r.Row(1).substr(64), status = r.Row(25);
    for (const Command& command : r.viewer.commands) {
      if (command.hint.slot == HintSlot::none) continue;
      const std::string& bar = command.hint.slot == HintSlot::top ? top : status;
      const bool hinted = bar.find(command.hint.text) != std::string::npos;
      // The one hint that shows where its command does nothing: the menu's,
      // for a single section.
      const bool oneSectionMenu = command.name == "section menu" && m.sections == 1;
      EXPECT_EQ(hinted, Allowed(r.viewer, command) || oneSectionMenu)
          << m.what << ": " << command.name << " in '" << bar << "'";
    }
  }
}

TEST(CommandTable, NoKeyRunsTwoCommands) {
  SaveFileState save;
  const std::vector<Command> table = AllCommands(save);
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j = i + 1; j < table.size(); ++j) {
      for (const CommandKey& a : table[i].keys) {
        if (a.code == 0) break;
        for (const CommandKey& b : table[j].keys) {
          if (b.code == 0) break;
          EXPECT_FALSE(a == b) << table[i].name << " and " << table[j].name << ": key " << KeyName(a);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quire
