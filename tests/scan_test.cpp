// The scan of the search range against the way it always searched (every
// line expanded, folded and looked through by a Horspool scan): on real
// texts and a table of texts to find, each match in turn, the same lines
// and places, and the same end.
#include <gtest/gtest.h>

#include <algorithm>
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

// Every match from first on within first..last, as "line:position", then
// how it ended.
std::vector<std::string> Matches(const Manuscript& m, const std::string& text, unsigned first, unsigned last,
                                 bool reference) {
  Harness harness{Manuscript(m)};
  ViewState& state = harness.viewer.state;
  state.upperSearchText = FoldForSearch(text);
  state.searchFirst = first;
  state.searchLast = last;
  std::vector<std::string> found;
  for (unsigned from = first; from <= last;) {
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

// 16,800 lines of one word each (the most a manuscript holds), the words
// of a licence over and over.
std::string OneWordLines(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of(" \n", at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::string lines;
  for (size_t i = 0; i < 16800; ++i) (lines += words[i % words.size()]) += '\n';
  return lines;
}

// The same lines with their index in the opposite order: the lines stand
// in the text block otherwise than one after another (the loader sees it).
Manuscript Reversed(Manuscript m) {
  std::reverse(m.header.LineIndex.begin(), m.header.LineIndex.begin() + m.header.lineCount);
  const std::vector<uint8_t> image = JoinPieces(m);
  Manuscript reversed;
  std::string error;
  EXPECT_TRUE(LoadManuscriptImage(image, reversed, error)) << error;
  EXPECT_FALSE(reversed.linesInOrder);
  return reversed;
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
      {"16,800 lines of a word each", Bound(OneWordLines(licence))},
      {"GPL-3 with its lines in the opposite order", Reversed(Bound(licence))},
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
    const unsigned total = text.manuscript.header.lineCount;
    // The whole manuscript, and a part that begins and ends within it.
    const unsigned ranges[][2] = {{1, total}, {3, total * 2 / 3}};
    for (const auto& range : ranges) {
      for (const char* pattern : patterns) {
        // (The search text is in PC codes, as the prompt takes it.)
        EXPECT_EQ(Matches(text.manuscript, pattern, range[0], range[1], false),
                  Matches(text.manuscript, pattern, range[0], range[1], true))
            << text.what << ", lines " << range[0] << " to " << range[1] << ", \"" << pattern << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace quire
