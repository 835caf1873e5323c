// The standalone reader: the reader program found and copied with a
// manuscript appended, written out by a bind (-o) or run at once from memory
// (--view).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "targets.h"

namespace quire {

// The machine the reader is for: --target, else this machine.
const ReaderTarget& TargetOf(const Options& o);

// The reader to copy: --reader, else the target's reader beside this program,
// else the installed one; empty when there is none.
std::string ReaderPath(const Options& o);

// The reader's own program with the image and its trailer appended; false
// after saying why the reader cannot be used.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader);

// Lists each machine's reader, or the places looked at for it, on standard
// output: the exit status.
int ListTargets();

// Runs the reader with the manuscript from a file that lives only in
// memory; returns only on failure, with the exit status.
int View(const Options& o, const std::vector<uint8_t>& image);

}  // namespace quire
