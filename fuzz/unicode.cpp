// Fuzz target: the Unicode kind's loader on any bytes (given its mark when
// they lack it, so that the fuzzer works on what follows). What it accepts
// must be safe to read: every line read as items, none of them a byte that
// could act on a terminal, every width one a screen can give, and the
// labels sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "manuscript/utf8_text.h"

namespace {

void Check(bool rule) {
  if (!rule) std::abort();
}

void CheckLine(const quire::Manuscript& m, quire::LineNumber n) {
  quire::LineReader reader = quire::StartReading(m, n);
  quire::LineItem item;
  size_t items = 0;
  while (quire::ReadItem(reader, item)) {
    Check(++items <= 2 * quire::kMaxUnicodeLineBytes);
    Check(item.kind == quire::ItemKind::Char || item.kind == quire::ItemKind::Style);
    if (item.kind == quire::ItemKind::Style) {
      Check(quire::IsStyleCode(item.style));
    } else {
      Check(!quire::IsUnsafeChar(item.ch) && item.ch <= 0x10FFFF && item.width <= 2);
      Check(item.wordLength == 0);
    }
  }
  Check(quire::LineText(m, n, true).size() <= 3 * 2 * quire::kMaxUnicodeLineBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  if (!quire::IsUnicodeImage(image)) image.insert(image.begin(), quire::kUnicodeMark, quire::kUnicodeMark + 16);
  quire::Manuscript m;
  std::string error;
  if (!quire::LoadManuscriptImage(image, m, error)) {
    Check(!error.empty());  // a refusal says why
    return 0;
  }
  Check(m.kind == quire::ManuscriptKind::Unicode);
  const quire::LineNumber lines = quire::TotalLines(m);
  for (quire::LineNumber n = 1; n <= lines && n <= 64; ++n) CheckLine(m, n);
  CheckLine(m, lines);
  CheckLine(m, lines + 1);
  std::string problem;
  for (const quire::Label what : {quire::Label::Title, quire::Label::MenuHeader, quire::Label::Section,
                                  quire::Label::Info}) {
    for (int i = 0; i < 60; ++i) Check(quire::CheckLabel(quire::LabelUtf8(m, what, i), 58, problem));
  }
  for (int k = 1; k <= quire::SectionCount(m); ++k) {
    Check(quire::SectionStart(m, k) >= 1 && quire::SectionStart(m, k) <= lines);
  }
  return 0;
}
