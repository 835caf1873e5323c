// The manual pages: they render without warnings, hold the sections a
// reader of manual pages looks for, and say of the keys what the README says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace quire {
namespace {

// Checks the manual in two ways: its source against the README, and the built pages through groff.
// ReadmeKeys and ManualKeys each reduce a file to pairs of key and effect in file order, so the
// lists can be compared row by row and a reordered table fails like a changed one. The page test
// runs groff twice, once for its warnings and once for plain text, and takes the headings from
// that text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(std::string s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The text without the manual's bold and underline marks.
std::string Unmarked(std::string s) {
  // Every such character goes, even one meant literally, so a README key or effect that holds '*'
  // or '_' cannot match.
  std::erase(s, '*');
  std::erase(s, '_');
  return Trim(s);
}

using KeyRows = std::vector<std::pair<std::string, std::string>>;

// The rows of the README's key table: key, effect.
KeyRows ReadmeKeys() {
  KeyRows rows;
  bool inKeys = false;
  for (const std::string& line : Lines(ReadText(QUIRE_SOURCE_DIR "/README.md"))) {
    if (line.rfind("## ", 0) == 0) inKeys = line == "## Keys";
    // A rule row written as "|---|---|" is skipped because no blank follows its first bar; with
    // blanks it would count as a key.
    if (!inKeys || line.rfind("| ", 0) != 0 || line == "| Key | Effect |") continue;
    const size_t middle = line.find(" | ");
    // In "| q | Quit |", 12 characters long, middle is 3: the key is the one character at 2, the
    // effect the 12 - 3 - 5 = 4 characters from 6. The 5 covers the separator and the closing "
    // |".
    rows.emplace_back(Trim(line.substr(2, middle - 2)), Trim(line.substr(middle + 3, line.size() - middle - 5)));
  }
  return rows;
}

// The KEYS section's list of the manual: a key line, then its effect indented.
KeyRows ManualKeys() {
  KeyRows rows;
  bool inKeys = false;
  std::string key;
  for (const std::string& line : Lines(ReadText(QUIRE_SOURCE_DIR "/man/quire.1.scd"))) {
    if (line.rfind("# ", 0) == 0) inKeys = line == "# KEYS";
    if (!inKeys) continue;
    if (line.rfind("*", 0) == 0) {
      key = Unmarked(line);
    } else if (line.rfind("\t", 0) == 0 && !key.empty()) {
      rows.emplace_back(key, Unmarked(line));
      // Only the first indented line after a key is its effect; further ones are passed over until
      // the next key line.
      key.clear();
    }
  }
  return rows;
}

TEST(Manual, KeysAgreeWithTheReadme) {
  const KeyRows readme = ReadmeKeys();
  const KeyRows manual = ManualKeys();
  // Without this lower bound two empty lists would agree and the test would pass on nothing.
  ASSERT_GE(readme.size(), 10u) << "the README's key table was not found";
  ASSERT_EQ(manual.size(), readme.size());
  for (size_t i = 0; i < readme.size(); ++i) {
    EXPECT_EQ(manual[i].first, readme[i].first) << "row " << i + 1;
    EXPECT_EQ(manual[i].second, readme[i].second) << readme[i].first;
  }
}

TEST(Manual, PagesRenderWithTheirSections) {
  struct Case {
    const char* page;
    std::vector<const char*> sections;
  };
  const Case cases[] = {
      {"quire.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "AS A PAGER", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES", "EXIT STATUS",
        "EXAMPLES", "COPYRIGHT", "SEE ALSO"}},
      {"quire-bind.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES",
        "SEE ALSO"}},
      {"quire-manuscript.5",
       {"NAME", "DESCRIPTION", "THE PLAIN FORMAT", "MARKDOWN", "MANUAL PAGES", "LIMITS",
        "THE LAYOUT OF A CLASSIC MANUSCRIPT", "THE LAYOUT OF A UNICODE MANUSCRIPT", "A STANDALONE READER", "EXAMPLES", "SEE ALSO"}},
  };
  for (const Case& c : cases) {
    const std::string page = std::string(QUIRE_BUILD_DIR) + "/" + c.page;
    // With -z groff formats but prints no page, so whatever arrives here is a warning or an error.
    EXPECT_EQ(CommandOutput("groff -man -ww -z -Tutf8 " + page + " 2>&1"), "") << c.page << ": groff warns";
    // The -P options keep escape sequences and overstriking out of the text, which would otherwise
    // spoil the comparison of headings.
    const std::string text = CommandOutput("groff -man -Tascii -P-cbou " + page + " 2>/dev/null");
    std::vector<std::string> headings;
    for (const std::string& line : Lines(text)) {
      // Headings stand at the left edge; the page's header and footer name it.
      const std::string name(c.page, std::strchr(c.page, '.'));
      if (!line.empty() && line[0] != ' ' && line.find(name + "(") == std::string::npos) {
        headings.push_back(Trim(line));
      }
    }
    EXPECT_EQ(headings, std::vector<std::string>(c.sections.begin(), c.sections.end())) << c.page;
  }
  for (const char* variable : {"NO_COLOR", "TERM", "QUIRE_PRINTER"}) {
    EXPECT_NE(ReadText(QUIRE_BUILD_DIR "/quire.1").find(std::string("\\fB") + variable), std::string::npos)
        << variable;
  }
}

}  // namespace
}  // namespace quire
