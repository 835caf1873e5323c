// Writing a Unicode manuscript: the lines cut into pieces of about 128 KiB
// of text, each compressed on its own (on as many threads as the machine has;
// the bytes do not depend on it), then the fixed fields, the front, the
// index and the pieces.
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "manuscript/unicode.h"

namespace quire {

namespace {

// With pieces of 128 KiB, the text block stays below gzip -9's size of the
// whole text (0.88 to 0.94 of it on licences and manual pages, where 64 KiB
// pieces at the top level 19 came to 1.08), at two and a half times the
// speed of level 19.
constexpr int kCompressionLevel = 15;

struct PieceText {
  std::string_view text;
  uint32_t lines = 0;
};

// Whole lines, a piece closed once its text reaches the target.
std::vector<PieceText> CutPieces(std::string_view text) {
  std::vector<PieceText> pieces;
  size_t start = 0;
  uint32_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t lf = text.find('\n', at);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    ++lines;
    if (at - start >= kPieceTextTarget || at == text.size()) {
      pieces.push_back({text.substr(start, at - start), lines});
      start = at;
      lines = 0;
    }
  }
  return pieces;
}

// A piece compressed into room (the most it can take), kept at its own size:
// the room of every piece at once would be as large as the text.
std::vector<uint8_t> Compress(std::string_view text, ZSTD_CCtx* context, std::vector<uint8_t>& room,
                              int level = kCompressionLevel) {
  room.resize(ZSTD_compressBound(text.size()));
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setPledgedSrcSize(context, text.size());
  const size_t size = ZSTD_compress2(context, room.data(), room.size(), text.data(), text.size());
  return std::vector<uint8_t>(room.begin(), room.begin() + static_cast<long>(ZSTD_isError(size) ? 0 : size));
}

std::vector<std::vector<uint8_t>> CompressAll(const std::vector<PieceText>& pieces) {
  std::vector<std::vector<uint8_t>> stored(pieces.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    std::vector<uint8_t> room;
    for (size_t i; (i = next++) < pieces.size();) stored[i] = Compress(pieces[i].text, context, room);
    ZSTD_freeCCtx(context);
  };
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::thread> workers;
  for (size_t t = 1; t < std::min(threads, pieces.size()); ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return stored;
}

}  // namespace

std::vector<uint8_t> CompressUnicodePiece(std::string_view text, int level) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::vector<uint8_t> room;
  std::vector<uint8_t> stored = Compress(text, context, room, level);
  ZSTD_freeCCtx(context);
  return stored;
}

std::vector<uint8_t> WriteUnicodeImage(const UnicodeFront& front, std::string_view text) {
  const std::vector<PieceText> pieces = CutPieces(text);
  const std::vector<std::vector<uint8_t>> stored = CompressAll(pieces);
  std::vector<UnicodePiece> entries(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    entries[i].lineCount = pieces[i].lines;
    entries[i].textSize = static_cast<uint32_t>(pieces[i].text.size());
  }
  return AssembleImage(front, entries, [&](size_t i) { return std::span<const uint8_t>(stored[i]); });
}

}  // namespace quire
