// Binding real texts: how long it takes, and how small the text block gets
// against the raw text, against gzip -9 of the same file, and against a
// naive table of the 128 most frequent fragments (each line still encoded
// optimally for it). Sizes are reported as counters, in bytes and in
// percent of the raw text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bind.h"
#include "compress.h"
#include "manuscript/line_decoder.h"

namespace quire {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

size_t Gzip9Size(const std::string& text) {
  char path[] = "/tmp/quire-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  ::close(fd);
  std::ofstream(path, std::ios::binary) << text;
  const size_t size = Output(std::string("gzip -9 -c ") + path).size();
  ::unlink(path);
  return size;
}

struct Text {
  std::string name, bytes;
};

// The classic kind, whose text block these figures are about (left to
// choose, the binder takes the Unicode kind for a text that does not fit).
BindOptions Classic() {
  BindOptions options;
  options.kind = KindChoice::kClassic;
  return options;
}

std::vector<Text> RealTexts() {
  std::vector<Text> texts;
  for (const char* licence : {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "Artistic"}) {
    texts.push_back({licence, ReadFile(std::string("/usr/share/common-licenses/") + licence)});
  }
  texts.push_back({"gzip changelog", Output("gzip -dc /usr/share/doc/gzip/changelog.Debian.gz")});
  return texts;
}

// The text's lines as the binder holds them.
std::vector<std::string> PlainLines(const std::string& source) {
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> lines;
  if (!BindSource(source, "bench", m, diagnostics, Classic())) return lines;
  PlainLine line;
  for (uint16_t n = 1; n <= m.header.lineCount; ++n) {
    ExpandLine(m, n, true, line);
    lines.emplace_back(line.text());
  }
  return lines;
}

// The 128 fragments of two to five characters seen most often, weighted by
// the bytes each would save where it stands alone.
std::vector<std::string> NaiveWords(const std::vector<std::string>& lines) {
  std::map<std::string, size_t> counts;
  for (const std::string& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      for (size_t length = 2; length <= 5 && i + length <= line.size(); ++length) ++counts[line.substr(i, length)];
    }
  }
  std::vector<std::pair<size_t, std::string>> ranked;
  for (const auto& [fragment, count] : counts) ranked.emplace_back(count * (fragment.size() - 1), fragment);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> words;
  for (size_t i = 0; i < ranked.size() && words.size() < 128; ++i) words.push_back(ranked[i].second);
  return words;
}

void Report(benchmark::State& state, const std::string& source, const BindStats& stats) {
  const double raw = static_cast<double>(source.size());
  const std::vector<std::string> lines = PlainLines(source);
  const size_t naive = EncodeWithWords(lines, NaiveWords(lines), {}).textBytes;
  const size_t gzip = Gzip9Size(source);
  state.counters["raw"] = raw;
  state.counters["block"] = static_cast<double>(stats.textBytes);
  state.counters["block%"] = 100.0 * static_cast<double>(stats.textBytes) / raw;
  state.counters["naive%"] = 100.0 * static_cast<double>(naive) / raw;
  state.counters["gzip9%"] = 100.0 * static_cast<double>(gzip) / raw;
}

void BindText(benchmark::State& state, const Text& text) {
  BindStats stats;
  for (auto _ : state) {
    Manuscript m;
    std::vector<Diagnostic> diagnostics;
    if (!BindSource(text.bytes, text.name, m, diagnostics, Classic(), &stats)) {
      state.SkipWithError(diagnostics.empty() ? "refused" : diagnostics.front().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(m.text.data());
  }
  Report(state, text.bytes, stats);
}

// The real texts one after another, cut at the most lines whose text block
// still fits in 64,512 bytes.
std::string AtTheLimit() {
  std::string all;
  for (const Text& text : RealTexts()) all += text.bytes;
  std::vector<size_t> ends;  // offset after each line
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\n') ends.push_back(i + 1);
  }
  size_t low = 0, high = ends.size();
  while (low + 1 < high) {
    const size_t middle = (low + high) / 2;
    Manuscript m;
    std::vector<Diagnostic> diagnostics;
    if (BindSource(std::string_view(all).substr(0, ends[middle]), "limit", m, diagnostics, Classic())) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return all.substr(0, ends[low]);
}

void BindAtTheLimit(benchmark::State& state) {
  static const Text text{"at the limit", AtTheLimit()};
  BindText(state, text);
}

void RegisterRealTexts() {
  static const std::vector<Text> texts = [] {
    std::vector<Text> all = RealTexts();
    all.push_back({"LGPL-3", ReadFile("/usr/share/common-licenses/LGPL-3")});
    return all;
  }();
  for (const Text& text : texts) {
    if (text.bytes.empty()) continue;
    benchmark::RegisterBenchmark(("BindText/" + text.name).c_str(), BindText, text)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BindText/at the limit", BindAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(5);
}

const bool kRegistered = (RegisterRealTexts(), true);

}  // namespace
}  // namespace quire
