// A manual page as a view takes it: man's output (bash's page, repeated to
// about 10 MB for the large case) laid out alone, and laid out and bound
// part by part as the child that sends a growing text does, so that the
// time until a large page's menu can be followed. Bytes per second are the
// page's bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "front.h"
#include "manuscript/growing.h"
#include "stream_view.h"

namespace quire {
namespace {

std::string ManOutput(const std::string& page) {
  std::string out;
  if (FILE* pipe = ::popen(("MANWIDTH=80 MAN_KEEP_FORMATTING=1 man " + page + " 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

const std::string& Page(bool large) {
  static const std::string page = ManOutput("bash");
  static const std::string repeated = [] {
    std::string text;
    while (text.size() < (10u << 20) - page.size()) text += page;
    return text;
  }();
  return large ? repeated : page;
}

void LayOut(benchmark::State& state) {
  const std::string& page = Page(state.range(0) != 0);
  if (page.empty()) return state.SkipWithError("man bash gives nothing");
  for (auto _ : state) {
    Translation out;
    TranslateManual(page, {}, out);
    benchmark::DoNotOptimize(out.markup.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

// The child's work on the page after its first part: parts of 1 MiB laid
// out, bound and made the records it sends.
void InParts(benchmark::State& state) {
  const std::string& page = Page(state.range(0) != 0);
  if (page.empty()) return state.SkipWithError("man bash gives nothing");
  constexpr size_t kPart = 1 << 20;
  ViewRequest request;
  request.sources = {"-"};
  for (auto _ : state) {
    PartBinder binder{.request = &request};
    binder.manual.emplace();
    size_t sent = 0;
    for (size_t at = 0; at < page.size();) {
      const std::string_view rest = std::string_view(page).substr(at, kPart);
      const size_t end = at + kPart >= page.size() ? rest.size() : LastLineEnd(rest);
      std::string text;
      const uint32_t lines = BindPart(binder, rest.substr(0, end), text, at + end == page.size());
      if (lines > 0) sent += PieceRecord(text, lines, 3).size();
      at += end;
    }
    benchmark::DoNotOptimize(sent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

BENCHMARK(LayOut)->Name("ManualPage/layout")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InParts)->Name("ManualPage/in_parts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quire
