// The two runs of quire-bind once its command line is read: a bind (a
// source to its outputs, or to a reader run at once) and a dump (a
// manuscript back to a source text). Each returns the exit status.
#pragma once

#include "options.h"

namespace quire {

// Reads, binds and writes the source as the options say.
int Bind(const Options& o);

// Writes the source text of the manuscript that o.source names.
int Dump(const Options& o);

}  // namespace quire
