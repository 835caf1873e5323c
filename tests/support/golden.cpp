// Screen pictures and their golden files.
#include "support/golden.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace quire {

namespace {

// Draws a terminal screen as text and compares it with a stored picture. ScreenPicture walks the
// cells once, building a grid of characters and a grid of letters that stand for looks, then adds
// a legend and the cursor. CompareWithGolden either writes that picture to the golden file or
// returns a report of the differences, where an empty string means a match.
constexpr const char* kColourNames[] = {
    "black",     "blue",       "green",       "cyan",       "red",           "magenta", "brown", "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};

std::string ColourName(int colour) {
  return colour >= 0 && colour < 16 ? kColourNames[colour] : "default";
}

std::string Describe(const TerminalCell& cell) {
  std::string text = ColourName(cell.fg) + " on " + ColourName(cell.bg);
  if (cell.bold) text += ", bold";
  if (cell.reverse) text += ", reverse";
  return text;
}

std::string GoldenPath(std::string_view name) {
  return std::string(QUIRE_GOLDEN_DIR) + "/" + std::string(name) + ".txt";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ScreenPicture(TerminalSession& s) {
  using Look = std::tuple<int, int, bool, bool>;
  std::map<Look, char> letters;
  std::vector<std::string> legend;
  std::string text = "# " + std::to_string(s.columns) + " x " + std::to_string(s.rows) + "\n";
  std::string colours = "colours\n";
  for (int row = 1; row <= s.rows; ++row) {
    std::string characters = "|", looks = "|";
    for (int column = 1; column <= s.columns; ++column) {
      const TerminalCell cell = CellAt(s, column, row);
      characters += cell.glyph;
      const Look look{cell.fg, cell.bg, cell.bold, cell.reverse};
      // The size is read before the insertion, so the first look gets 'a' and the next new one
      // 'b'; a look seen before keeps its letter. The legend is a separate list because the map
      // sorts by look, not by first appearance.
      auto [at, added] = letters.try_emplace(look, static_cast<char>('a' + letters.size()));
      if (added) legend.push_back(std::string(1, at->second) + ": " + Describe(cell));
      looks += at->second;
    }
    text += characters + "|\n";
    colours += looks + "|\n";
  }
  int column = 0, row = 0;
  CursorPlace(s, column, row);
  std::string picture = text + colours;
  for (const std::string& line : legend) picture += line + "\n";
  picture += CursorVisible(s) ? "cursor at column " + std::to_string(column) + ", row " + std::to_string(row) + "\n"
                              : "cursor hidden\n";
  return picture;
}

std::string CompareWithGolden(TerminalSession& s, std::string_view name) {
  const std::string picture = ScreenPicture(s);
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("QUIRE_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the file; the comparison is then skipped and counts as a
  // match.
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << picture;
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "no golden picture " + path + " (make golden writes it)\n" + picture;
  std::ostringstream golden;
  golden << in.rdbuf();
  if (golden.str() == picture) return "";
  const std::vector<std::string> want = Lines(golden.str()), got = Lines(picture);
  // The heading keeps the report from being empty even when no line differs, as when only the last
  // line feed is missing, which Lines does not show.
  std::string report = "the screen is not " + path + " (make golden updates it; review the diff):\n";
  // Lines are paired by position up to the longer text, a missing one shown as empty, so one extra
  // row also shifts those after it.
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "", g = i < got.size() ? got[i] : "";
    if (w != g) report += "line " + std::to_string(i + 1) + "\n  golden " + w + "\n  screen " + g + "\n";
  }
  return report;
}

}  // namespace quire
