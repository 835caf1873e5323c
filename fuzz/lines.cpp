// Fuzz target: ExpandLine, the placing routine, DrawLine and the highlight
// on the lines of small manuscripts made from the input, which the loader
// must accept. Input: a byte for the margin (0..80), a byte whose low bit
// says compressed, a byte L; then L bytes cut into the word table's entries
// (a length byte of 1 to 5, then the characters, repeated); the rest are the
// lines' stored bytes, each ended by a CR.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "line_checks.h"
#include "manuscript/manuscript.h"

namespace {

constexpr int kMostLines = 8;

bool MakeManuscript(std::span<const uint8_t> in, quire::Manuscript& m) {
  using namespace quire;
  if (in.size() < 3) return false;
  ManuscriptHeader h;
  h.leftMargin = static_cast<uint8_t>(in[0] % (kMaxMargin + 1));
  h.compressed = in[1] & 1;
  const size_t wordBytes = std::min<size_t>(in[2], in.size() - 3);
  std::span<const uint8_t> words = in.subspan(3, wordBytes);
  WordTable table;
  for (int e = 0; e < kWordCount; ++e) table.entries[e].Set("w");
  for (int e = 0; !words.empty() && e < kWordCount; ++e) {
    const size_t length = std::min<size_t>(words[0] % kWordCapacity + 1, words.size() - 1);
    if (length == 0) break;
    table.entries[e].Set(std::string(reinterpret_cast<const char*>(words.data() + 1), length));
    words = words.subspan(length + 1);
  }
  std::vector<uint8_t> text(in.begin() + 3 + static_cast<long>(wordBytes), in.end());
  if (text.empty() || text.back() != kCR) text.push_back(kCR);
  uint16_t count = 0;
  for (size_t i = 0; i < text.size() && count < kMostLines; ++i) {
    if (i == 0 || text[i - 1] == kCR) h.LineIndex[count++] = static_cast<uint16_t>(i);
  }
  h.lineCount = count;
  if (text.size() > kMaxTextSize) return false;
  std::string error;
  const std::vector<uint8_t> header = WriteHeader(h), wordTable = WriteWordTable(table);
  if (!LoadManuscript(header, text, wordTable, m, error)) __builtin_trap();  // made sound
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quire::Manuscript manuscript;
  if (!MakeManuscript(std::span(data, size), manuscript)) return 0;
  quire::CheckLines(manuscript, kMostLines);
  return 0;
}
