// The state file: where each manuscript was left, kept between runs in one
// file, $XDG_STATE_HOME/quire/places (~/.local/state/quire/places when that
// is unset). Plain file procedures, below the viewer: they know manuscripts
// only by a key, and places only as numbers and a search text. Nothing
// here writes a message; a file that cannot be read or written is as good
// as none.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// The most manuscripts the file remembers; the one used longest ago goes first.
inline constexpr size_t kMaxKeptPlaces = 500;
// The most of the file that is read: far more than 500 places take.
inline constexpr size_t kMaxStateFileBytes = 256 * 1024;
// How long a reader that ends waits for another one writing the file.
inline constexpr int kStateLockWaitMs = 2000;

// One manuscript's place. Line numbers are counted from 1; the viewer
// checks every figure against its manuscript before it uses it.
struct KeptPlace {
  uint32_t topLine = 1;
  uint32_t columnOffset = 0;
  int scheme = -1;           // a colour scheme chosen in the reader, -1 none
  bool onMenu = false;       // the section menu was open
  uint32_t currentSection = 1;
  std::string searchText;    // the last search text, as the reader holds it
  bool operator==(const KeptPlace&) const = default;
};

// Where this run reads and keeps its place: the state file and the
// manuscript's key in it. Empty when nothing is kept.
struct PlaceBook {
  std::string file;
  std::string key;
  bool Open() const { return !file.empty() && !key.empty(); }
};

// The key of a manuscript: a hash of its image and, for a text opened by
// its name, of the file's path, so that the same text in two files is two
// manuscripts and one reader file moved or renamed keeps its places.
std::string PlaceKey(std::span<const uint8_t> image, std::string_view sourcePath);
// An image given a part at a time: calls visit with each part in order, so
// that a mapped image can be given back as it is read.
using ImageParts = std::function<void(const std::function<void(std::span<const uint8_t>)>& visit)>;
// The same key for an image given in parts.
std::string PlaceKey(const ImageParts& image, std::string_view sourcePath);

// The state file's path from XDG_STATE_HOME (when absolute) or HOME; empty
// when neither gives one.
std::string StateFilePath();

// Where a text that quire-bind shows in memory came from: QUIRE_VIEW_SOURCE
// names its files' absolute paths, a line each, or "-" for standard input.
struct ViewedSource {
  bool viewed = false;         // the setting was there
  bool standardInput = false;  // "-"
  std::string paths;
};
// The viewed source, taken out of the environment, so that no program the
// reader starts inherits it.
ViewedSource TakeViewedSource();

// The book for this run, its key from image and the source's paths. Empty
// when QUIRE_NO_HISTORY is set (to anything), when the manuscript says
// `@history off` (historyOff), when the text came from standard input, or
// when there is no home.
PlaceBook OpenPlaceBook(std::span<const uint8_t> image, const ViewedSource& source, bool historyOff);
PlaceBook OpenPlaceBook(const ImageParts& image, const ViewedSource& source, bool historyOff);

// The place kept for key; false when there is none (or no readable file).
bool ReadKeptPlace(const PlaceBook& book, KeptPlace& place);

// Keeps place for the book's key: under a lock, the file's other places
// are read again and the new file is written beside it and renamed into
// place, so a reader ending at the same time loses nothing. A damaged file
// is replaced. False when it could not be kept (no folder, a read-only
// home, a file that cannot be read or is another version's).
bool KeepPlace(const PlaceBook& book, const KeptPlace& place);

// --- The file's text, for the procedures above and their tests.

// One remembered manuscript.
struct PlaceEntry {
  std::string key;
  KeptPlace place;
};

// The entries of a state file's text, oldest first; false for a text that
// is not a state file (another first line). Lines that are damaged are
// skipped, and so is a last line without its line end.
bool ParsePlaces(std::string_view text, std::vector<PlaceEntry>& entries);
// The file's text for entries, at most the newest kMaxKeptPlaces.
std::string FormatPlaces(std::span<const PlaceEntry> entries);
// entries with key's place put last (the newest), an old one for key dropped.
void MergePlace(std::vector<PlaceEntry>& entries, std::string_view key, const KeptPlace& place);

}  // namespace quire
