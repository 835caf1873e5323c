// The reader's mark, built from its inverted bytes at run time, and the
// search for it in a program file.
#include "manuscript/reader_mark.h"

#include <cstring>

#include "manuscript/appended.h"

namespace quire {

std::string ReaderMark() {
  std::string mark;
  // volatile: the loop must not be folded into a copy of the mark's bytes.
  for (const volatile uint8_t& inverted : kInvertedReaderMark) mark += static_cast<char>(~inverted);
  return mark;
}

bool CarriesReaderMark(std::span<const uint8_t> program) {
  const std::string mark = ReaderMark();
  const std::span<const uint8_t> own = ElfSection(program, kReaderMarkSection);
  if (std::string_view(reinterpret_cast<const char*>(own.data()), own.size()).starts_with(mark)) return true;
  return ::memmem(program.data(), program.size(), mark.data(), mark.size()) != nullptr;
}

}  // namespace quire
