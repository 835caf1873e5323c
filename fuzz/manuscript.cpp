// Fuzz target: the manuscript loader on any bytes, as an image. What it
// accepts must be safe to read: every line is expanded, placed and drawn at
// every sideways offset and checked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "line_checks.h"
#include "manuscript/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quire::Manuscript manuscript;
  std::string error;
  if (!quire::LoadManuscriptImage(std::span(data, size), manuscript, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  quire::CheckLines(manuscript, 16);
  return 0;
}
