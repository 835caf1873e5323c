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

FoldedWords FoldWords(const Manuscript& manuscript, const std::array<uint8_t, 256>& fold) {
  FoldedWords folded;
  for (size_t e = 0; e < folded.lengths.size(); ++e) {
    const std::string_view text = manuscript.words.entries[e].text();
    folded.lengths[e] = static_cast<uint8_t>(std::min<size_t>(text.size(), kWordCapacity));
    for (size_t k = 0; k < folded.lengths[e]; ++k) folded.chars[e][k] = fold[static_cast<uint8_t>(text[k])];
  }
  return folded;
}

void ExpandFoldedLine(const Manuscript& manuscript, uint16_t n, const FoldedWords& words,
                      const std::array<uint8_t, 256>& fold, PlainLine& out) {
  const auto word = [&words](uint8_t code, uint8_t* to, size_t room) {
    const size_t e = code - kFirstWordCode;
    // With room for a whole entry, all of it at once (past the word's
    // length only bytes that the next character overwrites or that lie
    // beyond the line's length): no loop to guess the end of.
    if (room >= kWordCapacity) {
      std::memcpy(to, words.chars[e].data(), kWordCapacity);
      return static_cast<size_t>(words.lengths[e]);
    }
    return CopyWord(words.chars[e].data(), words.lengths[e], to, room);
  };
  Expand(manuscript, n, false, word, [&fold](uint8_t b) { return fold[b]; }, out);
}

}  // namespace quire
