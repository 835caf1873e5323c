// WriteWholeText: the items of each line (either kind of manuscript), its
// characters and blanks for a TAB, gathered into blocks so that a long text
// takes a few writes.
#include "output/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "manuscript/line_items.h"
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
  const LineNumber lines = TotalLines(manuscript);
  for (LineNumber n = 1; n <= lines; ++n) {
    LineReader reader = StartReading(manuscript, n);
    LineItem item;
    while (ReadItem(reader, item)) {
      if (item.kind == ItemKind::Char) AppendUtf8(block, item.ch);
      if (item.kind == ItemKind::Tab) block.append(8, ' ');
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
