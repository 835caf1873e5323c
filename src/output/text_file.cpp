// The save command's files on POSIX: each call's result is tested where it
// is made, and a failure is kept in the file's failed flag for the command.
// The typed name is followed one link at a time, so that each link is
// judged before it is used; the file is then opened by a path with no link
// left in it, and O_NOFOLLOW keeps a link planted meanwhile from being taken.
#include "output/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/write_all.h"
#include "screen/charset.h"

namespace quire {

namespace {

constexpr int kMostLinks = 40;            // links in one name, as the kernel allows
constexpr off_t kKeptInMemory = 1 << 20;  // an old content up to this size stays in memory
constexpr size_t kCopyPiece = 1 << 16;
constexpr int kHeldWaitMs = 50;           // how often a held write looks at the keyboard

// The kernel's rule for links in shared folders: in a sticky folder that
// others may write, a link is followed only when it is the user's own or
// the folder owner's, so that a link planted there by someone else leads
// nowhere.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// A sticky folder refuses a rename over another user's file, unless the
// folder is ours (or we are root).
bool MayReplace(const struct stat& folder, const struct stat& file) {
  const uid_t me = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Pushes the names of text on names, the first at the back.
void PushNames(std::vector<std::string>& names, std::string_view text) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  names.insert(names.end(), parts.rbegin(), parts.rend());
}

enum class Resolved : uint8_t { Found, ForeignLink, Failed };

// The absolute path that path leads to with every link followed, and
// judged by MayFollow, on the way; its last name need not exist yet.
Resolved ResolveName(const std::string& path, std::string& resolved) {
  resolved.clear();  // empty: the root
  if (!path.starts_with('/')) {
    char* here = getcwd(nullptr, 0);
    if (here == nullptr) return Resolved::Failed;
    resolved = std::strcmp(here, "/") == 0 ? "" : here;
    std::free(here);
  }
  std::vector<std::string> names;
  PushNames(names, path);
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.back());
    names.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      resolved.resize(resolved.rfind('/') == std::string::npos ? 0 : resolved.rfind('/'));
      continue;
    }
    const std::string next = resolved + "/" + name;
    struct stat st, folder;
    if (lstat(next.c_str(), &st) != 0) {
      const bool last = std::all_of(names.begin(), names.end(),
                                    [](const std::string& n) { return n.empty() || n == "."; });
      if (errno != ENOENT || !last) return Resolved::Failed;
      resolved = next;
      return Resolved::Found;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = next;
      continue;
    }
    if (++links > kMostLinks) return Resolved::Failed;
    if (stat(resolved.empty() ? "/" : resolved.c_str(), &folder) != 0) return Resolved::Failed;
    if (!MayFollow(folder, st)) return Resolved::ForeignLink;
    std::string target(4096, '\0');
    const ssize_t length = readlink(next.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return Resolved::Failed;
    target.resize(static_cast<size_t>(length));
    if (target.starts_with('/')) resolved.clear();
    PushNames(names, target);
  }
  if (resolved.empty()) resolved.push_back('/');
  return Resolved::Found;
}

// A new file in the folder of target, with target's owner (where we may
// give it) and mode, to take its place when complete. The name is short
// and fixed in length, so that it fits beside a name of any length.
bool CreateBeside(OutputFile& file, const std::string& target, const struct stat& st) {
  std::string temp = FolderOf(target) + "/.quire-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Another user's file that we may write: the replacement is ours.
  }
  fchmod(fd, st.st_mode & 07777);
  file.fd = fd;
  file.path = temp;
  file.replaces = target;
  file.removable = true;
  return true;
}

// An unnamed file in the user's temporary folder, gone when closed.
int OpenScratch() {
  const char* folder = std::getenv("TMPDIR");
  const std::string base = folder != nullptr && *folder == '/' ? folder : "/tmp";
  const int fd = open(base.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = base + "/quire-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// Copies size bytes from the start of from to the start of to.
bool CopyBytes(int from, int to, off_t size) {
  std::string piece(kCopyPiece, '\0');
  for (off_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(size - at, kCopyPiece));
    const ssize_t got = pread(from, piece.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = pwrite(to, piece.data() + put, static_cast<size_t>(got - put), at + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
    at += got;
  }
  return true;
}

// Keeps the old content of the open file, to go back if the save fails.
bool KeepOldContent(OutputFile& file, off_t size) {
  KeptCopy& old = file.old;
  old.size = size;
  if (size <= kKeptInMemory) {
    old.bytes.resize(static_cast<size_t>(size));
    for (off_t at = 0; at < size;) {
      const ssize_t got = pread(file.fd, old.bytes.data() + at, static_cast<size_t>(size - at), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
    }
  } else {
    old.fd = OpenScratch();
    if (old.fd < 0 || !CopyBytes(file.fd, old.fd, size)) return false;
  }
  old.kept = true;
  return true;
}

void DropOldContent(KeptCopy& old) {
  if (old.fd >= 0) close(old.fd);
  old = KeptCopy{};
}

// Puts the old content back over what the save wrote: the bytes it may
// have reached, and the old length. The file never grows here, so a size
// limit or a full disk that stopped the save does not stop this.
bool PutOldContentBack(OutputFile& file) {
  const KeptCopy& old = file.old;
  const off_t reach = std::min(file.reach, old.size);
  bool ok = true;
  if (old.fd >= 0) {
    ok = CopyBytes(old.fd, file.fd, reach);
  } else {
    ok = WriteAllAt(file.fd, std::string_view(old.bytes).substr(0, static_cast<size_t>(reach)), 0);
  }
  return ftruncate(file.fd, old.size) == 0 && fsync(file.fd) == 0 && ok;
}

// A regular file that the person agreed to replace: beside it when the
// folder takes a new file and would let it take the old one's name, else
// in place under a kept copy. Never when the file itself refuses writing.
bool OpenOverwrite(OutputFile& file, const std::string& target, const struct stat& st) {
  const int probe = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return false;
  close(probe);
  struct stat folder;
  const bool replaceable = stat(FolderOf(target).c_str(), &folder) == 0 && MayReplace(folder, st);
  if (replaceable && CreateBeside(file, target, st)) return true;
  file.fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return false;
  file.path = target;
  struct stat now;
  if (fstat(file.fd, &now) != 0 || !S_ISREG(now.st_mode) || !KeepOldContent(file, now.st_size)) {
    close(file.fd);
    file.fd = -1;
    DropOldContent(file.old);
    return false;
  }
  return true;
}

// A pipe or a device, written as it is and never deleted; its writes do
// not wait, so that a held one can look at the keyboard.
bool OpenOther(OutputFile& file, const std::string& target) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  file.fd = fd;
  file.path = target;
  return true;
}

// A file that is not there yet, made by this save alone.
bool OpenNew(OutputFile& file, const std::string& target) {
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file.fd = fd;
  file.path = target;
  file.removable = true;
  return true;
}

// Writes all of bytes at the file's offset. A pipe or a device that takes
// nothing for a while lets the held write's caller look at the keyboard.
bool WriteHeld(OutputFile& file, std::string_view bytes) {
  file.reach = std::max<off_t>(file.reach, file.offset + static_cast<off_t>(bytes.size()));
  while (!bytes.empty()) {
    const ssize_t n = write(file.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      file.offset += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd ready{file.fd, POLLOUT, 0};
    if (poll(&ready, 1, kHeldWaitMs) == 0 && file.held.cancel != nullptr &&
        file.held.cancel(file.held.context)) {
      file.cancelled = true;
      return false;
    }
  }
  return true;
}

bool FlushOutput(OutputFile& file) {
  if (file.used > 0 && !WriteHeld(file, {file.buffer, file.used})) file.failed = true;
  file.used = 0;
  return !file.failed;
}

}  // namespace

std::string OutputPath(std::string_view typedName, bool utf8) {
  std::string path = utf8 ? std::string(typedName) : Cp437ToUtf8(typedName);
  // HOME alone: the password database would tie the one-file reader to
  // the shared libraries of the glibc it was linked with.
  const char* home = std::getenv("HOME");
  if (path.starts_with("~/") && home != nullptr && *home != '\0') path.replace(0, 1, home);
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateOutputFile(OutputFile& file, const std::string& path, bool overwrite, std::string& why) {
  DropOldContent(file.old);
  file.fd = -1;
  file.path.clear();
  file.replaces.clear();
  file.removable = file.failed = file.cancelled = false;
  file.offset = file.reach = 0;
  file.used = 0;
  why.clear();
  std::string target;
  const Resolved resolved = ResolveName(path, target);
  if (resolved == Resolved::ForeignLink) why = kForeignLink;
  if (resolved != Resolved::Found) return false;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT && OpenNew(file, target);
  // Made after the existence test, the file was never offered for overwriting.
  if (!overwrite) return false;
  return S_ISREG(st.st_mode) ? OpenOverwrite(file, target, st) : OpenOther(file, target);
}

bool WriteOutput(OutputFile& file, std::string_view bytes) {
  while (!bytes.empty() && !file.failed) {
    if (file.used == kOutputBufferSize && !FlushOutput(file)) break;
    const size_t count = std::min(bytes.size(), kOutputBufferSize - file.used);
    std::memcpy(file.buffer + file.used, bytes.data(), count);
    file.used += count;
    bytes.remove_prefix(count);
  }
  return !file.failed;
}

bool CloseOutputFile(OutputFile& file) {
  bool ok = FlushOutput(file);
  if (file.old.kept) {
    // Written in place: the new text ends where the writing did.
    if (ok) ok = ftruncate(file.fd, file.offset) == 0 && fsync(file.fd) == 0;
    if (!ok) PutOldContentBack(file);
  } else if (ok && !file.replaces.empty()) {
    // A replacement must be on the disk before it takes the old file's name.
    ok = fsync(file.fd) == 0;
  }
  if (close(file.fd) != 0) ok = false;
  file.fd = -1;
  DropOldContent(file.old);
  if (!file.replaces.empty()) {
    if (ok) ok = rename(file.path.c_str(), file.replaces.c_str()) == 0;
    if (!ok) unlink(file.path.c_str());
  } else if (file.cancelled && file.removable) {
    unlink(file.path.c_str());
  }
  return ok;
}

void DiscardOutputFile(OutputFile& file) {
  if (file.old.kept) PutOldContentBack(file);
  close(file.fd);
  file.fd = -1;
  DropOldContent(file.old);
  if (file.removable) unlink(file.path.c_str());
}

}  // namespace quire
