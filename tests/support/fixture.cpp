// Building small manuscripts from stored lines for tests.
#include "support/fixture.h"

#include "manuscript/line_decoder.h"

namespace quire {

// Builds manuscripts in memory from a few strings and reads them back as plain lines.
// MakeManuscript joins the stored lines into one text and fills the header and word table to
// match; Expanded runs each line of a manuscript through ExpandLine. NumberedLines and
// NumberedText make predictable lines, as a list or as one text.
Manuscript MakeManuscript(const std::vector<std::string>& storedLines,
                          const FixtureOptions& options) {
  Manuscript m;
  ManuscriptHeader& h = m.header;
  h.title.Set(options.title);
  h.leftMargin = options.leftMargin;
  h.schemeNumber = options.schemeNumber;
  h.compressed = options.compressed ? 1 : 0;
  h.outputOptions = options.outputOptions;
  h.lineCount = static_cast<uint16_t>(storedLines.size());
  for (size_t i = 0; i < storedLines.size(); ++i) {
    // Taken before the line is added, so it is the offset of its first byte: "ab" and "c" start at
    // 0 and 3, as the CR counts too. Offsets must fit in 16 bits.
    h.LineIndex[i] = static_cast<uint16_t>(m.text.size());
    m.text.insert(m.text.end(), storedLines[i].begin(), storedLines[i].end());
    m.text.push_back(kCR);
  }
  h.sectionCount = h.sectionStartCount = static_cast<uint8_t>(options.sections.size());
  for (size_t k = 0; k < options.sections.size(); ++k) {
    h.sectionNames[k].Set(options.sections[k].first);
    h.sectionStarts[k] = options.sections[k].second;
  }
  h.infoLineCount = static_cast<uint8_t>(options.infoLines.size());
  for (size_t i = 0; i < options.infoLines.size(); ++i) h.infoLines[i].Set(options.infoLines[i]);
  for (size_t e = 0; e < kWordCount; ++e) {
    m.words.entries[e].Set(e < options.words.size() ? options.words[e] : "?");
  }
  return m;
}

std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string NumberedText(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

std::vector<std::string> Expanded(const Manuscript& m, bool keepStyles) {
  std::vector<std::string> lines;
  PlainLine line;
  for (int n = 1; n <= m.header.lineCount; ++n) {
    // Lines count from 1 here, though LineIndex is filled from 0.
    ExpandLine(m, static_cast<uint16_t>(n), keepStyles, line);
    lines.emplace_back(line.text());
  }
  return lines;
}

}  // namespace quire
