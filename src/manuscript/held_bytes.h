// Bytes of an image and what keeps them alive: a private read-only mapping
// of a file, or a vector. A mapped image is read in place; a pass over the
// whole of it gives back the pages it read as it goes, so that the reader's
// memory holds only the parts in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace quire {

struct HeldBytes {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> holder;  // unmaps or frees with the last copy; empty for static bytes
  bool mapped = false;                 // pages read can be given back (ReleaseHeld)
};

// Bytes held by a vector of their own.
HeldBytes HoldCopy(std::vector<uint8_t> bytes);
// Bytes that outlive every reader of them (the built-in guide).
HeldBytes HoldStatic(std::span<const uint8_t> bytes);

// Files below this size are read; larger ones are mapped.
inline constexpr uint64_t kSmallestMapped = 65536;
// Bytes [offset, offset + length) of the open regular file fd: mapped
// private and read-only when length reaches kSmallestMapped, else read.
// The caller must know the file cannot shrink while it is mapped (touching
// a mapped page past a file's end kills the process). False when the file
// is shorter than that or cannot be mapped or read.
bool HoldFileRange(int fd, uint64_t offset, uint64_t length, HeldBytes& out);
// The same range read into a vector, for a file that might shrink.
bool ReadFileRange(int fd, uint64_t offset, uint64_t length, HeldBytes& out);

// The most that reading one byte may map (a large page of the file's
// cache): a pass over mapped bytes gives back what it read each time it
// reaches the next stretch of this size, counted in addresses.
inline constexpr size_t kReleaseStep = size_t{2} << 20;
// Where the stretch that holds byte `at` of held ends (at most to).
size_t StretchEnd(const HeldBytes& held, size_t at, size_t to);
// Gives the system back the mapped pages that hold [from, to) of held, and
// those up to 2 MiB around them, which reading the range may have mapped
// too; they are read again from the file when next touched. Nothing for
// bytes that are not mapped.
void ReleaseHeld(const HeldBytes& held, size_t from, size_t to);
// Calls visit with held.bytes[from, to) a part at a time, giving back the
// mapped pages of each part once visited.
void SweepHeld(const HeldBytes& held, size_t from, size_t to,
               const std::function<void(std::span<const uint8_t>)>& visit);

}  // namespace quire
