// Holding an image's bytes: mapped from a file, or in a vector.
#include "manuscript/held_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quire {

namespace {

uintptr_t PageSize() { return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)); }

// The unmapping of a mapping, run by its last holder.
struct Mapping {
  void* start = nullptr;
  size_t length = 0;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping(void* s, size_t l) : start(s), length(l) {}
  ~Mapping() { munmap(start, length); }
};

bool ReadRange(int fd, uint64_t offset, std::vector<uint8_t>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

HeldBytes HoldCopy(std::vector<uint8_t> bytes) {
  auto holder = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return {std::span<const uint8_t>(*holder), holder, false};
}

HeldBytes HoldStatic(std::span<const uint8_t> bytes) { return {bytes, nullptr, false}; }

bool ReadFileRange(int fd, uint64_t offset, uint64_t length, HeldBytes& out) {
  if (length > SIZE_MAX / 2) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!ReadRange(fd, offset, bytes)) return false;
  out = HoldCopy(std::move(bytes));
  return true;
}

bool HoldFileRange(int fd, uint64_t offset, uint64_t length, HeldBytes& out) {
  if (length < kSmallestMapped || length > SIZE_MAX / 2) return ReadFileRange(fd, offset, length, out);
  // Never a page past the file's end as it is now: touching one kills.
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) < offset ||
      static_cast<uint64_t>(info.st_size) - offset < length) {
    return false;
  }
  // A mapping starts on a page: from the page that holds offset.
  const uint64_t lead = offset % PageSize();
  const size_t size = static_cast<size_t>(lead + length);
  void* start = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - lead));
  if (start == MAP_FAILED) return false;
  auto holder = std::make_shared<const Mapping>(start, size);
  out = {{static_cast<const uint8_t*>(start) + lead, static_cast<size_t>(length)}, holder, true};
  return true;
}

void ReleaseHeld(const HeldBytes& held, size_t from, size_t to) {
  to = std::min(to, held.bytes.size());
  if (!held.mapped || to <= from) return;
  // One byte read can map the whole large page of the file's cache that
  // holds it (up to 2 MiB), which a release of that byte's page alone may
  // leave mapped: the pages that far around go back too. A private
  // read-only page read again is the same page.
  constexpr uintptr_t kAround = kReleaseStep;
  const uintptr_t page = PageSize();
  const auto low = reinterpret_cast<uintptr_t>(held.bytes.data()) / page * page;
  const auto high = (reinterpret_cast<uintptr_t>(held.bytes.data() + held.bytes.size()) + page - 1) / page * page;
  const auto start = reinterpret_cast<uintptr_t>(held.bytes.data() + from) / page * page;
  const auto end = (reinterpret_cast<uintptr_t>(held.bytes.data() + to) + page - 1) / page * page;
  const uintptr_t first = start - low > kAround ? start - kAround : low;
  const uintptr_t last = high - end > kAround ? end + kAround : high;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

size_t StretchEnd(const HeldBytes& held, size_t at, size_t to) {
  const auto address = reinterpret_cast<uintptr_t>(held.bytes.data()) + at;
  const uintptr_t next = (address / kReleaseStep + 1) * kReleaseStep;
  return static_cast<size_t>(std::min<uintptr_t>(at + (next - address), to));
}

void SweepHeld(const HeldBytes& held, size_t from, size_t to,
               const std::function<void(std::span<const uint8_t>)>& visit) {
  to = std::min(to, held.bytes.size());
  for (size_t at = from; at < to;) {
    const size_t end = StretchEnd(held, at, to);
    visit(held.bytes.subspan(at, end - at));
    ReleaseHeld(held, at, end);
    at = end;
  }
}

}  // namespace quire
