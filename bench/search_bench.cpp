// The search scan over a manuscript at the format's limits: 16,800 lines in
// 64,512 bytes of compressed text, searched for a text that is not there.
// Bytes per second count the stored text bytes scanned.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "limits.h"
#include "manuscript/manuscript.h"
#include "manuscript/plain_text.h"
#include "search/scan.h"
#include "search/search.h"
#include "terminal/headless.h"
#include "viewer/viewer.h"

namespace quire {
namespace {

struct Reader {
  Manuscript manuscript = LimitsManuscript();
  Screen screen;
  Headless headless;
  Viewer viewer;
  explicit Reader(const std::string& text) {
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
void ScanWholeManuscript(benchmark::State& state, const char* text) {
  Reader reader(text);
  for (auto _ : state) {
    const ScanResult result = ScanForText(reader.viewer, 1, false);
    if (result.end != ScanEnd::Missed) state.SkipWithError("the text was found");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reader.manuscript.text.size()));
}
BENCHMARK_CAPTURE(ScanWholeManuscript, five_letters, "zebra")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanWholeManuscript, one_letter, "z")->Unit(benchmark::kMillisecond);
// Four letters of the first word, then a Z.
BENCHMARK_CAPTURE(ScanWholeManuscript, near_misses, "adgjz")->Unit(benchmark::kMillisecond);

// R over the whole manuscript as the key loop runs it: the "Searching"
// line, the progress figures and polls, the failure message and the bars.
void RepeatSearchCommand(benchmark::State& state) {
  Reader reader("zebra");
  for (auto _ : state) {
    reader.viewer.state.resumeLine = 0;
    SearchManuscript(reader.viewer, true);
    reader.headless.pauses.clear();  // recorded, not slept
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reader.manuscript.text.size()));
}
BENCHMARK(RepeatSearchCommand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quire
