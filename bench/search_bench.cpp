// The whole search, beside the floor it is held to: a fold-and-memmem pass
// over the same plain text (every line expanded once, outside the timing,
// each followed by a line end), folding into a buffer with the search's own
// fold and looking for the folded text with memmem. Two manuscripts: the one
// at the format's limits (16,800 lines in 64,512 bytes of compressed text,
// nearly all word codes) and the licences bound as quire-bind binds them,
// cut at the most lines that fit. Each text is one that is not there, so the
// whole range is read. Bytes per second count the stored text bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "limits.h"
#include "manuscript/line_decoder.h"
#include "manuscript/manuscript.h"
#include "manuscript/plain_text.h"
#include "search/scan.h"
#include "search/search.h"
#include "terminal/headless.h"
#include "viewer/viewer.h"

namespace quire {
namespace {

// The licences one after another, cut at the last line that still binds
// (halving, as the terminal bench does).
Manuscript LicencesAtTheLimit() {
  std::string whole;
  for (const char* name : {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic"}) {
    std::ifstream in(std::string("/usr/share/common-licenses/") + name, std::ios::binary);
    whole.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<size_t> ends;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i] == '\n') ends.push_back(i + 1);
  }
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  size_t low = 0, high = ends.size();
  while (low + 1 < high) {
    const size_t middle = (low + high) / 2;
    diagnostics.clear();
    if (BindSource(whole.substr(0, ends[middle - 1]), "Licences", m, diagnostics)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  diagnostics.clear();
  if (low == 0 || !BindSource(whole.substr(0, ends[low - 1]), "Licences", m, diagnostics)) {
    std::fprintf(stderr, "the licences in /usr/share/common-licenses do not bind\n");
    std::abort();
  }
  return m;
}

const Manuscript& TheManuscript(int which) {
  static const Manuscript limits = LimitsManuscript();
  static const Manuscript licences = LicencesAtTheLimit();
  return which == 0 ? limits : licences;
}

const char* const kNames[] = {"limits", "licences"};

struct Reader {
  Manuscript manuscript;
  Screen screen;
  Headless headless;
  Viewer viewer;
  Reader(const Manuscript& m, const std::string& text) : manuscript(m) {
    StartHeadless(screen, headless, 25);
    viewer.screen = &screen;
    viewer.manuscript = &manuscript;
    viewer.state.searchText = text;
    viewer.state.upperSearchText = FoldForSearch(text);
    viewer.state.searchFirst = 1;
    viewer.state.searchLast = manuscript.header.lineCount;
  }
};

// The whole range with its progress figures and keyboard polls.
void ScanWholeManuscript(benchmark::State& state, int which, const char* text) {
  Reader reader(TheManuscript(which), text);
  for (auto _ : state) {
    const ScanResult result = ScanForText(reader.viewer, 1, false);
    if (result.end != ScanEnd::Missed) state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reader.manuscript.text.size()));
  state.SetLabel(std::string(kNames[which]) + ", search");
}

// The floor: the same plain text folded and searched in one pass.
void FoldAndMemmem(benchmark::State& state, int which, const char* text) {
  const Manuscript& m = TheManuscript(which);
  std::string plain;
  PlainLine line;
  for (unsigned n = 1; n <= m.header.lineCount; ++n) {
    ExpandLine(m, static_cast<uint16_t>(n), false, line);
    plain.append(line.text());
    plain += '\n';
  }
  const std::string pattern = FoldForSearch(std::string_view(text));
  std::vector<uint8_t> folded(plain.size());
  for (auto _ : state) {
    std::memcpy(folded.data(), plain.data(), plain.size());
    FoldForSearch(std::span<uint8_t>(folded));
    const void* hit = memmem(folded.data(), folded.size(), pattern.data(), pattern.size());
    if (hit != nullptr) state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.text.size()));
  state.SetLabel(std::string(kNames[which]) + ", fold and memmem over " + std::to_string(plain.size()) +
                 " bytes of plain text");
}

// Each case twice, the search and its floor side by side.
#define SEARCH_CASE(name, which, text)                                                       \
  BENCHMARK_CAPTURE(ScanWholeManuscript, name, which, text)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(FoldAndMemmem, name, which, text)->Unit(benchmark::kMicrosecond)

SEARCH_CASE(limits_five_letters, 0, "zebra");
SEARCH_CASE(limits_one_letter, 0, "z");
// Four letters of the first word, then a Z.
SEARCH_CASE(limits_near_misses, 0, "adgjz");
SEARCH_CASE(licences_rare_letter, 1, "zebra");
// Common letters only: most lines hold some of them.
SEARCH_CASE(licences_common_letters, 1, "the notice sent");
SEARCH_CASE(licences_one_letter, 1, "#");

// R over the whole manuscript as the key loop runs it: the "Searching"
// line, the progress figures and polls, the failure message and the bars.
void RepeatSearchCommand(benchmark::State& state) {
  Reader reader(TheManuscript(0), "zebra");
  for (auto _ : state) {
    reader.viewer.state.resumeLine = 0;
    SearchManuscript(reader.viewer, true);
    reader.headless.pauses.clear();  // recorded, not slept
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reader.manuscript.text.size()));
}
BENCHMARK(RepeatSearchCommand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quire
