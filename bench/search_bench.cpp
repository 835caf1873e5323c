// The whole search, beside the floor it is held to: a fold-and-memmem pass
// over the same plain text (every line expanded once, outside the timing,
// each followed by a line end), folding into a buffer with the search's own
// fold and looking for the folded text with memmem. Two manuscripts: the one
// at the format's limits (16,800 lines in 64,512 bytes of compressed text,
// nearly all word codes) and the licences bound as quire-bind binds them,
// cut at the most lines that fit. Each text is one that is not there, so the
// whole range is read. Bytes per second count the stored text bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind.h"
#include "limits.h"
#include "manuscript/fold.h"
#include "manuscript/line_decoder.h"
#include "manuscript/line_items.h"
#include "manuscript/manuscript.h"
#include "manuscript/plain_text.h"
#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"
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

// The Unicode kind, beside its floor: a fold-and-memmem pass over the same
// plain UTF-8 text (each line as the reader reads it, then an LF), each
// character case folded (ASCII by a table) and written back as UTF-8 into
// one buffer, the folded search text looked for with memmem. Real texts: the
// licences, a long manual page as man hands it to a pager, the tutor in its
// translations (Greek, Cyrillic, CJK, Hangul, Latin with marks); and 64 MiB
// of them one after another. Each text ends in a line that only it holds,
// so a text that is found is found on the last line: both cases read the
// whole range.
namespace unicode_bench {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string CommandOutput(const char* command) {
  std::string out;
  if (FILE* pipe = popen(command, "r")) {
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

constexpr const char* kLastLine = "The last line: \xc3\x9cNICODE ENDS HERE, \xce\xa4\xce\x95\xce\x9b\xce\x9f\xce\xa3.\n";
// The same words folded otherwise: small letters, ü and ς.
constexpr const char* kFound = "\xc3\xbcnicode ends here, \xcf\x84\xce\xb5\xce\xbb\xce\xbf\xcf\x82";

std::string Licences() {
  std::string text;
  for (const char* name : {"GPL-3", "GPL-2", "LGPL-2.1", "LGPL-3", "Apache-2.0", "MPL-2.0", "Artistic"}) {
    text += FileText(std::string("/usr/share/common-licenses/") + name);
  }
  return text;
}

std::string ManualPage() {
  return CommandOutput("MANWIDTH=80 MAN_KEEP_FORMATTING= LC_ALL=C.UTF-8 man bash 2>/dev/null | col -bx");
}

std::string Tutors() {
  std::string text;
  for (const char* code : {"bg", "cs", "de", "el", "eo", "es", "fr", "hr", "hu", "it", "ja", "ko", "lv", "nb", "nl",
                           "pl", "pt", "ru", "sk", "sr", "sv", "tr", "uk", "vi", "zh", "zh_cn", "zh_tw"}) {
    text += FileText(std::string("/usr/share/vim/vim90/tutor/tutor.") + code + ".utf-8");
  }
  return text;
}

std::string Big() {
  const std::string all = Licences() + ManualPage() + Tutors();
  std::string text;
  while (text.size() + all.size() <= (size_t{64} << 20)) text += all;
  return text;
}

struct UnicodeCase {
  const char* name;
  std::string (*text)();
};
const UnicodeCase kUnicodeTexts[] = {
    {"licences", Licences}, {"manual", ManualPage}, {"tutors", Tutors}, {"64 MiB", Big}};

const Manuscript& UnicodeText(int which) {
  static Manuscript texts[std::size(kUnicodeTexts)];
  static bool made[std::size(kUnicodeTexts)];
  if (!made[which]) {
    std::string source = kUnicodeTexts[which].text();
    if (source.empty()) {
      std::fprintf(stderr, "no text for %s\n", kUnicodeTexts[which].name);
      std::abort();
    }
    if (source.back() != '\n') source += '\n';
    source += kLastLine;
    UnicodeFront front;
    front.title = kUnicodeTexts[which].name;
    std::string error;
    if (!LoadManuscriptImage(WriteUnicodeImage(front, source), texts[which], error)) {
      std::fprintf(stderr, "%s: %s\n", kUnicodeTexts[which].name, error.c_str());
      std::abort();
    }
    made[which] = true;
  }
  return texts[which];
}

void ScanUnicodeText(benchmark::State& state, int which, const char* text, bool found) {
  Reader reader(UnicodeText(which), text);
  reader.viewer.state.searchLast = TotalLines(reader.manuscript);
  for (auto _ : state) {
    const ScanResult result = ScanForText(reader.viewer, 1, false);
    if (result.end != (found ? ScanEnd::Found : ScanEnd::Missed) ||
        (found && result.line != reader.viewer.state.searchLast)) {
      state.SkipWithError("not the end expected");
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(std::string(kUnicodeTexts[which].name) + ", search");
}

// The floor's folding: ASCII by a table, anything else by Unicode's case
// folding, back into UTF-8.
void FoldUtf8(std::string_view text, std::string& out) {
  static const std::array<char, 128> ascii = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
  }();
  out.clear();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    if (bytes[at] < 128) {
      out += ascii[bytes[at++]];
      continue;
    }
    size_t used = 1;
    const char32_t ch = NextScalar(bytes + at, text.size() - at, used);
    at += used;
    char32_t folded[3];
    const int count = CaseFold(ch, folded);
    for (int k = 0; k < count; ++k) AppendUtf8(out, folded[k]);
  }
}

void UnicodeFoldAndMemmem(benchmark::State& state, int which, const char* text, bool found) {
  const Manuscript& m = UnicodeText(which);
  std::string plain;
  for (LineNumber n = 1; n <= TotalLines(m); ++n) {
    plain += LineText(m, n, false);
    plain += '\n';
  }
  std::string pattern, folded;
  FoldUtf8(text, pattern);
  folded.reserve(plain.size() * 2);
  for (auto _ : state) {
    FoldUtf8(plain, folded);
    const void* hit = memmem(folded.data(), folded.size(), pattern.data(), pattern.size());
    if ((hit != nullptr) != found) state.SkipWithError("not the end expected");
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
  state.SetLabel(std::string(kUnicodeTexts[which].name) + ", fold and memmem over " + std::to_string(plain.size()) +
                 " bytes of UTF-8 in " + std::to_string(TotalLines(m)) + " lines");
}

}  // namespace unicode_bench
using unicode_bench::ScanUnicodeText;
using unicode_bench::UnicodeFoldAndMemmem;

#define UNICODE_CASE(name, which, text, found)                                                                  \
  BENCHMARK_CAPTURE(ScanUnicodeText, name, which, text, found)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(UnicodeFoldAndMemmem, name, which, text, found)->Unit(benchmark::kMicrosecond)

UNICODE_CASE(unicode_licences_missing, 0, "zebra", false);
UNICODE_CASE(unicode_licences_found, 0, unicode_bench::kFound, true);
UNICODE_CASE(unicode_licences_common_letters, 0, "the notice sent", false);
UNICODE_CASE(unicode_manual_missing, 1, "zebra", false);
UNICODE_CASE(unicode_manual_found, 1, unicode_bench::kFound, true);
UNICODE_CASE(unicode_tutors_missing, 2, "zebra", false);
UNICODE_CASE(unicode_tutors_missing_cyrillic, 2, "\xd0\x97\xd0\x95\xd0\x91\xd0\xa0\xd0\x90", false);
UNICODE_CASE(unicode_tutors_found, 2, unicode_bench::kFound, true);
UNICODE_CASE(unicode_64mib_missing, 3, "zebra", false);
UNICODE_CASE(unicode_64mib_found, 3, unicode_bench::kFound, true);

}  // namespace
}  // namespace quire
