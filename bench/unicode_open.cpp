// Opening a manuscript image as the reader does: hold it (mapped when
// large), load and check it, then read the lines of a first screen (50
// rows) and of one far page; then the two passes over the whole image that
// a bound reader's start may add, each alone: the appended image's
// checksum and the history key. Prints the
// seconds each took and the process's peak memory, so that a small
// manuscript and a large one can be set side by side (unicode_bench.sh).
//   unicode_open IMAGE
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "history/places.h"
#include "manuscript/held_bytes.h"
#include "manuscript/line_items.h"
#include "manuscript/manuscript.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t ReadScreen(const quire::Manuscript& m, quire::LineNumber top) {
  size_t bytes = 0;
  for (quire::LineNumber n = top; n < top + 50 && n <= quire::TotalLines(m); ++n) {
    bytes += quire::LineText(m, n, true).size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unicode_open IMAGE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info{};
  quire::HeldBytes image;
  if (fd < 0 || fstat(fd, &info) != 0 ||
      !quire::HoldFileRange(fd, 0, static_cast<uint64_t>(info.st_size), image)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  close(fd);
  static quire::Manuscript m;
  std::string error;
  if (!quire::LoadHeldImage(image, m, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const double loaded = Seconds(start);
  const size_t first = ReadScreen(m, 1);
  const double firstScreen = Seconds(start);
  const auto far = std::chrono::steady_clock::now();
  const size_t last = ReadScreen(m, quire::TotalLines(m) > 50 ? quire::TotalLines(m) - 49 : 1);
  const double farPage = Seconds(far);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto crcStart = std::chrono::steady_clock::now();
  uLong crc = crc32(0L, Z_NULL, 0);
  quire::SweepHeld(image, 0, image.bytes.size(), [&](std::span<const uint8_t> part) {
    crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
  });
  const double checksum = Seconds(crcStart);
  const auto keyStart = std::chrono::steady_clock::now();
  const std::string key = quire::PlaceKey(
      [&](const auto& visit) { quire::SweepHeld(image, 0, image.bytes.size(), visit); }, "");
  const double keyed = Seconds(keyStart);
  std::printf("lines %u  loaded %.4f s  first screen %.4f s  a far page %.4f s  peak %ld KB  (%zu+%zu bytes read)\n",
              quire::TotalLines(m), loaded, firstScreen, farPage, usage.ru_maxrss, first, last);
  getrusage(RUSAGE_SELF, &usage);
  std::printf("  then the checksum's pass %.4f s, the key's %.4f s, peak %ld KB (%08lx %.6s)\n", checksum, keyed,
              usage.ru_maxrss, crc, key.c_str());
  return 0;
}
