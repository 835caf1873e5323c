// The state file. Its text is one mark line, then one line per manuscript,
// oldest first:
//   quire places 1
//   KEY TOP OFFSET SCHEME MENU SECTION SEARCH
// KEY is 32 hexadecimal digits, TOP, OFFSET and SECTION decimal numbers,
// SCHEME a number or '-' for none, MENU 0 or 1, SEARCH the search text's
// bytes in hexadecimal or '-' for none. A line that does not read so is
// skipped. A file with another first line gives no places; it is replaced
// when a place is kept, unless it is the state file of another version
// ("quire places 2"), which a newer reader may still need.
#include "history/places.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "files/write_all.h"

namespace quire {

namespace {

constexpr std::string_view kMarkLine = "quire places 1";
constexpr std::string_view kMarkStart = "quire places ";
constexpr size_t kKeyDigits = 32;
constexpr size_t kMaxSearchBytes = 255;
constexpr char kHexDigits[] = "0123456789abcdef";

std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes that hex digits spell; false for anything but pairs of digits.
bool FromHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

bool IsKey(std::string_view text) {
  return text.size() == kKeyDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return HexValue(c) >= 0;
         });
}

// A decimal number of at most nine digits, nothing else.
bool ReadNumber(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The line's fields split at single spaces.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t space; (space = line.find(' ', start)) != std::string_view::npos; start = space + 1) {
    fields.push_back(line.substr(start, space - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool ParseEntry(std::string_view line, PlaceEntry& entry) {
  const std::vector<std::string_view> f = Fields(line);
  if (f.size() != 7 || !IsKey(f[0])) return false;
  KeptPlace& p = entry.place;
  uint32_t scheme = 0;
  if (!ReadNumber(f[1], p.topLine) || !ReadNumber(f[2], p.columnOffset) ||
      !ReadNumber(f[5], p.currentSection)) {
    return false;
  }
  if (f[3] == "-") {
    p.scheme = -1;
  } else if (ReadNumber(f[3], scheme) && scheme <= 255) {
    p.scheme = static_cast<int>(scheme);
  } else {
    return false;
  }
  if (f[4] != "0" && f[4] != "1") return false;
  p.onMenu = f[4] == "1";
  p.searchText.clear();
  if (f[6] != "-" && (f[6].size() > 2 * kMaxSearchBytes || !FromHex(f[6], p.searchText))) return false;
  entry.key = f[0];
  return true;
}

std::string FormatEntry(const PlaceEntry& e) {
  const KeptPlace& p = e.place;
  std::string line = e.key;
  for (const uint32_t n : {p.topLine, p.columnOffset}) line += ' ' + std::to_string(n);
  line += ' ' + (p.scheme < 0 ? std::string("-") : std::to_string(p.scheme));
  line += p.onMenu ? " 1 " : " 0 ";
  line += std::to_string(p.currentSection);
  line += ' ' + (p.searchText.empty() ? std::string("-") : Hex(p.searchText));
  return line + '\n';
}

// At most kMaxStateFileBytes of the file at path; false when it cannot be
// read or is not a plain file (a pipe there must not hold the reader up).
bool ReadStateText(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  text.assign(ok ? kMaxStateFileBytes : 0, '\0');
  size_t got = 0;
  while (ok && got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  return ok;
}

// The folder of path and the folders above it, made where missing (the
// new ones private).
bool MakeFolders(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  const std::string folder = path.substr(0, slash);
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (!MakeFolders(folder)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The lock beside the state file, taken within kStateLockWaitMs; -1 when
// it could not be.
int TakeLock(const std::string& path) {
  const std::string lockPath = path + ".lock";
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  constexpr int kStepMs = 10;
  for (int waited = 0; waited <= kStateLockWaitMs; waited += kStepMs) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const timespec step{0, kStepMs * 1000000L};
    nanosleep(&step, nullptr);
  }
  close(fd);
  return -1;
}

// Writes text to a new file beside path and renames it into place.
bool ReplaceFile(const std::string& path, std::string_view text) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (written && closed && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace

std::string PlaceKey(const ImageParts& image, std::string_view sourcePath) {
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  if (!sourcePath.empty()) {
    XXH3_128bits_update(&state, sourcePath.data(), sourcePath.size());
    XXH3_128bits_update(&state, "", 1);  // the path's end, so that no image can continue it
  }
  image([&](std::span<const uint8_t> part) { XXH3_128bits_update(&state, part.data(), part.size()); });
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state));
  return Hex(std::string_view(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest));
}

std::string PlaceKey(std::span<const uint8_t> image, std::string_view sourcePath) {
  return PlaceKey([&](const auto& visit) { visit(image); }, sourcePath);
}

std::string StateFilePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/quire/places";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/quire/places";
  return {};
}

ViewedSource TakeViewedSource() {
  ViewedSource source;
  const char* named = std::getenv("QUIRE_VIEW_SOURCE");
  if (named == nullptr) return source;
  source.viewed = true;
  source.standardInput = std::string_view(named) == "-";
  if (!source.standardInput) source.paths = named;
  unsetenv("QUIRE_VIEW_SOURCE");
  return source;
}

PlaceBook OpenPlaceBook(std::span<const uint8_t> image, const ViewedSource& source, bool historyOff) {
  return OpenPlaceBook([&](const auto& visit) { visit(image); }, source, historyOff);
}

PlaceBook OpenPlaceBook(const ImageParts& image, const ViewedSource& source, bool historyOff) {
  if (std::getenv("QUIRE_NO_HISTORY") != nullptr || historyOff || source.standardInput) return {};
  PlaceBook book;
  book.file = StateFilePath();
  if (!book.file.empty()) book.key = PlaceKey(image, source.paths);
  return book;
}

bool ParsePlaces(std::string_view text, std::vector<PlaceEntry>& entries) {
  entries.clear();
  if (text.empty()) return true;  // a file made but never written
  size_t end = text.find('\n');
  if (end == std::string_view::npos || text.substr(0, end) != kMarkLine) return false;
  for (size_t start = end + 1; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    PlaceEntry entry;
    if (ParseEntry(text.substr(start, end - start), entry)) MergePlace(entries, entry.key, entry.place);
  }
  return true;
}

std::string FormatPlaces(std::span<const PlaceEntry> entries) {
  std::string text(kMarkLine);
  text += '\n';
  const size_t first = entries.size() > kMaxKeptPlaces ? entries.size() - kMaxKeptPlaces : 0;
  for (size_t i = first; i < entries.size(); ++i) text += FormatEntry(entries[i]);
  return text;
}

void MergePlace(std::vector<PlaceEntry>& entries, std::string_view key, const KeptPlace& place) {
  PlaceEntry entry{std::string(key), place};  // key may be one of the entries' own
  std::erase_if(entries, [&](const PlaceEntry& e) { return e.key == entry.key; });
  entries.push_back(std::move(entry));
}

bool ReadKeptPlace(const PlaceBook& book, KeptPlace& place) {
  if (!book.Open()) return false;
  std::string text;
  std::vector<PlaceEntry> entries;
  if (!ReadStateText(book.file, text) || !ParsePlaces(text, entries)) return false;
  for (const PlaceEntry& e : entries) {
    if (e.key == book.key) {
      place = e.place;
      return true;
    }
  }
  return false;
}

bool KeepPlace(const PlaceBook& book, const KeptPlace& place) {
  if (!book.Open() || !MakeFolders(book.file)) return false;
  const int lock = TakeLock(book.file);
  if (lock < 0) return false;
  std::string text;
  std::vector<PlaceEntry> entries;
  // No file yet reads as none, and so does a damaged one; one that cannot
  // be read, or another version's, is left as it is.
  const bool none = access(book.file.c_str(), F_OK) != 0 && errno == ENOENT;
  bool usable = none;
  if (!none && ReadStateText(book.file, text)) {
    usable = ParsePlaces(text, entries) || !text.starts_with(kMarkStart);
  }
  bool kept = false;
  if (usable) {
    MergePlace(entries, book.key, place);
    kept = ReplaceFile(book.file, FormatPlaces(entries));
  }
  close(lock);
  return kept;
}

}  // namespace quire
