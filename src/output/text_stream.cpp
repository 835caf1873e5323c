// WriteWholeText: lines expanded without style codes, gathered into blocks
// so that a long text takes a few writes.
#include "output/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "manuscript/line_decoder.h"
#include "screen/charset.h"

namespace quire {

namespace {

constexpr size_t kBlock = 64 * 1024;

bool WriteBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteWholeText(const Manuscript& manuscript, int fd) {
  std::string block;
  PlainLine line;
  for (unsigned n = 1; n <= manuscript.header.lineCount; ++n) {
    ExpandLine(manuscript, static_cast<uint16_t>(n), false, line);
    for (const char c : line.text()) {
      if (static_cast<uint8_t>(c) != kHiddenChar) AppendUtf8(block, Cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    block += '\n';
    if (block.size() >= kBlock) {
      if (!WriteBytes(fd, block)) return false;
      block.clear();
    }
  }
  return WriteBytes(fd, block);
}

}  // namespace quire
