// ExpandLine reads each stored byte once and appends into the caller's
// buffer; whatever would pass the 255th character is dropped, also the rest
// of a TAB or of a word.
#include "manuscript/line_decoder.h"

#include <algorithm>
#include <cstring>

namespace quire {

void ExpandLine(const Manuscript& manuscript, uint16_t n, bool keepStyles, PlainLine& out) {
  out.length = 0;
  if (n > manuscript.header.lineCount) return;
  const StoredLine line = OpenLine(manuscript, n);
  size_t length = 0;
  const auto append = [&](const uint8_t* bytes, size_t count) {
    count = std::min(count, kPlainLineCapacity - length);
    std::memcpy(out.chars + length, bytes, count);
    length += count;
  };
  static constexpr uint8_t kTabSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (size_t i = 0; i < line.length && length < kPlainLineCapacity; ++i) {
    const uint8_t b = line.bytes[i];
    if (b == kTabCode) {
      append(kTabSpaces, 8);
    } else if (IsWordCode(manuscript, line, b)) {
      const std::string_view word = WordFor(manuscript, b);
      append(reinterpret_cast<const uint8_t*>(word.data()), word.size());
    } else if (keepStyles || !IsStyleCode(b)) {
      out.chars[length++] = b;
    }
  }
  out.length = static_cast<uint8_t>(length);
}

}  // namespace quire
