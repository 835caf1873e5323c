// The reader's inner loops on the grid: expanding a stored line, drawing a
// line and a page into the grid, and loading a manuscript at the format's
// limits, on that manuscript and on GPL-3 as quire-bind binds it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "limits.h"
#include "manuscript/line_decoder.h"
#include "terminal/headless.h"
#include "viewer/colours.h"
#include "viewer/page.h"
#include "viewer/start.h"
#include "viewer/viewer.h"

namespace quire {
namespace {

Manuscript Gpl3() {
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  if (source.empty() || !BindSource(source, "GPL-3", m, diagnostics)) {
    std::fprintf(stderr, "GPL-3 could not be bound\n");
  }
  return m;
}

Manuscript& Text(int which) {
  static Manuscript limits = LimitsManuscript();
  static Manuscript gpl3 = Gpl3();
  return which == 0 ? limits : gpl3;
}

const char* TextName(int which) { return which == 0 ? "limits" : "GPL-3"; }

// A reader started on the headless device, as the real one starts.
struct Reader {
  Screen screen;
  Headless headless;
  Viewer viewer;
  Reader(Manuscript& manuscript, int rows) {
    StartHeadless(screen, headless, rows);
    viewer.screen = &screen;
    viewer.manuscript = &manuscript;
    StartViewer(viewer, ColourParameter{});
  }
};

void BenchExpandLine(benchmark::State& state) {
  Manuscript& m = Text(static_cast<int>(state.range(0)));
  state.SetLabel(TextName(static_cast<int>(state.range(0))));
  PlainLine line;
  uint16_t n = 0;
  for (auto _ : state) {
    n = static_cast<uint16_t>(n % m.header.lineCount + 1);
    ExpandLine(m, n, true, line);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BenchExpandLine)->Name("ExpandLine")->Arg(0)->Arg(1);

void BenchDrawLine(benchmark::State& state) {
  Manuscript& m = Text(static_cast<int>(state.range(0)));
  state.SetLabel(TextName(static_cast<int>(state.range(0))));
  Reader reader(m, 25);
  uint16_t n = 0;
  for (auto _ : state) {
    n = static_cast<uint16_t>(n % m.header.lineCount + 1);
    DrawLine(reader.viewer, n, 24);
    benchmark::DoNotOptimize(reader.screen.slotCells.data());
  }
}
BENCHMARK(BenchDrawLine)->Name("DrawLine")->Arg(0)->Arg(1);

// A page of 23 or 48 rows, stepping through the text a page at a time.
void BenchDrawPage(benchmark::State& state) {
  Manuscript& m = Text(static_cast<int>(state.range(0)));
  const int rows = static_cast<int>(state.range(1));
  state.SetLabel(std::string(TextName(static_cast<int>(state.range(0)))) + ", 80 x " + std::to_string(rows));
  Reader reader(m, rows);
  ViewState& view = reader.viewer.state;
  for (auto _ : state) {
    view.topLine = static_cast<uint16_t>(view.topLine + rows - 3 < m.header.lineCount ? view.topLine + rows - 3 : 1);
    DrawPage(reader.viewer);
    benchmark::DoNotOptimize(reader.screen.slotCells.data());
  }
}
BENCHMARK(BenchDrawPage)->Name("DrawPage")->Args({0, 25})->Args({1, 25})->Args({1, 50});

// The reader's own checks on an image at the limits, as at every start.
void BenchLoadManuscript(benchmark::State& state) {
  const std::vector<uint8_t> image = JoinPieces(Text(0));
  state.SetLabel("limits");
  for (auto _ : state) {
    Manuscript loaded;
    std::string error;
    if (!LoadManuscriptImage(image, loaded, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(loaded.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BenchLoadManuscript)->Name("LoadManuscript");

}  // namespace
}  // namespace quire
