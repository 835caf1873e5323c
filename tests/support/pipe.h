// A pipe for a test that plays one side of a stream: its ends close with it,
// and a write to an end whose reader has gone fails instead of ending the
// test program.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace quire {

// A non-blocking read end answers at once when nothing has come, as the
// reader expects of its growing text's pipe.
enum class PipeRead { Blocking, NonBlocking };

struct Pipe {
  int read = -1, write = -1;
  explicit Pipe(PipeRead mode = PipeRead::Blocking) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read = fds[0];
    write = fds[1];
    if (mode == PipeRead::NonBlocking) ::fcntl(read, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  // Writes the bytes in one write: no more than the pipe holds, as nothing
  // reads them meanwhile.
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(::write(write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWrite() {
    ::close(write);
    write = -1;
  }
  void CloseRead() {
    ::close(read);
    read = -1;
  }
  // Gives the read end to whatever closes it, such as a growing text.
  int TakeRead() {
    const int fd = read;
    read = -1;
    return fd;
  }
};

}  // namespace quire
