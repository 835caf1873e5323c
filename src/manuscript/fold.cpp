// The search's case folding. The Unicode folding comes from libutf8proc as
// a table generated at build time (tools/unicode-tables), so that the
// static reader carries a few kilobytes and not the library's whole data.
#include "manuscript/fold.h"

#include <algorithm>

#include "manuscript/line_items.h"
#include "manuscript/plain_text.h"
#include "screen/charset.h"

namespace quire {

namespace {

#include "case_folds.inc"

// The classic search's folding of a PC code, as a Unicode character.
char32_t ClassicFold(uint8_t code) {
  uint8_t folded = code;
  FoldForSearch(std::span<uint8_t>(&folded, 1));
  return Cp437ToUnicode(folded);
}

void Add(FoldedLine& out, char32_t ch, uint32_t item) {
  out.chars.push_back(ch);
  out.items.push_back(item);
}

}  // namespace

int CaseFold(char32_t ch, char32_t out[3]) {
  const auto* end = std::end(kCaseFolds);
  const auto* at = std::lower_bound(std::begin(kCaseFolds), end, ch,
                                    [](const uint32_t (&entry)[4], char32_t c) { return entry[0] < c; });
  if (at == end || (*at)[0] != ch) {
    out[0] = ch;
    return 1;
  }
  int n = 0;
  while (n < 3 && (*at)[n + 1] != 0) {
    out[n] = (*at)[n + 1];
    ++n;
  }
  return n;
}

void FoldLine(const Manuscript& m, LineNumber n, FoldedLine& out) {
  out.chars.clear();
  out.items.clear();
  const bool classic = m.kind == ManuscriptKind::Classic;
  LineReader reader = StartReading(m, n);
  LineItem item;
  for (uint32_t index = 0; ReadItem(reader, item); ++index) {
    if (item.kind == ItemKind::Style) continue;
    if (item.kind == ItemKind::Tab) {
      for (int i = 0; i < 8; ++i) Add(out, U' ', index);
    } else if (classic) {
      Add(out, ClassicFold(item.code), index);
    } else {
      char32_t folded[3];
      const int count = CaseFold(item.ch, folded);
      for (int i = 0; i < count; ++i) Add(out, folded[i], index);
    }
  }
}

std::u32string FoldPattern(const Manuscript& m, std::string_view utf8) {
  std::u32string folded;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = DecodeWholeUtf8(utf8, pos);
    if (m.kind == ManuscriptKind::Classic) {
      const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
      folded.push_back(code < 0 ? ch : ClassicFold(static_cast<uint8_t>(code)));
      continue;
    }
    char32_t parts[3];
    const int count = CaseFold(ch == kBadUtf8 ? 0xFFFD : ch, parts);
    folded.append(parts, static_cast<size_t>(count));
  }
  return folded;
}

size_t FindFolded(const FoldedLine& line, std::u32string_view pattern, size_t from) {
  if (pattern.empty() || from > line.chars.size()) return std::u32string::npos;
  return std::u32string_view(line.chars).find(pattern, from);
}

}  // namespace quire
