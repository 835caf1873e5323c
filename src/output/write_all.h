// One loop that the file and the printer share: all bytes to a file
// descriptor, through short writes and interrupted calls.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quire {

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

}  // namespace quire
