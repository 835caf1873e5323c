// Presenting a changed grid to the terminal: a line step, a page step and a
// whole repaint of GPL-3's pages, as xterm-256color takes them. Bytes per
// present are reported as a counter.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "terminal/headless.h"
#include "terminal/present.h"
#include "viewer/colours.h"
#include "viewer/page.h"
#include "viewer/start.h"
#include "viewer/viewer.h"

namespace quire {
namespace {

enum Step { kLineStep, kPageStep, kRepaint };

void BenchPresentGrid(benchmark::State& state) {
  const auto step = static_cast<Step>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  Presenter p;
  if (!BindSource(source, "GPL-3", m, diagnostics) || !DescribeTerminal("xterm-256color", p.strings)) {
    state.SkipWithError("needs GPL-3 and the xterm-256color description");
    return;
  }
  p.colours = 16;
  p.terminalRows = rows;
  p.terminalColumns = kColumns;
  Screen screen;
  Headless headless;
  Viewer viewer;
  StartHeadless(screen, headless, rows);
  viewer.screen = &screen;
  viewer.manuscript = &m;
  StartViewer(viewer, ColourParameter{});
  // Two grids that a step turns into each other: a line down and up again,
  // a page down and up again; drawn before, so only presenting is timed.
  const int page = rows - 3;
  viewer.state.topLine = 100;
  DrawPage(viewer);
  const std::vector<Cell> first = GridCells(screen);
  viewer.state.topLine = static_cast<uint16_t>(100 + (step == kLineStep ? 1 : page));
  DrawPage(viewer);
  const std::vector<Cell> grids[2] = {first, GridCells(screen)};
  std::string out;
  PresentGrid(p, screen, out);
  size_t bytes = 0;
  int next = 0;
  for (auto _ : state) {
    SetGridCells(screen, grids[next]);
    next ^= 1;
    if (step == kRepaint) ForgetShown(p);
    out.clear();
    PresentGrid(p, screen, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  static const char* const kNames[] = {"line step", "page step", "repaint"};
  state.SetLabel(std::string(kNames[step]) + ", 80 x " + std::to_string(rows));
}
BENCHMARK(BenchPresentGrid)
    ->Name("PresentGrid")
    ->ArgsProduct({{kLineStep, kPageStep, kRepaint}, {25, 50}});

}  // namespace
}  // namespace quire
