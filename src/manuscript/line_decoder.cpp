// ExpandLine reads each stored byte once and appends into the caller's
// buffer; whatever would pass the 255th character is dropped, also the rest
// of a TAB or of a word. The search's folded expansion is the same rule
// with folded words and bytes.
#include "manuscript/line_decoder.h"

#include <algorithm>
#include <cstring>

namespace quire {

namespace {

// The one expansion rule, for both kinds of tables: word(code, out, room)
// appends a word's characters (at most room), byte(b) gives a character.
template <typename Word, typename Byte>
void Expand(const Manuscript& manuscript, uint16_t n, bool keepStyles, Word word, Byte byte, PlainLine& out) {
  out.length = 0;
  if (n > manuscript.header.lineCount) return;
  const StoredLine line = OpenLine(manuscript, n);
  size_t length = 0;
  for (size_t i = 0; i < line.length && length < kPlainLineCapacity; ++i) {
    const uint8_t b = line.bytes[i];
    if (b == kTabCode) {
      const size_t count = std::min<size_t>(8, kPlainLineCapacity - length);
      std::memset(out.chars + length, ' ', count);
      length += count;
    } else if (IsWordCode(manuscript, line, b)) {
      length += word(b, out.chars + length, kPlainLineCapacity - length);
    } else if (keepStyles || !IsStyleCode(b)) {
      out.chars[length++] = byte(b);
    }
  }
  out.length = static_cast<uint8_t>(length);
}

// Copies at most room of count characters; the number copied.
size_t CopyWord(const uint8_t* chars, size_t count, uint8_t* to, size_t room) {
  count = std::min(count, room);
  for (size_t k = 0; k < count; ++k) to[k] = chars[k];
  return count;
}

}  // namespace

void ExpandLine(const Manuscript& manuscript, uint16_t n, bool keepStyles, PlainLine& out) {
  const auto word = [&manuscript](uint8_t code, uint8_t* to, size_t room) {
    const std::string_view text = WordFor(manuscript, code);
    return CopyWord(reinterpret_cast<const uint8_t*>(text.data()), text.size(), to, room);
  };
  Expand(manuscript, n, keepStyles, word, [](uint8_t b) { return b; }, out);
}

FoldedBytes FoldBytes(const Manuscript& manuscript, const std::array<uint8_t, 256>& fold) {
  FoldedBytes folded;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    auto& literal = folded.literal.chars[byte];
    uint8_t& count = folded.literal.counts[byte];
    if (byte == kTabCode) {
      literal.fill(' ');
      count = 8;
    } else if (!IsStyleCode(byte)) {
      literal[0] = fold[byte];
      count = 1;
    }
    folded.words.chars[byte] = literal;
    folded.words.counts[byte] = count;
    if (manuscript.header.compressed == 0 || byte < kFirstWordCode || byte > kLastWordCode) continue;
    const std::string_view text = WordFor(manuscript, byte);
    const size_t length = std::min<size_t>(text.size(), kWordCapacity);
    for (size_t k = 0; k < length; ++k) folded.words.chars[byte][k] = fold[static_cast<uint8_t>(text[k])];
    folded.words.counts[byte] = static_cast<uint8_t>(length);
  }
  return folded;
}

void ExpandFoldedLine(const Manuscript& manuscript, uint16_t n, const FoldedBytes& bytes, PlainLine& out) {
  out.length = 0;
  if (n > manuscript.header.lineCount) return;
  const StoredLine line = OpenLine(manuscript, n);
  const FoldedBytes::Gives& gives = line.literal || manuscript.header.compressed == 0 ? bytes.literal : bytes.words;
  size_t length = 0, i = 0;
  // Eight characters at a time where the buffer has room for them (the
  // count says how many stay), the rest as many as fit.
  for (; i < line.length && length + 8 <= kPlainLineCapacity; ++i) {
    const uint8_t b = line.bytes[i];
    std::memcpy(out.chars + length, gives.chars[b].data(), 8);
    length += gives.counts[b];
  }
  for (; i < line.length && length < kPlainLineCapacity; ++i) {
    const uint8_t b = line.bytes[i];
    const size_t count = std::min<size_t>(gives.counts[b], kPlainLineCapacity - length);
    std::memcpy(out.chars + length, gives.chars[b].data(), count);
    length += count;
  }
  out.length = static_cast<uint8_t>(length);
}

}  // namespace quire
