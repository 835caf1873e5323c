// The scan of the search range against the way it always searched (every
// line expanded, folded and looked through by a Horspool scan): on real
// texts and a table of texts to find, each match in turn, the same lines
// and places, and the same end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "guide.h"
#include "manuscript/line_decoder.h"
#include "manuscript/plain_text.h"
#include "search/scan.h"
#include "support/harness.h"

namespace quire {
namespace {

// The old scan, kept here as the reference.
ScanResult ReferenceScan(const Manuscript& m, const std::string& folded, unsigned from, unsigned last) {
  PlainLine plain;
  for (unsigned line = std::max(from, 1u); line <= last; ++line) {
    ExpandLine(m, static_cast<uint16_t>(line), false, plain);
    FoldForSearch(std::span<uint8_t>(plain.chars, plain.length));
    if (const uint8_t position = FindSubstring(folded, plain.text()); position > 0) {
      return {ScanEnd::Found, static_cast<uint16_t>(line), position};
    }
  }
  return {ScanEnd::Missed};
}

Manuscript Bound(const std::string& source, const BindOptions& options = {}) {
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  EXPECT_TRUE(BindSource(source, "text", m, diagnostics, options));
  return m;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every match from the first line on, as "line:position", then how it ended.
std::vector<std::string> Matches(const Manuscript& m, const std::string& text, bool reference) {
  Harness harness{Manuscript(m)};
  ViewState& state = harness.viewer.state;
  state.upperSearchText = FoldForSearch(text);
  state.searchFirst = 1;
  state.searchLast = m.header.lineCount;
  std::vector<std::string> found;
  for (unsigned from = 1; from <= m.header.lineCount;) {
    const ScanResult r = reference ? ReferenceScan(m, state.upperSearchText, from, state.searchLast)
                                   : ScanForText(harness.viewer, static_cast<uint16_t>(from), false);
    if (r.end != ScanEnd::Found) {
      found.push_back(r.end == ScanEnd::Missed ? "missed" : "escaped");
      break;
    }
    found.push_back(std::to_string(r.line) + ":" + std::to_string(r.position));
    from = r.line + 1u;
  }
  return found;
}

TEST(ScanForText, FindsWhatTheOldScanFoundOnRealTexts) {
  const std::string licence = FileText("/usr/share/common-licenses/GPL-3");
  const std::string apache = FileText("/usr/share/common-licenses/Apache-2.0");
  Manuscript guide;
  std::string error;
  ASSERT_TRUE(LoadManuscriptImage(BuiltInManuscript(), guide, error)) << error;
  BindOptions plain;
  plain.compress = false;
  const struct {
    const char* what;
    Manuscript manuscript;
  } texts[] = {
      {"the guide", guide},
      {"GPL-3, compressed", Bound(licence)},
      {"GPL-3 without word codes", Bound(licence, plain)},
      {"Apache-2.0", Bound(apache)},
      {"lines with TABs and PC letters", Bound("a\tb\tc\n\tindented\nna\xc3\xafve caf\xc3\xa9 \xc3\x9c" "ber\n"
                                               "~tilde~ and more\n\n(c) 2007 (C)\n")},
  };
  const char* const patterns[] = {
      "the", "THE", "License", "software", "Program", "e", "z", "q", "x", "zebra", "  ", "        ",
      "a b", "(c)", "2007", "GNU General Public License", "modify it", "ion", "tion of", "s, ",
      ".", ",", "-", "\x81" "ber", "CAF\x90", "na\x8bve", "~", "copyright notice",
      "you may not use this file", "WITHOUT WARRANTIES", "shall", "quire", "Esc", "PgDn", "",
  };
  for (const auto& text : texts) {
    for (const char* pattern : patterns) {
      // (The search text is in PC codes, as the prompt takes it.)
      EXPECT_EQ(Matches(text.manuscript, pattern, false), Matches(text.manuscript, pattern, true))
          << text.what << ", \"" << pattern << "\"";
    }
  }
}

}  // namespace
}  // namespace quire
