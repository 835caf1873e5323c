// WriteWholeText: the items of each line (either kind of manuscript), its
// characters and blanks for a TAB, gathered into blocks so that a long text
// takes a few writes.
#include "output/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/write_all.h"
#include "manuscript/line_items.h"
#include "screen/charset.h"

namespace quire {

namespace {

constexpr size_t kBlock = 64 * 1024;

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
      if (!WriteAll(fd, block)) return false;
      block.clear();
    }
  }
  return WriteAll(fd, block);
}

}  // namespace quire
