// The decoders of zstd's pre-1.0 frame formats, left out of the reader.
// Debian's static zstd is built to read those formats too, and its decoder
// calls their entry points for any frame with an old magic number, so a
// static link took all three (about 90 KB of code). An image holds frames
// of the present format only, and the loader refuses any other before
// zstd sees it; these definitions come first in the link, so the old
// decoders' archive members are never pulled in. Each refuses: a frame
// that reached one would fail to decode as a damaged one does.
#include <stddef.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace {

constexpr size_t kRefused = static_cast<size_t>(-ZSTD_error_version_unsupported);

size_t Refuse() { return kRefused; }

void RefuseFrameSize(size_t* compressedSize, unsigned long long* decompressedBound) {
  *compressedSize = kRefused;
  *decompressedBound = ZSTD_CONTENTSIZE_ERROR;
}

}  // namespace

// The old formats' contexts are never made (a null one is zstd's "out of
// memory", an error), so nothing is ever freed or continued.
#define QUIRE_REFUSED_FORMAT(v)                                                                                    \
  size_t ZSTD##v##_getFrameParams(void*, const void*, size_t) { return Refuse(); }                                \
  void ZSTD##v##_findFrameSizeInfoLegacy(const void*, size_t, size_t* compressedSize,                            \
                                         unsigned long long* decompressedBound) {                                 \
    RefuseFrameSize(compressedSize, decompressedBound);                                                            \
  }                                                                                                                \
  void* ZSTD##v##_createDCtx() { return nullptr; }                                                                 \
  size_t ZSTD##v##_freeDCtx(void*) { return 0; }                                                                   \
  size_t ZSTD##v##_decompress_usingDict(void*, void*, size_t, const void*, size_t, const void*, size_t) {         \
    return Refuse();                                                                                               \
  }                                                                                                                \
  void* ZBUFF##v##_createDCtx() { return nullptr; }                                                                \
  size_t ZBUFF##v##_freeDCtx(void*) { return 0; }                                                                  \
  size_t ZBUFF##v##_decompressInitDictionary(void*, const void*, size_t) { return Refuse(); }                     \
  size_t ZBUFF##v##_decompressContinue(void*, void*, size_t*, const void*, size_t*) { return Refuse(); }

extern "C" {
QUIRE_REFUSED_FORMAT(v05)
QUIRE_REFUSED_FORMAT(v06)
QUIRE_REFUSED_FORMAT(v07)
}
