// The standalone reader: the reader program found and copied with a
// manuscript appended, written out by a bind (-o) or run at once from memory
// (--view).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace quire {

// The reader to copy: --reader, else quire beside this program, else the installed one.
std::string ReaderPath(const Options& o);

// The reader's own program with the image and its trailer appended; false
// after saying why the reader cannot be used.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader);

// Runs the reader with the manuscript from a file that lives only in
// memory; returns only on failure, with the exit status.
int View(const Options& o, const std::vector<uint8_t>& image);

}  // namespace quire
