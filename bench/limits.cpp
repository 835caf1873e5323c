// The benchmarks' manuscript at the format's limits.
#include "limits.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "manuscript/plain_text.h"

namespace quire {

// Fills the header, text and word table by fixed arithmetic, so each run measures the same bytes,
// then passes the joined image through the loader and returns the loaded copy. Aborts if the size
// or the load check fails.
Manuscript LimitsManuscript() {
  Manuscript m;
  ManuscriptHeader& h = m.header;
  h.title.Set("Limits");
  h.compressed = 1;
  h.lineCount = kMaxLines;
  for (int i = 0; i < kMaxLines; ++i) {
    // Taken before the line's bytes are pushed, so it is the line's start; the last is 64,512 - 3
    // = 64,509, which still fits 16 bits.
    h.LineIndex[static_cast<size_t>(i)] = static_cast<uint16_t>(m.text.size());
    // 14,112 x 4 + 2,688 x 3 = 64,512, counting each CR.
    const int length = i < 14112 ? 3 : 2;
    for (int j = 0; j < length; ++j) {
      const auto code = static_cast<uint8_t>(kFirstWordCode + (i * 31 + j * 17) % kWordCount);
      // The TAB replaces a word code, leaving the stored length unchanged.
      m.text.push_back(j == 0 && i % 10 == 0 ? kTabCode : code);
    }
    m.text.push_back(kCR);
  }
  for (int e = 0; e < kWordCount; ++e) {
    std::string word;
    // Entry 0 starts a, d, g, j; entries 25 apart hold equal words.
    for (int k = 0; k < kWordCapacity; ++k) word += static_cast<char>('a' + (e * 7 + k * 3) % 25);
    m.words.entries[static_cast<size_t>(e)].Set(word);  // a..y: never a Z
  }
  // The same checks the reader makes on its own manuscript.
  Manuscript loaded;
  std::string error;
  // A wrong size skips the load, so the message then ends with an empty error.
  if (m.text.size() != kMaxTextSize || !LoadManuscriptImage(JoinPieces(m), loaded, error)) {
    std::fprintf(stderr, "bench manuscript refused (%zu bytes): %s\n", m.text.size(), error.c_str());
    std::abort();
  }
  return loaded;
}

}  // namespace quire
