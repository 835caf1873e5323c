// The word chooser as it was before the current one, as the reference that
// tests compare the current one with (see reference_chooser.cpp).
#pragma once

#include <string>
#include <vector>

#include "compress.h"

namespace quire::reference {

// As quire::EncodeText did before.
EncodedText EncodeText(const std::vector<std::string>& plainLines, const EncodeOptions& options);

}  // namespace quire::reference
