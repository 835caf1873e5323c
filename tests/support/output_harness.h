// The output commands on the headless screen: keys for their questions,
// keys pressed in the middle of a save or a print (at a chosen poll of the
// keyboard), the screen at every key wait and the bottom row at every poll,
// a fresh folder for the files they write, and Unicode manuscripts.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "manuscript/unicode.h"
#include "output/commands.h"
#include "support/harness.h"
#include "support/snooper.h"
#include "support/unicode_manuscript.h"
#include "viewer/page.h"
#include "viewer/start.h"

namespace quire {

// The keyboard as a long operation polls it: no key is waiting except the
// ones pressed at a given poll, which are read at once.
struct PollSnooper : Snooper {
  Headless* headless = nullptr;
  int polls = 0;
  std::map<int, Key> keyAt;             // a key pressed just before poll n (1-based)
  std::vector<std::string> bottomRows;  // the bottom row at every poll
  std::vector<uint8_t> firstAttrs;      // the attribute of its column 1
};

inline bool PollKeyboard(void* context, const Screen& screen) {
  PollSnooper& s = *static_cast<PollSnooper*>(context);
  ++s.polls;
  s.bottomRows.push_back(RowText(screen, screen.rows));
  s.firstAttrs.push_back(CellAt(screen, 1, screen.rows)->attr);
  const auto pressed = s.keyAt.find(s.polls);
  if (pressed == s.keyAt.end()) return false;
  s.headless->keys.push_front(pressed->second);
  return true;
}

struct OutputReader : Harness {
  PollSnooper snooper;
  std::string statusLine;
  SaveFileState save;

  explicit OutputReader(Manuscript m, int rows = 25) : Harness(std::move(m), rows) {
    AddCommands(OutputCommands(save));
    StartViewer(viewer, {});
    statusLine = Row(rows);
    Snoop(screen, snooper);
    snooper.headless = &headless;
    screen.device.keyWaiting = PollKeyboard;
  }
  void Keys(std::string_view keys) { PushKeys(headless, keys); }
  void PressAtPoll(int poll, Key key) { snooper.keyAt[poll] = key; }
  // The bottom row as the reader saw it at key wait i (from 0; -1 the last).
  std::string RowAtWait(int i) const {
    return snooper.waits.at(i < 0 ? snooper.waits.size() + i : i).Row(screen.rows);
  }
  // The bottom row at every key wait.
  std::vector<std::string> Waits() const {
    std::vector<std::string> rows;
    for (size_t i = 0; i < snooper.waits.size(); ++i) rows.push_back(RowAtWait(static_cast<int>(i)));
    return rows;
  }
};

// A fresh folder under /tmp, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/qo-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  // Folders that a test closed are opened again first, so that all goes.
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const auto open = [&](const fs::path& folder) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    };
    open(path);
    for (fs::recursive_directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) open(it->path());
    }
    fs::remove_all(path, ignored);
  }
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The bytes of a file, or nothing when it cannot be read.
inline std::optional<std::string> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quire
