// The built-in manuscript: the reader's guide, bound into the program.
#pragma once

#include <cstdint>
#include <span>

namespace quire {

// The guide's manuscript image (header block, word table, text block).
std::span<const uint8_t> BuiltInManuscript();

}  // namespace quire
