// The records of a growing text from any bytes, as they may come on the
// pipe, in two arrivals split where the input says: taken or refused by
// their checks, never read outside what came (a front so far too, which a
// fault after it takes). Every line is read
// afterwards, so the pieces taken are decoded and checked too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "manuscript/growing.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"

using namespace quire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> image = [] {
    UnicodeFront front;
    front.title = "t";
    front.infoLines = {"Source: standard input"};
    return WriteUnicodeImage(front, "one\ntwo\n");
  }();
  if (size == 0) return 0;
  Manuscript m;
  std::string error;
  if (!LoadManuscriptImage(image, m, error)) __builtin_trap();
  GrowingText growing;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const size_t split = data[0] % size;
  if (TakeRecordBytes(growing, m, bytes.first(split)) != Growth::Ended) {
    TakeRecordBytes(growing, m, bytes.subspan(split));
  }
  for (LineNumber n = 1; n <= TotalLines(m); ++n) (void)LineText(m, n, true);
  for (int i = 0; i < m.header.infoLineCount; ++i) (void)LabelUtf8(m, Label::Info, i);
  for (int k = 0; k < SectionCount(m); ++k) (void)LabelUtf8(m, Label::Section, k);
  return 0;
}
