// The search scan over a manuscript at the format's limits: 16,800 lines in
// 64,512 bytes of compressed text, searched for a text that is not there.
// Bytes per second count the stored text bytes scanned.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "manuscript/manuscript.h"
#include "manuscript/plain_text.h"
#include "search/scan.h"
#include "search/search.h"
#include "terminal/headless.h"
#include "viewer/viewer.h"

namespace quire {
namespace {

// 14,112 lines of three stored bytes and 2,688 of two, each with its CR:
// exactly 64,512 bytes. Nearly every byte is a code for a five-letter word,
// so lines expand to 10..15 characters; every tenth line starts with a TAB.
Manuscript LimitsManuscript() {
  Manuscript m;
  ManuscriptHeader& h = m.header;
  h.title.Set("Limits");
  h.compressed = 1;
  h.lineCount = kMaxLines;
  for (int i = 0; i < kMaxLines; ++i) {
    h.LineIndex[static_cast<size_t>(i)] = static_cast<uint16_t>(m.text.size());
    const int length = i < 14112 ? 3 : 2;
    for (int j = 0; j < length; ++j) {
      const auto code = static_cast<uint8_t>(kFirstWordCode + (i * 31 + j * 17) % kWordCount);
      m.text.push_back(j == 0 && i % 10 == 0 ? kTabCode : code);
    }
    m.text.push_back(kCR);
  }
  for (int e = 0; e < kWordCount; ++e) {
    std::string word;
    for (int k = 0; k < kWordCapacity; ++k) word += static_cast<char>('a' + (e * 7 + k * 3) % 25);
    m.words.entries[static_cast<size_t>(e)].Set(word);  // a..y: never a Z
  }
  // The same checks the reader makes on its own manuscript.
  Manuscript loaded;
  std::string error;
  if (m.text.size() != kMaxTextSize || !LoadManuscriptImage(JoinPieces(m), loaded, error)) {
    std::fprintf(stderr, "bench manuscript refused (%zu bytes): %s\n", m.text.size(), error.c_str());
    std::abort();
  }
  return loaded;
}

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
