// Fuzz target: the trailer reader and the program's length record on any
// bytes, as a reader's file. The first byte says where the program would end
// (as a share of the file); whatever the bytes, a found image lies inside
// the file, just before its trailer, and the manuscript loader takes or
// refuses it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "manuscript/appended.h"
#include "manuscript/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quire;
  const std::span<const uint8_t> file(data, size);
  if (const auto found = FindTrailer(file)) {
    if (found->offset + found->length + kTrailerSize != size) __builtin_trap();
    Manuscript manuscript;
    std::string error;
    LoadManuscriptImage(file.subspan(found->offset, found->length), manuscript, error);
  }
  if (const auto record = FindProgramEndRecord(file)) {
    if (*record + kProgramEndRecordSize > size) __builtin_trap();
    const uint64_t program = ReadProgramLength(file, *record);
    if (program <= size) {
      AppendedImage image;
      std::string problem;
      const bool sound = CheckAppendedPart(file.subspan(program), program, image, problem);
      if (!sound && problem.empty()) __builtin_trap();  // a refusal says why
      if (sound && image.offset + image.length + kTrailerSize != size) __builtin_trap();
    }
  }
  if (size > 0) {
    const size_t program = size * data[0] / 256;
    AppendedImage image;
    std::string problem;
    if (CheckAppendedPart(file.subspan(program), program, image, problem) &&
        image.offset != program) {
      __builtin_trap();
    }
  }
  return 0;
}
