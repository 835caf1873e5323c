// The guide's image, generated at build time from guide.txt.
#include "guide.h"

#include <cstddef>

extern const uint8_t kGuideImage[];
extern const size_t kGuideImageSize;

namespace quire {

std::span<const uint8_t> BuiltInManuscript() { return {kGuideImage, kGuideImageSize}; }

}  // namespace quire
