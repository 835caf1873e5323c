// Running a piece of a test as another user than root, so that folder
// permissions and the rules of shared folders hold: as root, in a child
// process that has become the user nobody; otherwise in this process, as
// the user the tests run as.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quire {

// The user nobody's id (65534 where the password database does not say).
inline uid_t NobodyId() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

// Runs fn as a user who is not root and gives its text (its findings, for
// the test to look at); "cannot become nobody" when the child could not.
inline std::string AsUnprivileged(const std::function<std::string()>& fn) {
  if (geteuid() != 0) return fn();
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const uid_t nobody = NobodyId();
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
                         setresuid(nobody, nobody, nobody) == 0;
    const std::string text = dropped ? fn() : "cannot become nobody";
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(ends[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  std::string text;
  char piece[4096];
  for (ssize_t n; (n = read(ends[0], piece, sizeof piece)) > 0;) text.append(piece, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

}  // namespace quire
