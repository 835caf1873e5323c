// Writing to file descriptors, for the file, the printer and the state file
// of kept places: an open that does not wait, and the loops that write all
// bytes, through short writes and interrupted calls.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quire {

// Opens path for writing with flags (mode 0666 where it is created) without
// waiting for the other end (a pipe with no reader, a printer off line); the
// writes that follow wait as usual. -1 when it cannot be opened.
inline int OpenWithoutWaiting(const char* path, int flags) {
  const int fd = open(path, flags | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  const int mode = fcntl(fd, F_GETFL);
  if (mode >= 0) fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
  return fd;
}

// Writes every byte of bytes to fd; false at the first failed write (errno tells why).
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Writes every byte of bytes to fd from offset at on; false at the first failed write.
inline bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
    at += written;
  }
  return true;
}

}  // namespace quire
