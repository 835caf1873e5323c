// Choosing the word table and encoding every line against it.
//
// What the reader shows decides what may be stored. Scrolled sideways, the
// reader shows the line as it stands on an endless row, every item at its
// column and cut by either edge, so any encoding shows the same. Unscrolled
// it keeps older rules at the right edge for an item whose first character
// belongs in screen column c (c = t + 1, t the item's place in the line
// counted from 0, margin included):
//   - a TAB only when c < 73, else it drops the TAB and draws what follows
//     eight columns too far left;
//   - a word only when it fits whole (c + length <= 81), else it drops the
//     word and draws what follows in its place.
// Only items that reach column 80 from inside the view meet these rules, so:
//   - a TAB is stored where it starts at t <= 71 (wholly inside columns 1
//     to 79) or at t >= 80 (wholly past the right edge);
//   - a fragment of two or more characters is stored where it ends by
//     column 80 (t + length <= 80) or starts past it (t >= 80).
// With that, every view shows exactly the characters and colours of the
// plain line, in their columns.
//
// The table is chosen greedily by the bytes each fragment would save. Each
// line keeps its least costs (in bytes, for the table so far) from its
// start to every place and from every place to its end, so what a fragment
// saves at one of its places is the line's cost less the least cost of an
// encoding through it. The fragment that saves the most joins the table and
// the lines whose costs it lowers are worked out again; savings are counted
// again only for the fragment at the top (they mostly shrink as the table
// grows) and for all every few words. Lines that must stay literal (they
// hold characters 127 to 254 that no fragment covers) count what they
// would save as ordinary lines, and credit that to the characters that
// keep them literal. A few swaps of the least-used word follow. Every line
// ends up encoded optimally for the final table.
#include "compress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "crew.h"
#include "manuscript/manuscript.h"
#include "screen/screen.h"

namespace quire {

namespace {

constexpr int kLastWholeTab = 71;  // the last t at which an unscrolled TAB is drawn whole
constexpr int kPastRightEdge = kColumns;  // from this t on an item starts right of column 80
constexpr int kLongest = kWordCapacity;

bool IsHigh(uint8_t c) { return c >= kFirstWordCode && c <= kLastWordCode; }

enum TokenKind : int16_t { kCharToken, kTabToken, kWordToken };

// One stored byte: a character, a TAB or a word.
struct Token {
  int32_t g;     // first character, as an index into Flat
  int16_t len;   // characters it stands for
  int16_t kind;
  int32_t id;    // a word's place in the table
};

// Every line's characters in one array, style codes left out (no fragment
// or TAB spans one, so they only split the line into runs).
struct Flat {
  std::vector<uint8_t> ch;
  // For each character: the longest fragment of two or more characters
  // that may start there, or 0, and kTabHere.
  std::vector<uint8_t> here;
  std::vector<int32_t> begin;          // first character of each line; one more at the end
  std::vector<uint16_t> styles;        // style codes in each line
  std::vector<uint8_t> charFirst;      // the line's first byte is a character
};

constexpr uint8_t kLongestHere = 0x07;
constexpr uint8_t kTabHere = 0x08;  // eight blanks start here and may be a TAB

// Closes a run of characters [from, to) whose first stands at t = first:
// the longest fragment that may start at each (see the top), and where
// eight blanks allow a TAB.
void CloseRun(Flat& f, size_t from, size_t to, int first) {
  f.here.resize(to);
  int blanks = 0;
  for (size_t g = to; g-- > from;) {
    const int t = first + static_cast<int>(g - from);
    int longest = static_cast<int>(std::min<size_t>(kLongest, to - g));
    if (t < kPastRightEdge) longest = std::min(longest, kColumns - t);
    blanks = f.ch[g] == ' ' ? std::min(8, blanks + 1) : 0;
    const bool tab = blanks == 8 && (t <= kLastWholeTab || t >= kPastRightEdge);
    f.here[g] = static_cast<uint8_t>((longest >= 2 ? longest : 0) | (tab ? kTabHere : 0));
  }
}

Flat Flatten(const std::vector<std::string>& lines, int margin) {
  Flat f;
  size_t total = 0;
  for (const std::string& line : lines) total += line.size();
  f.ch.reserve(total);
  f.here.reserve(total);
  for (const std::string& line : lines) {
    f.begin.push_back(static_cast<int32_t>(f.ch.size()));
    f.charFirst.push_back(!line.empty() && !IsStyleCode(static_cast<uint8_t>(line[0])));
    uint16_t styles = 0;
    int t = margin, runFirst = margin;
    size_t runStart = f.ch.size();
    for (const char byte : line) {
      const auto b = static_cast<uint8_t>(byte);
      if (IsStyleCode(b)) {
        ++styles;
        CloseRun(f, runStart, f.ch.size(), runFirst);
        runStart = f.ch.size();
        runFirst = t;
        continue;
      }
      f.ch.push_back(b);
      ++t;
    }
    CloseRun(f, runStart, f.ch.size(), runFirst);
    f.styles.push_back(styles);
  }
  f.begin.push_back(static_cast<int32_t>(f.ch.size()));
  return f;
}

// Fragments as numbers: the length in the low byte, then the characters.
uint64_t KeyAt(const Flat& f, size_t g, int length) {
  uint64_t key = static_cast<uint64_t>(length);
  for (int j = 0; j < length; ++j) key |= static_cast<uint64_t>(f.ch[g + j]) << (8 * (j + 1));
  return key;
}

std::string FragmentOf(uint64_t key) {
  std::string s;
  for (uint64_t j = 0; j < (key & 0xFF); ++j) s += static_cast<char>((key >> (8 * (j + 1))) & 0xFF);
  return s;
}

int LengthOf(uint64_t key) { return static_cast<int>(key & 0xFF); }

int LongestAt(const Flat& f, size_t g) { return f.here[g] & kLongestHere; }
bool TabAt(const Flat& f, size_t g) { return (f.here[g] & kTabHere) != 0; }

// A part of the text, [from, to), whole lines: the candidates that start
// at each of its places, in text order (how many in each line is the
// text's inLine), each with how far on in its line it starts from the one
// before (from the line's start for the first); and while the places are
// written, for each candidate its first and last place in the part and the
// bytes of the distances between its places there.
struct TextPart {
  size_t from = 0, to = 0;
  std::vector<uint16_t> found;    // a candidate, or none for a step of 255 places alone
  std::vector<uint8_t> advance;
  std::vector<uint32_t> first, last;  // first UINT32_MAX where none
  std::vector<int32_t> bytes;
};

// The fragments worth tracking, and the places where each may be stored.
struct Candidates {
  std::vector<uint64_t> keys;         // by id, in increasing order
  // The places of id, in text order, from places[placeBegin[id]]: each the
  // distance from the last (the first from 0) in seven bits a byte, the
  // low first, the top bit set on all but a number's last byte.
  std::vector<int32_t> placeBegin;
  std::vector<uint8_t> places;
  std::vector<uint32_t> first;        // the first place of id; equal savings go to the earliest
  std::array<int32_t, 256> single{};  // the one-character candidate of a high character, or -1
  // The same places by place, for counting every saving in one pass over
  // the text, in parts of the text a thread each.
  std::vector<uint32_t> inLine;
  std::vector<TextPart> parts;
};

uint16_t NoCandidate(const Candidates& c) { return static_cast<uint16_t>(c.keys.size()); }

// The first line of a part.
size_t FirstLine(const Flat& f, const TextPart& part) {
  return static_cast<size_t>(std::lower_bound(f.begin.begin(), f.begin.end(), static_cast<int32_t>(part.from)) - f.begin.begin());
}

// How many fragments are tracked at most: plenty for a table of 128, few
// enough that their places stay about two or three per character.
constexpr size_t kTracked = 4096;

// Threads besides the caller's that share the chooser's longest loops
// (sorting the places, working out every line at the start, counting every
// saving again); more would gain little on a few thousand small items.
constexpr size_t kHelpers = 3;

// A text of fewer characters than this is chosen for in a few
// milliseconds, its savings counted again after every word: the helpers'
// waking and waiting would take longer than they save.
constexpr size_t kSharedFrom = 65536;

size_t HelpersFor(const Flat& f) { return f.ch.size() >= kSharedFrom ? kHelpers : 0; }

// Open addressing from fragment keys to numbers.
struct KeyIndex {
  std::vector<uint64_t> slots;  // 0: free
  std::vector<int32_t> ids;
  size_t mask = 0;
};

size_t HashOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20); }

KeyIndex MakeKeyIndex(const std::vector<uint64_t>& keys) {
  KeyIndex index;
  size_t size = 64;
  while (size < 2 * keys.size()) size *= 2;
  index.slots.assign(size, 0);
  index.ids.assign(size, -1);
  index.mask = size - 1;
  for (size_t id = 0; id < keys.size(); ++id) {
    size_t at = HashOf(keys[id]) & index.mask;
    while (index.slots[at] != 0) at = (at + 1) & index.mask;
    index.slots[at] = keys[id];
    index.ids[at] = static_cast<int32_t>(id);
  }
  return index;
}

int32_t FindKey(const KeyIndex& index, uint64_t key) {
  for (size_t at = HashOf(key) & index.mask;; at = (at + 1) & index.mask) {
    if (index.slots[at] == key) return index.ids[at];
    if (index.slots[at] == 0) return -1;
  }
}

struct Ranked {
  uint64_t most;  // bytes it could save: places times characters beyond the first
  uint64_t key;
  size_t places;
};

// Every place where a fragment of two or more characters may start, sorted
// by its next five characters so that the places of a fragment stand
// together: a bucket for each first two (the first in the high byte), then
// within the bucket. An entry holds the third to fifth characters (0 past
// the longest fragment there) in its top 24 bits, that longest fragment's
// length and the place.
struct SortedPlaces {
  std::vector<uint32_t> bucket;  // where each bucket's entries start; one more at the end
  std::vector<uint64_t> entries;
};

constexpr int kPlaceBits = 37;
int LongestIn(uint64_t entry) { return static_cast<int>(entry >> kPlaceBits & 7); }
size_t PlaceIn(uint64_t entry) { return static_cast<size_t>(entry & ((uint64_t{1} << kPlaceBits) - 1)); }
// The characters after the first two of a fragment of 3 to 5 characters.
uint64_t TailIn(uint64_t entry, int length) { return entry >> (64 - 8 * (length - 2)); }

// The key of the fragment of the given length whose first two characters
// are bucket b's, followed by tail (its other characters, big end first).
uint64_t KeyOf(size_t b, uint64_t tail, int length) {
  uint64_t key = static_cast<uint64_t>(length) | (b >> 8) << 8 | (b & 0xFF) << 16;
  for (int c = 2; c < length; ++c) key |= (tail >> (8 * (length - 1 - c)) & 0xFF) << (8 * (c + 1));
  return key;
}

// Sorted by a radix sort, the least significant character first, each
// pass stable: the places of one fragment of five characters stay in text
// order.
SortedPlaces SortPlaces(const Flat& f) {
  const size_t n = f.ch.size();
  SortedPlaces s;
  const auto pair = [&](size_t g) { return static_cast<size_t>(f.ch[g]) << 8 | f.ch[g + 1]; };
  s.bucket.assign(65537, 0);
  std::array<std::array<uint32_t, 257>, 3> counts{};  // of the fifth, fourth and third characters
  std::vector<uint64_t> pass;
  pass.reserve(n);
  for (size_t g = 0; g < n; ++g) {
    const int longest = LongestAt(f, g);
    if (longest == 0) continue;
    ++s.bucket[pair(g) + 1];
    uint64_t tail = 0;
    for (int j = 2; j < kLongest; ++j) tail = tail << 8 | (j < longest ? f.ch[g + j] : 0);
    for (int d = 0; d < 3; ++d) ++counts[d][(tail >> (8 * d) & 0xFF) + 1];
    pass.push_back(tail << 40 | static_cast<uint64_t>(longest) << kPlaceBits | g);
  }
  for (size_t k = 1; k < s.bucket.size(); ++k) s.bucket[k] += s.bucket[k - 1];
  s.entries.resize(pass.size());
  for (int d = 0; d < 3; ++d) {
    std::array<uint32_t, 257>& next = counts[d];
    for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    for (const uint64_t entry : pass) s.entries[next[entry >> (40 + 8 * d) & 0xFF]++] = entry;
    pass.swap(s.entries);
  }
  std::vector<uint32_t> next(s.bucket.begin(), s.bucket.end() - 1);
  for (const uint64_t entry : pass) s.entries[next[pair(PlaceIn(entry))]++] = entry;
  return s;
}

// The buckets split into `parts` runs of about as many places each: part
// k's are from the kth to the next.
std::vector<size_t> BucketRuns(const SortedPlaces& s, size_t parts) {
  std::vector<size_t> runs(parts + 1, s.bucket.size() - 1);
  runs[0] = 0;
  for (size_t k = 1; k < parts; ++k) {
    runs[k] = static_cast<size_t>(std::lower_bound(s.bucket.begin(), s.bucket.end() - 1, s.entries.size() * k / parts) -
                                  s.bucket.begin());
  }
  return runs;
}

// Calls group(tail, from, to, length) for each fragment of 3 to 5
// characters in bucket b: the entries [from, to) that start with it
// (those whose longest fragment is shorter end there in 0 instead).
template <typename Group>
void ForTails(const SortedPlaces& s, size_t b, Group group) {
  const uint32_t from = s.bucket[b], to = s.bucket[b + 1];
  for (int length = 3; length <= kLongest; ++length) {
    for (uint32_t i = from; i < to;) {
      const uint64_t tail = TailIn(s.entries[i], length);
      uint32_t j = i + 1;
      while (j < to && TailIn(s.entries[j], length) == tail) ++j;
      group(tail, i, j, length);
      i = j;
    }
  }
}

// The fragments of two to five characters that the text may store, with
// their places; the kTracked that could save the most. The buckets are
// ranked in runs side by side, each run keeping its best kTracked in a
// heap whose top is the worst of them; their best are the best of all, as
// the order is total.
std::vector<Ranked> RankedFragments(const SortedPlaces& s, Crew& crew) {
  const auto better = [](const Ranked& x, const Ranked& y) { return x.most != y.most ? x.most > y.most : x.key < y.key; };
  // A fragment seen once saves little, and only a small text needs such.
  const size_t fewest = s.entries.size() < 8 * kTracked ? 1 : 2;
  const std::vector<size_t> runs = BucketRuns(s, crew.helpers.size() + 1);
  std::vector<std::vector<Ranked>> best(runs.size() - 1);
  for (std::vector<Ranked>& b : best) b.reserve(kTracked + 1);  // (here: a helper's allocations take memory of their own)
  ShareOut(crew, best.size(), 1, [&](size_t k) {
    std::vector<Ranked>& ranked = best[k];
    const auto offer = [&](size_t count, uint64_t key) {
      if (count < fewest) return;
      const Ranked r{count * static_cast<uint64_t>(LengthOf(key) - 1), key, count};
      if (ranked.size() == kTracked && !better(r, ranked.front())) return;
      ranked.push_back(r);
      std::push_heap(ranked.begin(), ranked.end(), better);
      if (ranked.size() > kTracked) {
        std::pop_heap(ranked.begin(), ranked.end(), better);
        ranked.pop_back();
      }
    };
    for (size_t b = runs[k]; b < runs[k + 1]; ++b) {
      if (s.bucket[b] == s.bucket[b + 1]) continue;
      offer(s.bucket[b + 1] - s.bucket[b], KeyOf(b, 0, 2));
      ForTails(s, b, [&](uint64_t tail, uint32_t from, uint32_t to, int length) {
        size_t count = 0;
        for (uint32_t i = from; i < to; ++i) count += LongestIn(s.entries[i]) >= length;
        offer(count, KeyOf(b, tail, length));
      });
    }
  });
  std::vector<Ranked> ranked;
  ranked.reserve(best.size() * kTracked);
  for (std::vector<Ranked>& b : best) {
    ranked.insert(ranked.end(), b.begin(), b.end());
    std::vector<Ranked>().swap(b);
  }
  if (ranked.size() > kTracked) {
    std::nth_element(ranked.begin(), ranked.begin() + kTracked, ranked.end(), better);
    ranked.resize(kTracked);
    ranked.shrink_to_fit();
  }
  return ranked;
}

// The bytes of a distance between places, seven bits a byte.
int32_t DistanceBytes(uint32_t distance) { return (std::bit_width(distance | 1) + 6) / 7; }

// The candidates: the given fragments, or the best-ranked ones, and every
// high character the text holds; with the places of each.
Candidates FindCandidates(const Flat& f, const std::vector<uint64_t>* wanted, Crew& crew) {
  Candidates c;
  const size_t n = f.ch.size();
  SortedPlaces sorted = SortPlaces(f);
  std::vector<Ranked> ranked;
  if (wanted) {
    for (const uint64_t key : *wanted) ranked.push_back(Ranked{0, key, 0});
  } else {
    ranked = RankedFragments(sorted, crew);
  }
  std::array<int32_t, 256> highs{};
  for (size_t g = 0; g < n; ++g) highs[f.ch[g]] += IsHigh(f.ch[g]);
  for (int b = kFirstWordCode; b <= kLastWordCode; ++b) {
    if (highs[b] > 0) ranked.push_back(Ranked{0, uint64_t{1} | static_cast<uint64_t>(b) << 8, static_cast<size_t>(highs[b])});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) { return x.key < y.key; });
  ranked.erase(std::unique(ranked.begin(), ranked.end(), [](const Ranked& x, const Ranked& y) { return x.key == y.key; }),
               ranked.end());
  for (const Ranked& r : ranked) c.keys.push_back(r.key);
  c.single.fill(-1);
  // The lengths of the fragments that begin with each two characters (the
  // first in the low byte), and those of two characters.
  std::vector<uint8_t> lengths(65536, 0);
  std::vector<int16_t> pairs(65536, -1);
  for (size_t id = 0; id < c.keys.size(); ++id) {
    const int length = LengthOf(c.keys[id]);
    if (length == 1) c.single[c.keys[id] >> 8 & 0xFF] = static_cast<int32_t>(id);
    else lengths[c.keys[id] >> 8 & 0xFFFF] |= static_cast<uint8_t>(1u << length);
    if (length == 2) pairs[c.keys[id] >> 8 & 0xFFFF] = static_cast<int16_t>(id);
  }
  // The candidate of 3 to 5 characters that starts at each place, or -1
  // (at 3 g + length - 3): each looked up once for all its places, as
  // these stand together in sorted.
  std::vector<int16_t> longerAt(3 * n, -1);
  {
    const KeyIndex index = MakeKeyIndex(c.keys);
    const std::vector<size_t> runs = BucketRuns(sorted, crew.helpers.size() + 1);
    ShareOut(crew, runs.size() - 1, 1, [&](size_t k) {
      for (size_t b = runs[k]; b < runs[k + 1]; ++b) {
        const uint8_t here = lengths[b >> 8 | (b & 0xFF) << 8];
        if ((here & 0x38) == 0) continue;
        ForTails(sorted, b, [&](uint64_t tail, uint32_t from, uint32_t to, int length) {
          if ((here >> length & 1) == 0) return;
          const int32_t id = FindKey(index, KeyOf(b, tail, length));
          if (id < 0) return;
          for (uint32_t i = from; i < to; ++i) {
            const uint64_t entry = sorted.entries[i];
            if (LongestIn(entry) >= length) longerAt[3 * PlaceIn(entry) + static_cast<size_t>(length) - 3] = static_cast<int16_t>(id);
          }
        });
      }
    });
  }
  sorted = SortedPlaces{};
  // The places are found a part of the text at a time, side by side, and
  // counted; then the bytes of each candidate's places in each part are
  // known, and the parts write them side by side.
  const auto find = [&](const TextPart& part, auto take) {
    for (size_t g = part.from; g < part.to; ++g) {
      const uint8_t first = f.ch[g];
      if (IsHigh(first)) take(g, c.single[first]);
      const int longest = LongestAt(f, g);
      if (longest == 0) continue;
      const int16_t two = pairs[first | static_cast<unsigned>(f.ch[g + 1]) << 8];
      if (two >= 0) take(g, two);
      for (int length = 3; length <= longest; ++length) {
        const int16_t id = longerAt[3 * g + static_cast<size_t>(length) - 3];
        if (id >= 0) take(g, id);
      }
    }
  };
  // (Made here: a helper that allocates takes memory of its own. A part
  // holds about its share of the places counted in the ranking; wanted
  // fragments were not counted.)
  size_t places = 0;
  for (const Ranked& r : ranked) places += r.places;
  c.inLine.assign(f.begin.size(), 0);
  const uint16_t none = NoCandidate(c);
  std::vector<TextPart>& parts = c.parts;
  parts.resize(crew.helpers.size() + 1);  // a thread each
  const auto lineStart = [&](size_t k) {
    return k == 0 ? 0 : static_cast<size_t>(*std::lower_bound(f.begin.begin(), f.begin.end(), n * k / parts.size()));
  };
  for (size_t k = 0; k < parts.size(); ++k) {
    parts[k].from = lineStart(k);
    parts[k].to = k + 1 == parts.size() ? n : lineStart(k + 1);
    parts[k].found.reserve(places / parts.size() * 9 / 8 + 1024);
    parts[k].advance.reserve(places / parts.size() * 9 / 8 + 1024);
    parts[k].first.assign(c.keys.size(), UINT32_MAX);
    parts[k].last.assign(c.keys.size(), 0);
    parts[k].bytes.assign(c.keys.size(), 0);
  }
  ShareOut(crew, parts.size(), 1, [&](size_t k) {
    TextPart& part = parts[k];
    size_t l = FirstLine(f, part);
    size_t before = part.from;  // the last place taken, or its line's start
    find(part, [&](size_t g, int32_t id) {
      if (static_cast<int32_t>(g) >= f.begin[l + 1]) {
        while (static_cast<int32_t>(g) >= f.begin[l + 1]) ++l;
        before = static_cast<size_t>(f.begin[l]);
      }
      for (; g - before > 255; before += 255) part.found.push_back(none), part.advance.push_back(255), ++c.inLine[l];
      part.found.push_back(static_cast<uint16_t>(id));
      part.advance.push_back(static_cast<uint8_t>(g - before));
      ++c.inLine[l];
      before = g;
      const auto i = static_cast<size_t>(id);
      if (part.first[i] == UINT32_MAX) part.first[i] = static_cast<uint32_t>(g);
      else part.bytes[i] += DistanceBytes(static_cast<uint32_t>(g) - part.last[i]);
      part.last[i] = static_cast<uint32_t>(g);
    });
  });
  // Where each part writes each candidate's places (into bytes), and the
  // place before its first there (into last), the first from 0.
  c.placeBegin.assign(c.keys.size() + 1, 0);
  c.first.assign(c.keys.size(), UINT32_MAX);
  for (size_t id = 0; id < c.keys.size(); ++id) {
    int32_t at = c.placeBegin[id];
    uint32_t before = 0;
    for (TextPart& part : parts) {
      if (part.first[id] == UINT32_MAX) continue;
      c.first[id] = std::min(c.first[id], part.first[id]);
      const int32_t bytes = DistanceBytes(part.first[id] - before) + part.bytes[id];
      part.bytes[id] = at;
      at += bytes;
      before = std::exchange(part.last[id], before);
    }
    c.placeBegin[id + 1] = at;
  }
  c.places.resize(static_cast<size_t>(c.placeBegin.back()));
  ShareOut(crew, parts.size(), 1, [&](size_t k) {
    TextPart& part = parts[k];
    std::vector<int32_t>& next = part.bytes;
    std::vector<uint32_t>& last = part.last;
    for (size_t l = FirstLine(f, part), j = 0; f.begin[l] < static_cast<int32_t>(part.to); ++l) {
      auto g = static_cast<uint32_t>(f.begin[l]);
      for (const size_t end = j + c.inLine[l]; j < end; ++j) {
        g += part.advance[j];
        const uint16_t id = part.found[j];
        if (id == none) continue;
        uint32_t delta = g - last[id];
        last[id] = g;
        for (; delta >= 0x80; delta >>= 7) c.places[static_cast<size_t>(next[id]++)] = static_cast<uint8_t>(delta | 0x80);
        c.places[static_cast<size_t>(next[id]++)] = static_cast<uint8_t>(delta);
      }
    }
    std::vector<uint32_t>().swap(part.first);
    std::vector<uint32_t>().swap(part.last);
    std::vector<int32_t>().swap(part.bytes);
  });
  return c;
}

// Calls visit with each place of candidate id, in text order.
template <typename Visit>
void ForPlaces(const Candidates& c, int32_t id, Visit visit) {
  const uint8_t* p = c.places.data() + c.placeBegin[id];
  const uint8_t* end = c.places.data() + c.placeBegin[id + 1];
  uint32_t g = 0;
  while (p != end) {
    uint32_t delta = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = *p++;
      delta |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (b < 0x80) break;
    }
    g += delta;
    visit(static_cast<int32_t>(g));
  }
}

// A line as characters and TABs only, as a literal line stores it.
void LiteralTokens(const Flat& f, int l, std::vector<Token>& out) {
  out.clear();
  for (int32_t g = f.begin[l]; g < f.begin[l + 1];) {
    const bool tab = TabAt(f, static_cast<size_t>(g));
    out.push_back(Token{g, static_cast<int16_t>(tab ? 8 : 1), tab ? kTabToken : kCharToken, -1});
    g += tab ? 8 : 1;
  }
}

// How many bytes LiteralTokens stores for line l.
int32_t LiteralCount(const Flat& f, int l) {
  int32_t count = 0;
  for (int32_t g = f.begin[l]; g < f.begin[l + 1]; ++count) g += TabAt(f, static_cast<size_t>(g)) ? 8 : 1;
  return count;
}

// Costs of a line's encodings, kept in 16 bits: a character that a
// non-literal line cannot hold costs kBlocked bytes, so that the fewest of
// them come first and the fewest bytes second (a line holds at most 255
// characters, so no cost reaches kUnreached; a longer one would only be
// encoded worse).
using Cost = uint16_t;
constexpr int32_t kBlocked = 256;
constexpr int32_t kUnreached = 0xFFFF;
// Savings are counted in units of 1/kShare byte, so that a literal line's
// saving shared among its characters stays a whole number.
constexpr int64_t kShare = 840;

// Which costs of a line to work out again after some of its steps
// changed: the forward ones after `from` and the backward ones before `to`
// (-1: the line's end), the others standing. The changed steps all start
// at or after `changedFrom` and end by `changedTo`. Past them the new
// costs follow the same steps as the old, so once they differ from the old
// by one amount for as many places in a row as the line's longest step (a
// TAB's eight, else a word's five) they differ by it to the line's end,
// and are shifted, not worked out.
struct Rework {
  int from = 0;
  int to = -1;
  int changedFrom = -1;       // -1: do not shift backward costs
  int changedTo = INT32_MAX;  // INT32_MAX: do not shift forward costs
};

// Each line's costs stand in forward and backward (and relaxedForward and
// relaxedBackward) after room for the line before's cost to its end, and
// this much more at the start: costs are read as far as eight places
// before a place, and those before a line's start are never taken.
constexpr int32_t kFront = 8;

// A line's least cost, and the cost from which storing it literally takes
// fewer bytes (the line's bytes are its cost plus its style codes and CR,
// or its bytes as a literal line if that is fewer).
struct LineEnd {
  int32_t least;  // its cost to the line's end, as SettleLine took it
  int32_t cap;    // the bytes as a literal line less the style codes and CR
};

// The table being chosen, and every line's least costs for it.
struct Chooser {
  const Flat* f = nullptr;
  const Candidates* c = nullptr;
  std::vector<uint8_t> inTable, banned;    // by candidate
  std::vector<uint8_t> steps;              // by character: bit L - 1 when a word of length L starts there, and kTabStep, kBlockedStep
  std::vector<uint8_t> endSteps;           // the same for the words and TABs that end there (in the place after their last character)
  std::vector<uint16_t> lineOf;            // by character
  std::vector<Cost> forward, backward;     // line l's from fbBegin[l]: least cost to reach, to leave each place
  std::vector<int32_t> fbBegin;
  std::vector<LineEnd> ends;               // by line
  std::vector<uint8_t> reach;              // by line: its longest step, 8 where it may hold a TAB, else kLongest
  std::vector<int32_t> literalCost;        // bytes as a literal line, CR included
  std::vector<int32_t> relaxedCost;        // a literal line's bytes were its blocked characters allowed
  // For a line that holds blocked characters, from relaxedAt[l] (else -1):
  // its least costs were they allowed, as a byte each.
  std::vector<int32_t> relaxedAt;
  std::vector<Cost> relaxedForward, relaxedBackward;
  std::vector<int32_t> table;              // the candidates chosen, in order
  Crew* crew = nullptr;                    // counts savings side by side
  struct {
    std::vector<int64_t> sums, works;
    std::vector<int32_t> lasts;
    std::vector<uint8_t> lengths;
  } counting;                              // CountSavings' room
  std::vector<int32_t> lineCost;           // bytes of each line, CR included
  int64_t total = 0;                       // bytes of the text block
  int64_t work = 0;                        // characters worked out and places walked so far
};

constexpr uint8_t kWordSteps = 0x1F;
constexpr uint8_t kTabStep = 0x20;      // eight blanks that may be a TAB start here
constexpr uint8_t kBlockedStep = 0x40;  // a character a non-literal line cannot hold

bool BlockedAt(const Flat& f, int l, int32_t g) {
  const uint8_t c = f.ch[static_cast<size_t>(g)];
  return IsHigh(c) || (g == f.begin[l] && f.charFirst[l] && c == LiteralLineMark);
}

// The bytes of line l whose least encoding costs v.
int32_t LineCost(const Chooser& ch, int l, int32_t v) {
  if (v >= kBlocked) return ch.literalCost[l];
  return std::min(v + ch.f->styles[l] + 1, ch.literalCost[l]);
}

// Where a step is not there, it costs this much more than any that is.
constexpr int32_t kAbsent = 0x10000;

// Least costs from the line's start to each place (forward) and from each
// place to its end (backward), a blocked character costing blockedWeight,
// any other byte one; those that r names (see Rework).
//
// A place's cost is the least through the steps that join it to the eight
// places before it (forward) or after it (backward): its own character
// (weighing blockedWeight where blocked and no word stands for it), and a
// word or a TAB of k characters where the steps hold one; a step not there
// costs kAbsent more. That is worked out without branches, since which
// steps a place has is unpredictable, and the nearest place's cost, worked
// out last, is taken in last, so that the others need not wait for it.
// The costs read as far as eight places out of the line (see kFront) are
// never taken.
void Costs(const Chooser& ch, int l, int32_t blockedWeight, Cost* fw, Cost* bw, const Rework& r = {}) {
  const int32_t b = ch.f->begin[l];
  const int n = ch.f->begin[l + 1] - b;
  const uint8_t* steps = ch.steps.data() + b;
  const int reach = ch.reach[static_cast<size_t>(l)];
  const auto weight = [&](unsigned own) { return (own & (kBlockedStep | 1)) == kBlockedStep ? blockedWeight : 1; };
  if (fw) {
    // before: the steps of the eight places before j, the nearest in the
    // low byte (none before the line's start); a word of k characters that
    // ends at j has bit 9 (k - 1), a TAB bit 61.
    const auto cheapest = [&](int j, uint64_t before, int32_t nearest) {
      const uint64_t absent = ~before;
      const int32_t others = std::min({fw[j - 2] + 1 + static_cast<int32_t>(absent << 7 & kAbsent),
                                       fw[j - 3] + 1 + static_cast<int32_t>(absent >> 2 & kAbsent),
                                       fw[j - 4] + 1 + static_cast<int32_t>(absent >> 11 & kAbsent),
                                       fw[j - 5] + 1 + static_cast<int32_t>(absent >> 20 & kAbsent),
                                       fw[j - 8] + 1 + static_cast<int32_t>(absent >> 45 & kAbsent), kUnreached});
      return std::min(nearest + weight(static_cast<unsigned>(before & 0xFF)), others);
    };
    fw[0] = 0;
    uint64_t before = 0;
    for (int k = 8; k >= 1; --k) before = before << 8 | (r.from + 1 - k >= 0 ? steps[r.from + 1 - k] : 0);
    int j = r.from + 1;
    int32_t nearest = fw[r.from];
    // Only from `reach` places before the changed steps' end on can the
    // costs have settled.
    const int settle = r.changedTo == INT32_MAX ? n + 1 : std::max(j, r.changedTo - reach + 1);
    for (; j <= n && j < settle; ++j) {
      nearest = cheapest(j, before, nearest);
      fw[j] = static_cast<Cost>(nearest);
      before = before << 8 | steps[j];  // (steps has room past the last line)
    }
    int32_t shift = 0;
    int same = settle == r.from + 1 ? r.from + 1 : 0;  // places in a row whose cost fell by shift
    for (; j <= n; ++j) {
      nearest = cheapest(j, before, nearest);
      if (fw[j] - nearest == shift) ++same;
      else shift = fw[j] - nearest, same = 1;
      fw[j] = static_cast<Cost>(nearest);
      if (j >= r.changedTo && same >= std::min(reach, j + 1)) {
        for (++j; j <= n; ++j) fw[j] = static_cast<Cost>(fw[j] - shift);
        break;
      }
      before = before << 8 | steps[j];
    }
  }
  if (bw) {
    // A word of k characters that starts at i has bit k - 1 of its steps,
    // a TAB bit 5.
    const auto cheapest = [&](int i, unsigned step, int32_t nearest) {
      const uint32_t absent = ~step;
      const int32_t others = std::min({bw[i + 2] + 1 + static_cast<int32_t>(absent << 15 & kAbsent),
                                       bw[i + 3] + 1 + static_cast<int32_t>(absent << 14 & kAbsent),
                                       bw[i + 4] + 1 + static_cast<int32_t>(absent << 13 & kAbsent),
                                       bw[i + 5] + 1 + static_cast<int32_t>(absent << 12 & kAbsent),
                                       bw[i + 8] + 1 + static_cast<int32_t>(absent << 11 & kAbsent), kUnreached});
      return std::min(nearest + weight(step), others);
    };
    const int to = r.to < 0 ? n : r.to;
    bw[n] = 0;
    int i = to - 1;
    int32_t nearest = bw[to];
    const int settle = r.changedFrom < 0 ? -1 : std::min(i, r.changedFrom + reach - 1);
    for (; i >= 0 && i > settle; --i) {
      nearest = cheapest(i, steps[i], nearest);
      bw[i] = static_cast<Cost>(nearest);
    }
    int32_t shift = 0;
    int same = settle == to - 1 ? n - to + 1 : 0;
    for (; i >= 0; --i) {
      nearest = cheapest(i, steps[i], nearest);
      if (bw[i] - nearest == shift) ++same;
      else shift = bw[i] - nearest, same = 1;
      bw[i] = static_cast<Cost>(nearest);
      if (i <= r.changedFrom && same >= std::min(reach, n - i + 1)) {
        while (i-- > 0) bw[i] = static_cast<Cost>(bw[i] - shift);
        break;
      }
    }
  }
}

#if defined(__x86_64__)
// Costs as above, with the costs two to nine places away held in one
// register: a step's cost is the least of eight saturating sums, each cost
// plus 1 where a step joins it to the place, else plus the most a sum can
// hold. The nearest cost, in its own register, is taken in last as above.
struct StepSums {
  alignas(16) uint16_t forward[32][8];   // lane 9 - k: the cost k places before
  alignas(16) uint16_t backward[32][8];  // lane k - 2: the cost k places after
};

// Indexed by bits 1 to 5 of a place's steps: words of 2 to 5 characters
// and a TAB.
constexpr StepSums MakeStepSums() {
  StepSums t{};
  for (int m = 0; m < 32; ++m) {
    for (int lane = 0; lane < 8; ++lane) t.forward[m][lane] = t.backward[m][lane] = 0xFFFF;
    for (const auto& [bit, k] : {std::pair{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 8}}) {
      if ((m >> bit & 1) == 0) continue;
      t.forward[m][9 - k] = 1;
      t.backward[m][k - 2] = 1;
    }
  }
  return t;
}
constexpr StepSums kStepSums = MakeStepSums();

// One place's cost from the window of costs two to nine places away and
// the nearest, and the window moved on by a place, taking in the nearest.
template <bool kForward>
[[gnu::target("sse4.1"), gnu::always_inline]] inline int32_t CheapestOf(__m128i& window, const uint16_t (&sums)[8],
                                                                        int32_t nearest, int32_t weight) {
  const __m128i all = _mm_adds_epu16(window, _mm_load_si128(reinterpret_cast<const __m128i*>(sums)));
  const int32_t others = _mm_cvtsi128_si32(_mm_minpos_epu16(all)) & 0xFFFF;
  window = kForward ? _mm_insert_epi16(_mm_srli_si128(window, 2), nearest, 7)
                    : _mm_insert_epi16(_mm_slli_si128(window, 2), nearest, 0);
  return std::min(nearest + weight, others);
}

[[gnu::target("sse4.1")]] void VectorCosts(const Chooser& ch, int l, int32_t blockedWeight, Cost* fw, Cost* bw,
                                           const Rework& r) {
  const int32_t b = ch.f->begin[l];
  const int n = ch.f->begin[l + 1] - b;
  const uint8_t* steps = ch.steps.data() + b;
  const int reach = ch.reach[static_cast<size_t>(l)];
  const auto weight = [&](unsigned own) { return (own & (kBlockedStep | 1)) == kBlockedStep ? blockedWeight : 1; };
  const auto sums = [](const uint16_t (&table)[32][8], uint8_t step) -> const uint16_t (&)[8] { return table[step >> 1 & 0x1F]; };
  if (fw) {
    const uint8_t* ends = ch.endSteps.data() + b;
    fw[0] = 0;
    int j = r.from + 1;
    int32_t nearest = fw[r.from];
    __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fw + j - 9));  // fw[j - 9] to fw[j - 2]
    const int settle = r.changedTo == INT32_MAX ? n + 1 : std::max(j, r.changedTo - reach + 1);
    for (; j <= n && j < settle; ++j) {
      nearest = CheapestOf<true>(window, sums(kStepSums.forward, ends[j]), nearest, weight(steps[j - 1]));
      fw[j] = static_cast<Cost>(nearest);
    }
    int32_t shift = 0;
    int same = settle == r.from + 1 ? r.from + 1 : 0;
    for (; j <= n; ++j) {
      nearest = CheapestOf<true>(window, sums(kStepSums.forward, ends[j]), nearest, weight(steps[j - 1]));
      if (fw[j] - nearest == shift) ++same;
      else shift = fw[j] - nearest, same = 1;
      fw[j] = static_cast<Cost>(nearest);
      if (j >= r.changedTo && same >= std::min(reach, j + 1)) {
        for (++j; j <= n; ++j) fw[j] = static_cast<Cost>(fw[j] - shift);
        break;
      }
    }
  }
  if (bw) {
    const int to = r.to < 0 ? n : r.to;
    bw[n] = 0;
    int i = to - 1;
    int32_t nearest = bw[to];
    __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bw + i + 2));  // bw[i + 2] to bw[i + 9]
    const int settle = r.changedFrom < 0 ? -1 : std::min(i, r.changedFrom + reach - 1);
    for (; i >= 0 && i > settle; --i) {
      nearest = CheapestOf<false>(window, sums(kStepSums.backward, steps[i]), nearest, weight(steps[i]));
      bw[i] = static_cast<Cost>(nearest);
    }
    int32_t shift = 0;
    int same = settle == to - 1 ? n - to + 1 : 0;
    for (; i >= 0; --i) {
      nearest = CheapestOf<false>(window, sums(kStepSums.backward, steps[i]), nearest, weight(steps[i]));
      if (bw[i] - nearest == shift) ++same;
      else shift = bw[i] - nearest, same = 1;
      bw[i] = static_cast<Cost>(nearest);
      if (i <= r.changedFrom && same >= std::min(reach, n - i + 1)) {
        while (i-- > 0) bw[i] = static_cast<Cost>(bw[i] - shift);
        break;
      }
    }
  }
}
#endif

#if defined(__x86_64__)
bool vectorCosts = __builtin_cpu_supports("sse4.1");
#else
bool vectorCosts = false;
#endif

// The costs worked out by the vector form where the processor has it.
void LineCosts(const Chooser& ch, int l, int32_t blockedWeight, Cost* fw, Cost* bw, const Rework& r = {}) {
#if defined(__x86_64__)
  if (vectorCosts) return VectorCosts(ch, l, blockedWeight, fw, bw, r);
#endif
  Costs(ch, l, blockedWeight, fw, bw, r);
}

// Works out line l's costs for the current table, those that r names (a
// negative r.from: no forward ones; r.to 0: no backward ones); a line
// that holds blocked characters, all its costs were they allowed too.
// Only line l's own costs change, so lines may be worked out side by
// side; SettleLine then counts the line's bytes.
void WorkOutLine(Chooser& ch, int l, Rework r = {}) {
  Cost* fw = ch.forward.data() + ch.fbBegin[l];
  Cost* bw = ch.backward.data() + ch.fbBegin[l];
  const bool forward = r.from >= 0, backward = r.to != 0;
  r.from = std::max(r.from, 0);
  LineCosts(ch, l, kBlocked, forward ? fw : nullptr, backward ? bw : nullptr, r);
  const int n = ch.f->begin[l + 1] - ch.f->begin[l];
  ch.relaxedCost[l] = ch.literalCost[l];
  if (ch.relaxedAt[l] >= 0) {
    Cost* rfw = ch.relaxedForward.data() + ch.relaxedAt[l];
    LineCosts(ch, l, 1, rfw, ch.relaxedBackward.data() + ch.relaxedAt[l]);
    if (fw[n] >= kBlocked) ch.relaxedCost[l] = std::min(ch.literalCost[l], rfw[n] + ch.f->styles[l] + 1);
  }
}

// Takes line l's least cost, as worked out last, into its bytes and the
// text block's.
void SettleLine(Chooser& ch, int l) {
  const int n = ch.f->begin[l + 1] - ch.f->begin[l];
  ch.work += n;
  const int32_t least = ch.forward[static_cast<size_t>(ch.fbBegin[l] + n)];
  ch.ends[static_cast<size_t>(l)].least = least;
  const int32_t cost = LineCost(ch, l, least);
  ch.total += cost - ch.lineCost[l];
  ch.lineCost[l] = cost;
}

// What high character id (a candidate of one character) saves at place g,
// in units of 1/kShare byte: once a line, a share of what the line, kept
// literal by it and the other high characters not in the table, would
// save as an ordinary line.
int64_t HighSavingAt(const Chooser& ch, int32_t g, int& lastLine) {
  const Flat& f = *ch.f;
  const Candidates& c = *ch.c;
  const int l = ch.lineOf[static_cast<size_t>(g)];
  const Cost* fw = ch.forward.data() + ch.fbBegin[l];
  const int n = f.begin[l + 1] - f.begin[l];
  if (l == lastLine || fw[n] < kBlocked || ch.relaxedCost[l] >= ch.literalCost[l]) return 0;
  lastLine = l;
  std::array<bool, 256> seen{};
  int blockers = 0;
  for (int32_t h = f.begin[l]; h < f.begin[l + 1]; ++h) {
    const uint8_t b = f.ch[static_cast<size_t>(h)];
    if (IsHigh(b) && !ch.inTable[static_cast<size_t>(c.single[b])] && !seen[b]) seen[b] = true, ++blockers;
  }
  if (blockers == 0) return 0;
  return kShare * (ch.literalCost[l] - ch.relaxedCost[l]) / blockers;
}

// What a fragment of the given length saves at place g of line l, in
// bytes: what the line's least encoding through it saves, unless the place
// overlaps the last counted (lastEnd, its end, which lies in the same line
// as any place before it). The common case has no branches: a place's
// costs are found from the line it is in alone.
[[gnu::always_inline]] inline int32_t SavingAt(const Chooser& ch, int32_t g, int l, int length, int32_t& lastEnd) {
  const LineEnd e = ch.ends[static_cast<size_t>(l)];
  const int32_t x = kFront + g + l;  // the place in forward and backward
  const int32_t least = e.least;
  if (least >= kBlocked && ch.relaxedAt[static_cast<size_t>(l)] >= 0) {
    // A literal line: what it saves as though its blocked characters
    // were allowed, as the line will be once they are in the table. (A
    // line of more characters than a line holds costs as much without
    // any; it has no such costs.)
    const Flat& f = *ch.f;
    const int at = g - f.begin[l];
    const Cost* rfw = ch.relaxedForward.data() + ch.relaxedAt[l];
    const Cost* rbw = ch.relaxedBackward.data() + ch.relaxedAt[l];
    const int n = f.begin[l + 1] - f.begin[l];
    const int32_t through = rfw[at] + 1 + rbw[at + length];
    if (g < lastEnd || through >= rfw[n]) return 0;
    lastEnd = g + length;
    return rfw[n] - through;
  }
  const int32_t through = ch.forward[static_cast<size_t>(x)] + 1 + ch.backward[static_cast<size_t>(x + length)];
  const bool counted = g >= lastEnd && through < least;
  lastEnd = counted ? g + length : lastEnd;
  return counted ? std::min(least, e.cap) - std::min(through, e.cap) : 0;
}

// What candidate id would save now, in units of 1/kShare byte, summed over
// its places; work counts them.
int64_t Saving(const Chooser& ch, int32_t id, int64_t& work) {
  const Candidates& c = *ch.c;
  const int length = LengthOf(c.keys[static_cast<size_t>(id)]);
  int64_t saving = 0, places = 0;
  if (length == 1) {
    int lastLine = -1;
    ForPlaces(c, id, [&](int32_t g) { ++places, saving += HighSavingAt(ch, g, lastLine); });
  } else {
    int32_t lastEnd = 0;
    ForPlaces(c, id, [&](int32_t g) {
      ++places, saving += kShare * SavingAt(ch, g, ch.lineOf[static_cast<size_t>(g)], length, lastEnd);
    });
  }
  work += places;
  return saving;
}

int64_t Saving(Chooser& ch, int32_t id) { return Saving(ch, id, ch.work); }

// Every candidate's saving now, 0 for those in the table or banned: the
// same sums as Saving's, each candidate's places taken in text order, but
// in one pass over the text (a part a thread), whose costs are then read
// in order.
void CountSavings(Chooser& ch, std::vector<int64_t>& savings) {
  const Candidates& c = *ch.c;
  const size_t count = c.keys.size(), parts = c.parts.size();
  // Once the words in the table (the fragments with most places) hold much
  // of the places, the pass would mostly pass over theirs: each saving is
  // then counted on its own, with the same result.
  size_t skipped = 0;
  for (size_t id = 0; id < count; ++id) {
    if (ch.inTable[id] || ch.banned[id]) skipped += static_cast<size_t>(c.placeBegin[id + 1] - c.placeBegin[id]);
  }
  if (4 * skipped > c.places.size()) {
    savings.assign(count, 0);
    std::vector<int64_t>& works = ch.counting.works;
    works.assign(count, 0);
    ShareOut(*ch.crew, count, 32, [&](size_t id) {
      if (!ch.inTable[id] && !ch.banned[id]) savings[id] = Saving(ch, static_cast<int32_t>(id), works[id]);
    });
    for (const int64_t work : works) ch.work += work;
    return;
  }
  // (Made here, and kept from one count to the next: a helper that
  // allocates takes memory of its own, and a small text is counted after
  // every word.) Each part's sums and ends have room for none as well.
  const size_t stride = count + 1;
  std::vector<int64_t>& sums = ch.counting.sums;
  std::vector<int32_t>& lasts = ch.counting.lasts;  // each candidate's lastEnd, or lastLine for a high character
  std::vector<int64_t>& works = ch.counting.works;
  std::vector<uint8_t>& lengths = ch.counting.lengths;  // 0: not counted
  sums.assign(parts * stride, 0);
  lasts.assign(parts * stride, 0);
  works.assign(parts, 0);
  lengths.assign(stride, 0);
  for (size_t id = 0; id < count; ++id) {
    lengths[id] = ch.inTable[id] || ch.banned[id] ? 0 : static_cast<uint8_t>(LengthOf(c.keys[id]));
    if (lengths[id] == 1) for (size_t k = 0; k < parts; ++k) lasts[k * stride + id] = -1;
  }
  // A line at a time, so that what SavingAt finds from a place's line is
  // found once a line. The sums of fragments of two or more characters
  // are in bytes here. Those of none, the table and banned ones are left
  // unused, so their places are counted without a test.
  const Flat& f = *ch.f;
  ShareOut(*ch.crew, parts, 1, [&](size_t k) {
    const TextPart& part = c.parts[k];
    int64_t* sum = sums.data() + k * stride;
    int32_t* last = lasts.data() + k * stride;
    int64_t work = 0;
    for (size_t l = FirstLine(f, part), j = 0; f.begin[l] < static_cast<int32_t>(part.to); ++l) {
      const int32_t b = f.begin[l], n = f.begin[l + 1] - b;
      const Cost* fw = ch.forward.data() + ch.fbBegin[l];
      const Cost* bw = ch.backward.data() + ch.fbBegin[l];
      const int32_t least = fw[n], cap = ch.ends[l].cap;
      const bool blocked = least >= kBlocked && ch.relaxedAt[l] >= 0;
      const size_t end = j + c.inLine[l];
      int32_t at = 0;
      if (blocked) {
        for (; j < end; ++j) {
          at += part.advance[j];
          const uint16_t id = part.found[j];
          const int length = lengths[id];
          if (length == 0) continue;
          ++work;
          if (length == 1) sum[id] += HighSavingAt(ch, b + at, last[id]);
          else sum[id] += SavingAt(ch, b + at, static_cast<int>(l), length, last[id]);
        }
        continue;
      }
      for (; j < end; ++j) {
        at += part.advance[j];
        const uint16_t id = part.found[j];
        const int length = lengths[id];
        const int32_t g = b + at;
        work += length != 0;
        if (length == 1) {
          sum[id] += HighSavingAt(ch, g, last[id]);
          continue;
        }
        const int32_t through = fw[at] + 1 + bw[at + length];
        const bool counted = g >= last[id] && through < least;
        last[id] = counted ? g + length : last[id];
        sum[id] += counted ? std::min(least, cap) - std::min(through, cap) : 0;
      }
    }
    works[k] = work;
  });
  savings.assign(count, 0);
  for (size_t k = 0; k < parts; ++k) {
    for (size_t id = 0; id < count; ++id) savings[id] += sums[k * stride + id];
    ch.work += works[k];
  }
  for (size_t id = 0; id < count; ++id) savings[id] *= lengths[id] >= 2 ? kShare : 1;
}

// Every line worked out without a table.
void StartChooser(Chooser& ch, const Flat& f, const Candidates& c, Crew& crew) {
  const size_t count = c.keys.size();
  const int lines = static_cast<int>(f.begin.size()) - 1;
  ch.f = &f;
  ch.c = &c;
  ch.crew = &crew;
  ch.inTable.assign(count, 0);
  ch.banned.assign(count, 0);
  ch.steps.assign(f.ch.size() + 8, 0);
  ch.endSteps.assign(f.ch.size() + 8, 0);
  ch.lineOf.resize(f.ch.size());
  ch.fbBegin.resize(static_cast<size_t>(lines) + 1);
  for (int l = 0; l <= lines; ++l) ch.fbBegin[l] = kFront + f.begin[l] + l;
  ch.ends.resize(static_cast<size_t>(lines));
  ch.reach.assign(static_cast<size_t>(lines), kLongest);
  ch.forward.assign(static_cast<size_t>(ch.fbBegin[lines]) + 8, 0);
  ch.backward.assign(ch.forward.size(), 0);
  ch.literalCost.resize(static_cast<size_t>(lines));
  ch.relaxedCost.resize(static_cast<size_t>(lines));
  ch.relaxedAt.assign(static_cast<size_t>(lines), -1);
  ch.lineCost.assign(static_cast<size_t>(lines), 0);
  int32_t relaxed = kFront;
  for (int l = 0; l < lines; ++l) {
    bool blocked = false;
    for (int32_t g = f.begin[l]; g < f.begin[l + 1]; ++g) {
      ch.lineOf[static_cast<size_t>(g)] = static_cast<uint16_t>(l);
      blocked = blocked || BlockedAt(f, l, g);
      ch.steps[static_cast<size_t>(g)] = (TabAt(f, static_cast<size_t>(g)) ? kTabStep : 0) | (BlockedAt(f, l, g) ? kBlockedStep : 0);
      if (TabAt(f, static_cast<size_t>(g))) ch.reach[l] = 8, ch.endSteps[static_cast<size_t>(g) + 8] |= kTabStep;
    }
    if (blocked) ch.relaxedAt[l] = relaxed, relaxed += f.begin[l + 1] - f.begin[l] + 1;
  }
  ch.relaxedForward.assign(static_cast<size_t>(relaxed) + 8, 0);
  ch.relaxedBackward.assign(ch.relaxedForward.size(), 0);
  for (int l = 0; l < lines; ++l) {
    ch.literalCost[l] = 1 + LiteralCount(f, l) + f.styles[l] + 1;
    ch.ends[l] = LineEnd{0, ch.literalCost[l] - f.styles[l] - 1};
  }
  ShareOut(crew, static_cast<size_t>(lines), 16, [&](size_t l) { WorkOutLine(ch, static_cast<int>(l)); });
  for (int l = 0; l < lines; ++l) SettleLine(ch, l);
}

// Puts a candidate into the table (or takes it out) and works out again
// the lines whose costs it changes: joining, those where one of its places
// gives a cheaper way to some place of the line; leaving, every line that
// holds it.
void SwitchCandidate(Chooser& ch, int32_t id, bool in) {
  const Flat& f = *ch.f;
  const Candidates& c = *ch.c;
  const int length = LengthOf(c.keys[static_cast<size_t>(id)]);
  ch.inTable[id] = in;
  const auto bit = static_cast<uint8_t>(1u << (length - 1));
  // Forward costs change only after the first place that lowers one,
  // backward ones only before the end of the last.
  int last = -1;
  Rework r;
  // (A word changes a few hundred lines, too few to share out: on other
  // threads their costs would have to be fetched into another cache.)
  const auto flush = [&] {
    if (last >= 0 && (r.from >= 0 || r.to > 0)) WorkOutLine(ch, last, r), SettleLine(ch, last);
  };
  ForPlaces(c, id, [&](int32_t g) {
    const int l = ch.lineOf[static_cast<size_t>(g)];
    const int at = g - f.begin[l];
    if (l != last) {
      flush();
      last = l;
      r = Rework{-1, 0, at, 0};
    }
    r.changedTo = at + length;
    uint8_t& step = ch.steps[static_cast<size_t>(g)];
    step = static_cast<uint8_t>(in ? step | bit : step & ~bit);
    uint8_t& end = ch.endSteps[static_cast<size_t>(g + length)];
    end = static_cast<uint8_t>(in ? end | bit : end & ~bit);
    const Cost* fw = ch.forward.data() + ch.fbBegin[l];
    const Cost* bw = ch.backward.data() + ch.fbBegin[l];
    if (r.from < 0 && fw[at] + 1 < fw[at + length]) r.from = at;
    if (1 + bw[at + length] < bw[at]) r.to = at + length;
    if (!in || ch.relaxedAt[l] >= 0) r.from = 0, r.to = f.begin[l + 1] - f.begin[l];
  });
  flush();
}

void TakeCandidate(Chooser& ch, int32_t id) {
  if (ch.inTable[id] || ch.table.size() >= static_cast<size_t>(kWordCount)) return;
  SwitchCandidate(ch, id, true);
  ch.table.push_back(id);
}

// Savings can grow too (a word makes room for another beside it), so all
// of them are counted again every few words: after every word for a small
// text, every 64 at most for a large one.
size_t RecountEvery(const Candidates& c) { return std::clamp<size_t>(c.places.size() / 8192, 1, 64); }

// Fills the table greedily, each time with the candidate that saves the
// most on the current encoding. Savings only shrink as the table grows
// (mostly), so a candidate's saving is worked out again only when it comes
// to the top: if it is still the best, it is taken.
void ChooseTable(Chooser& ch) {
  struct Entry {
    int64_t saving;
    int32_t id;
    uint32_t round;  // the table size it was worked out for
  };
  // Equal savings go to the fragment seen first, as a reader would tile
  // a line from its start.
  const std::vector<uint32_t>& first = ch.c->first;
  const auto before = [&first](const Entry& a, const Entry& b) {
    if (a.saving != b.saving) return a.saving < b.saving;
    if (first[a.id] != first[b.id]) return first[a.id] > first[b.id];
    return a.id > b.id;
  };
  std::vector<Entry> heap;
  std::vector<int64_t> savings;
  size_t counted = kWordCount;  // the table size at the last count of every saving
  const size_t every = RecountEvery(*ch.c);
  while (ch.table.size() < static_cast<size_t>(kWordCount)) {
    if (ch.table.size() % every == 0 && ch.table.size() != counted) {
      counted = ch.table.size();
      heap.clear();
      CountSavings(ch, savings);
      for (size_t id = 0; id < ch.c->keys.size(); ++id) {
        if (ch.inTable[id] || ch.banned[id]) continue;
        if (savings[id] > kShare / 2) heap.push_back(Entry{savings[id], static_cast<int32_t>(id), static_cast<uint32_t>(counted)});
      }
      std::make_heap(heap.begin(), heap.end(), before);
    }
    if (heap.empty()) break;
    std::pop_heap(heap.begin(), heap.end(), before);
    Entry top = heap.back();
    heap.pop_back();
    if (ch.inTable[top.id] || ch.banned[top.id]) continue;
    const auto round = static_cast<uint32_t>(ch.table.size());
    if (top.round != round) {
      top.saving = Saving(ch, top.id);
      top.round = round;
      if (top.saving <= kShare / 2) continue;
      if (!heap.empty() && before(top, heap.front())) {
        heap.push_back(top);
        std::push_heap(heap.begin(), heap.end(), before);
        continue;
      }
    }
    TakeCandidate(ch, top.id);
  }
}

// The bytes that word id saves where the least encoding of a line takes
// it, counted on its places (a guess: another encoding may be as short).
int64_t Use(Chooser& ch, int32_t id) {
  const Flat& f = *ch.f;
  const int length = LengthOf(ch.c->keys[static_cast<size_t>(id)]);
  int64_t use = 0;
  ForPlaces(*ch.c, id, [&](int32_t g) {
    ++ch.work;
    const int l = ch.lineOf[static_cast<size_t>(g)];
    const int at = g - f.begin[l];
    const Cost* fw = ch.forward.data() + ch.fbBegin[l];
    const Cost* bw = ch.backward.data() + ch.fbBegin[l];
    const int n = f.begin[l + 1] - f.begin[l];
    if (fw[at] + 1 + bw[at + length] == fw[n]) use += length - 1;
  });
  return use;
}

// How much work the swaps after the greedy choice may take at most: a few
// milliseconds, so a small text gets many tries, a larger one a few, and
// the largest none (where they would gain a few bytes in 50,000).
constexpr int64_t kRefineWork = int64_t{1} << 19;

// With the table full, swaps the word that is used least for the candidate
// that would save the most in its place, as long as the text block gets
// smaller; each word is tried once, within kRefineWork.
void Refine(Chooser& ch) {
  // Each try counts every saving again; a large text has no room for one.
  if (4 * static_cast<int64_t>(ch.c->places.size()) > kRefineWork) return;
  const int64_t start = ch.work;
  std::vector<uint8_t> tried(ch.c->keys.size(), 0);
  std::vector<int64_t> savings;
  while (ch.work - start < kRefineWork) {
    size_t slot = ch.table.size();
    int64_t least = 0;
    for (size_t k = 0; k < ch.table.size(); ++k) {
      if (tried[ch.table[k]]) continue;
      const int64_t use = Use(ch, ch.table[k]);
      if (slot == ch.table.size() || use < least) slot = k, least = use;
    }
    if (slot == ch.table.size()) return;
    const int32_t word = ch.table[slot];
    tried[word] = 1;
    const int64_t before = ch.total;
    SwitchCandidate(ch, word, false);
    ch.banned[word] = 1;
    int32_t best = -1;
    int64_t most = kShare / 2;
    CountSavings(ch, savings);
    for (size_t id = 0; id < ch.c->keys.size(); ++id) {
      if (ch.inTable[id] || ch.banned[id]) continue;
      const int64_t saving = savings[id];
      if (saving > most || (saving == most && best >= 0 && ch.c->first[id] < ch.c->first[best])) {
        most = saving, best = static_cast<int32_t>(id);
      }
    }
    ch.banned[word] = 0;
    if (best >= 0) SwitchCandidate(ch, best, true);
    if (best >= 0 && ch.total < before) {
      ch.table[slot] = best;
      tried[best] = 1;
      continue;
    }
    if (best >= 0) SwitchCandidate(ch, best, false);
    SwitchCandidate(ch, word, true);
  }
}

// The least encoding of line l for the table, as tokens; literal when it
// must or should be.
void LineTokens(const Chooser& ch, const KeyIndex& words, int l, std::vector<Token>& out, bool& literal) {
  const Flat& f = *ch.f;
  const Cost* fw = ch.forward.data() + ch.fbBegin[l];
  const Cost* bw = ch.backward.data() + ch.fbBegin[l];
  const int32_t b = f.begin[l];
  const int n = f.begin[l + 1] - b;
  literal = fw[n] >= kBlocked || fw[n] + f.styles[l] + 1 > ch.literalCost[l];
  if (literal) {
    LiteralTokens(f, l, out);
    return;
  }
  out.clear();
  for (int i = 0; i < n;) {
    const size_t g = static_cast<size_t>(b + i);
    Token pick{b + i, 1, kCharToken, -1};
    int32_t cost = (BlockedAt(f, l, b + i) ? kBlocked : 1) + bw[i + 1];
    if (TabAt(f, g) && 1 + bw[i + 8] < cost) cost = 1 + bw[i + 8], pick = Token{b + i, 8, kTabToken, -1};
    for (unsigned bits = ch.steps[g] & kWordSteps; bits != 0; bits &= bits - 1) {
      const int length = std::countr_zero(bits) + 1;
      if (1 + bw[i + length] < cost) {
        cost = 1 + bw[i + length];
        pick = Token{b + i, static_cast<int16_t>(length), kWordToken, FindKey(words, KeyAt(f, g, length))};
      }
    }
    out.push_back(pick);
    i += pick.len;
  }
}

// The stored bytes of line l: its style codes in place, each token as one
// byte, a word's id its place in the table.
void StoreLine(const std::string& plain, const Flat& f, int l, const std::vector<Token>& tokens,
               bool mark, std::string& out,
               std::vector<uint16_t>& origins, size_t& tabs) {
  out.clear();
  origins.clear();
  if (mark) out += static_cast<char>(LiteralLineMark), origins.push_back(0);
  size_t next = 0;  // next token
  int32_t g = f.begin[l];
  int32_t skipUntil = g;
  for (size_t p = 0; p < plain.size(); ++p) {
    const auto b = static_cast<uint8_t>(plain[p]);
    if (IsStyleCode(b)) {
      out += plain[p];
      origins.push_back(static_cast<uint16_t>(p));
      continue;
    }
    if (g >= skipUntil && next < tokens.size() && tokens[next].g == g) {
      const Token& t = tokens[next++];
      const uint8_t code = t.kind == kTabToken ? kTabCode : t.kind == kWordToken ? kFirstWordCode + t.id : b;
      tabs += t.kind == kTabToken;
      out += static_cast<char>(code);
      origins.push_back(static_cast<uint16_t>(p));
      skipUntil = g + t.len;
    }
    ++g;
  }
}

// Lays out the lines as the chooser encoded them, when that beats storing
// them uncompressed; else uncompressed.
void Store(const std::vector<std::string>& plainLines, const Flat& f, const Candidates* candidates,
           const Chooser* chooser, Crew* crew, EncodedText& e) {
  const int count = static_cast<int>(plainLines.size());
  e.lines.resize(plainLines.size());
  e.origins.resize(plainLines.size());
  for (int l = 0; l < count; ++l) {
    e.plainBytes += plainLines[l].size() + 1;
    e.uncompressedBytes += static_cast<size_t>(LiteralCount(f, l)) + f.styles[l] + 1;
  }
  size_t total = e.uncompressedBytes;
  if (chooser) {
    total = 0;
    for (int l = 0; l < count; ++l) {
      const int n = f.begin[l + 1] - f.begin[l];
      total += static_cast<size_t>(LineCost(*chooser, l, chooser->forward[static_cast<size_t>(chooser->fbBegin[l] + n)]));
    }
  }
  const bool compressed = total < e.uncompressedBytes;
  std::vector<uint64_t> table;
  if (compressed) {
    for (const int32_t id : chooser->table) {
      table.push_back(candidates->keys[static_cast<size_t>(id)]);
      e.words.push_back(FragmentOf(table.back()));
    }
  }
  const KeyIndex words = MakeKeyIndex(table);
  e.compressed = compressed;
  // The lines are laid out side by side, a run of lines a thread. (The
  // room is made here, as a helper that allocates takes memory of its
  // own: a line stores no more bytes than its plain bytes and a mark.)
  const size_t parts = crew ? crew->helpers.size() + 1 : 1;
  int32_t longest = 0;
  for (int l = 0; l < count; ++l) {
    longest = std::max(longest, f.begin[l + 1] - f.begin[l]);
    if (parts > 1) e.lines[l].reserve(plainLines[l].size() + 1), e.origins[l].reserve(plainLines[l].size() + 1);
  }
  struct Part {
    std::vector<Token> tokens;
    size_t tabs = 0, literalLines = 0, textBytes = 0;
  };
  std::vector<Part> laid(parts);
  for (Part& part : laid) part.tokens.reserve(static_cast<size_t>(longest) + 1);
  auto layOut = [&](size_t k) {
    Part& part = laid[k];
    const auto from = static_cast<int>(static_cast<size_t>(count) * k / parts);
    const auto to = static_cast<int>(static_cast<size_t>(count) * (k + 1) / parts);
    for (int l = from; l < to; ++l) {
      bool literal = true;
      if (compressed) LineTokens(*chooser, words, l, part.tokens, literal);
      else LiteralTokens(f, l, part.tokens);
      StoreLine(plainLines[l], f, l, part.tokens, literal && compressed, e.lines[l], e.origins[l], part.tabs);
      part.literalLines += literal && compressed;
      part.textBytes += e.lines[l].size() + 1;
    }
  };
  if (parts > 1) ShareOut(*crew, parts, 1, layOut);
  else layOut(0);
  for (const Part& part : laid) e.tabs += part.tabs, e.literalLines += part.literalLines, e.textBytes += part.textBytes;
}

}  // namespace

void UseVectorCosts(bool use) {
#if defined(__x86_64__)
  vectorCosts = use && __builtin_cpu_supports("sse4.1");
#else
  (void)use;
#endif
}

size_t SmallestPossibleLine(std::string_view plainLine) {
  size_t bytes = 1, chars = 0;  // the CR
  for (const char c : plainLine) {
    if (IsStyleCode(static_cast<uint8_t>(c))) ++bytes;
    else ++chars;
  }
  return bytes + (chars + 7) / 8;
}

size_t SmallestPossibleText(const std::vector<std::string>& plainLines) {
  size_t bytes = 0;
  for (const std::string& line : plainLines) bytes += SmallestPossibleLine(line);
  return bytes;
}

EncodedText EncodeText(const std::vector<std::string>& plainLines, const EncodeOptions& options) {
  EncodedText e;
  Flat f = Flatten(plainLines, options.leftMargin);
  // (The chooser numbers lines in 16 bits; a manuscript holds far fewer.)
  if (!options.compress || plainLines.size() > 0xFFFF) {
    Store(plainLines, f, nullptr, nullptr, nullptr, e);
    return e;
  }
  Crew crew(HelpersFor(f));
  Candidates candidates = FindCandidates(f, nullptr, crew);
  Chooser chooser;
  StartChooser(chooser, f, candidates, crew);
  ChooseTable(chooser);
  Refine(chooser);
  // What only the choice needed goes before the lines are laid out.
  std::vector<uint8_t>().swap(candidates.places);
  std::vector<uint32_t>().swap(candidates.inLine);
  std::vector<TextPart>().swap(candidates.parts);
  std::vector<uint16_t>().swap(chooser.lineOf);
  Store(plainLines, f, &candidates, &chooser, &crew, e);
  return e;
}

EncodedText EncodeWithWords(const std::vector<std::string>& plainLines, const std::vector<std::string>& words,
                            const EncodeOptions& options) {
  EncodedText e;
  Flat f = Flatten(plainLines, options.leftMargin);
  if (plainLines.size() > 0xFFFF) {
    Store(plainLines, f, nullptr, nullptr, nullptr, e);
    return e;
  }
  std::vector<uint64_t> wanted;
  // (No more than the table holds, so that candidates stay 16-bit numbers.)
  for (const std::string& word : std::span(words).first(std::min<size_t>(words.size(), kWordCount))) {
    if (word.empty() || word.size() > static_cast<size_t>(kLongest)) continue;
    uint64_t key = word.size();
    for (size_t j = 0; j < word.size(); ++j) key |= static_cast<uint64_t>(static_cast<uint8_t>(word[j])) << (8 * (j + 1));
    wanted.push_back(key);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  Crew crew(HelpersFor(f));
  const Candidates candidates = FindCandidates(f, &wanted, crew);
  Chooser chooser;
  StartChooser(chooser, f, candidates, crew);
  for (size_t id = 0; id < candidates.keys.size(); ++id) {
    // A fragment that the text holds nowhere it may be stored takes no place.
    const bool held = candidates.placeBegin[id + 1] > candidates.placeBegin[id];
    if (held && std::binary_search(wanted.begin(), wanted.end(), candidates.keys[id])) TakeCandidate(chooser, static_cast<int32_t>(id));
  }
  Store(plainLines, f, &candidates, &chooser, &crew, e);
  return e;
}

}  // namespace quire
