// Writing a Unicode manuscript: the lines cut into pieces of about 128 KiB
// of text as they come, each compressed on its own by a worker (as many as
// the machine has threads; the bytes do not depend on it) while more text
// comes; the image is assembled from them by unicode_assemble.cpp.
#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "manuscript/unicode.h"

namespace quire {

namespace {

// A piece compressed into room (the most it can take), kept at its own size:
// the room of every piece at once would be as large as the text.
std::vector<uint8_t> Compress(std::string_view text, ZSTD_CCtx* context, std::vector<uint8_t>& room, int level) {
  room.resize(ZSTD_compressBound(text.size()));
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setPledgedSrcSize(context, text.size());
  const size_t size = ZSTD_compress2(context, room.data(), room.size(), text.data(), text.size());
  return std::vector<uint8_t>(room.begin(), room.begin() + static_cast<long>(ZSTD_isError(size) ? 0 : size));
}

// Each worker holds a compressor of about 4.5 MB at level 15; eight keep up
// with the binder on most texts and let it bind 64 MiB in about 120 MB.
constexpr size_t kMostWorkers = 8;

// A piece's text waiting for a worker.
struct PieceJob {
  std::string text;
  uint32_t lines = 0;
};

}  // namespace

// The pieces made so far and the workers that compress them. The producer
// waits while more pieces wait than twice the workers, so that what is
// held is the stored pieces and a few pieces' text.
struct UnicodeWriting {
  int level = kBindCompressionLevel;
  std::string pending;   // the text of the piece being filled
  uint32_t pendingLines = 0;
  std::vector<uint32_t> lines, textSizes;  // of each piece
  std::vector<std::vector<uint8_t>> stored;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::pair<size_t, PieceJob>> waiting;
  bool ending = false;
  size_t mostWorkers = 1;
  std::vector<std::thread> workers;

  ~UnicodeWriting() {
    {
      std::lock_guard<std::mutex> hold(lock);
      ending = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) worker.join();
  }
};

namespace {

void Work(UnicodeWriting& w) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::vector<uint8_t> room;
  std::unique_lock<std::mutex> hold(w.lock);
  while (true) {
    w.changed.wait(hold, [&] { return !w.waiting.empty() || w.ending; });
    if (w.waiting.empty()) break;
    auto [index, job] = std::move(w.waiting.front());
    w.waiting.pop_front();
    w.changed.notify_all();
    hold.unlock();
    std::vector<uint8_t> stored = Compress(job.text, context, room, w.level);
    job = PieceJob{};
    hold.lock();
    w.stored[index] = std::move(stored);
  }
  ZSTD_freeCCtx(context);
}

// Hands the piece being filled to a worker, starting one more while there
// are fewer than the pieces.
void ClosePiece(UnicodeWriting& w) {
  std::unique_lock<std::mutex> hold(w.lock);
  w.changed.wait(hold, [&] { return w.waiting.size() < 2 * w.mostWorkers; });
  const size_t index = w.stored.size();
  w.lines.push_back(w.pendingLines);
  w.textSizes.push_back(static_cast<uint32_t>(w.pending.size()));
  w.stored.emplace_back();
  w.waiting.emplace_back(index, PieceJob{std::move(w.pending), w.pendingLines});
  // The first worker starts with the second piece: a text of one piece (a
  // small file, the first part of a view) is compressed by the caller at
  // the end, without the start of a thread.
  if (w.workers.size() < w.mostWorkers && w.workers.size() + 1 < w.stored.size()) {
    w.workers.emplace_back(Work, std::ref(w));
  }
  hold.unlock();
  w.changed.notify_all();
  w.pending.clear();
  w.pendingLines = 0;
}

}  // namespace

std::vector<uint8_t> CompressUnicodePiece(std::string_view text, int level) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  std::vector<uint8_t> room;
  std::vector<uint8_t> stored = Compress(text, context, room, level);
  ZSTD_freeCCtx(context);
  return stored;
}

UnicodeWriter::UnicodeWriter(int level) : writing(std::make_unique<UnicodeWriting>()) {
  writing->level = level;
  writing->mostWorkers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostWorkers);
}

UnicodeWriter::~UnicodeWriter() = default;

void AddUnicodeText(UnicodeWriter& writer, std::string_view text) {
  UnicodeWriting& w = *writer.writing;
  for (size_t at = 0; at < text.size();) {
    const size_t lf = text.find('\n', at);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    w.pending.append(text.substr(at, end - at));
    at = end;
    if (lf == std::string_view::npos) break;  // a line that later text goes on with
    ++w.pendingLines;
    if (w.pending.size() >= kPieceTextTarget) ClosePiece(w);
  }
}

std::vector<uint8_t> FinishUnicodeImage(UnicodeWriter& writer, const UnicodeFront& front) {
  UnicodeWriting& w = *writer.writing;
  if (!w.pending.empty()) {
    w.pendingLines += w.pending.back() != '\n';  // a last line that no LF ends
    ClosePiece(w);
  }
  // The caller compresses what still waits, beside the workers.
  ZSTD_CCtx* context = nullptr;
  std::vector<uint8_t> room;
  std::unique_lock<std::mutex> hold(w.lock);
  while (!w.waiting.empty()) {
    auto [index, job] = std::move(w.waiting.front());
    w.waiting.pop_front();
    hold.unlock();
    if (context == nullptr) context = ZSTD_createCCtx();
    std::vector<uint8_t> stored = Compress(job.text, context, room, w.level);
    hold.lock();
    w.stored[index] = std::move(stored);
  }
  w.ending = true;
  hold.unlock();
  ZSTD_freeCCtx(context);
  w.changed.notify_all();
  for (std::thread& worker : w.workers) worker.join();
  w.workers.clear();
  std::vector<UnicodePiece> entries(w.stored.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].lineCount = w.lines[i];
    entries[i].textSize = w.textSizes[i];
  }
  std::vector<uint8_t> image =
      AssembleImage(front, entries, [&](size_t i) { return std::span<const uint8_t>(w.stored[i]); });
  w.stored.clear();
  return image;
}

std::vector<uint8_t> WriteUnicodeImage(const UnicodeFront& front, std::string_view text, int level) {
  UnicodeWriter writer(level);
  AddUnicodeText(writer, text);
  return FinishUnicodeImage(writer, front);
}

}  // namespace quire
