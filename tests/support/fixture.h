// Small hand-made manuscripts for tests: lines given in their stored form.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "manuscript/manuscript.h"

namespace quire {

struct FixtureOptions {
  std::string title = "Test manuscript";
  uint8_t leftMargin = 0;
  uint8_t schemeNumber = 0;
  bool compressed = false;
  std::vector<std::string> words;                         // entries 1.. of the word table
  std::vector<std::pair<std::string, uint16_t>> sections; // name and first line
  std::vector<std::string> infoLines;
  uint8_t outputOptions = 3;
};

// A sound manuscript holding the stored lines (no CRs in them).
Manuscript MakeManuscript(const std::vector<std::string>& storedLines,
                          const FixtureOptions& options = {});
// "line 1", "line 2", ... "line count".
std::vector<std::string> NumberedLines(int count);
// The lines "line first" to "line first+count-1" as a text, each ended by LF.
std::string NumberedText(int first, int count);
// Every line of a classic manuscript as ExpandLine gives it.
std::vector<std::string> Expanded(const Manuscript& m, bool keepStyles);

}  // namespace quire
