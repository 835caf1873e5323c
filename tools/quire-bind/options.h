// The command line's words as a record, and the rules on combining them:
// which options go together, and their values read into what the binder
// and the runs take. main.cpp walks the option table that fills the record.
#pragma once

#include <string>
#include <vector>

#include "bind.h"

namespace quire {

// The source's format; pieces and image are a manuscript made elsewhere,
// attached as it is.
enum class Format { guess, text, markdown, man, pieces, image };

struct Options {
  std::string source, output, pieces, image, reader, target, encoding, tilde, width, format, levels, kind;
  std::vector<std::string> moreSources;  // --view only: one text of several sources
  std::string scheme;                    // --view only: the colour parameter the reader is run with
  bool stats = false, noCompress = false, dump = false, view = false, wrap = false, strict = false;
  bool quiet = false;
  bool help = false, version = false, targets = false;  // answered before anything else is looked at
  // Read from the words above by ReadBindOptions:
  BindOptions bind{};
  Format from = Format::guess;
  int pageWidth = 0, sectionLevels = 2;
};

// Says why on standard error, as "quire-bind: why"; always false.
bool Refuse(const std::string& why);

// Whether the options given go together: a source, and for --dump, --view
// or a bind the outputs each takes; false after saying why not.
bool CheckCombination(const Options& o);

// Reads the values of the options (--tilde, --width, --from, ...) into
// o.bind, o.from, o.pageWidth and o.sectionLevels; false after saying why
// one cannot be read.
bool ReadBindOptions(Options& o);

}  // namespace quire
