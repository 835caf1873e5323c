// The search's case folding. The Unicode folding and the canonical
// decompositions come from libutf8proc as tables generated from it
// (tools/unicode-tables), so that the static reader carries a few dozen
// kilobytes and not the library's whole data.
//
// A Unicode line and the search text are both taken apart canonically
// (NFD), case folded, taken apart again and their marks put in canonical
// order, so that a precomposed é and e + U+0301 are one text to the search.
#include "manuscript/fold.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "manuscript/line_items.h"
#include "manuscript/plain_text.h"
#include "screen/charset.h"

namespace quire {

namespace {

#include "case_folds.inc"
#include "canonical.inc"

// Hangul syllables decompose by their formula.
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;
constexpr char32_t kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr int kVowels = 21, kTrails = 28;

// The first step of ch's canonical decomposition: false when it has none.
bool DecomposeStep(char32_t ch, char32_t& first, char32_t& second) {
  const auto* end = std::end(kDecompositions);
  const auto* at = std::lower_bound(std::begin(kDecompositions), end, ch,
                                    [](uint64_t entry, char32_t c) { return (entry >> 42) < c; });
  if (at == end || (*at >> 42) != ch) return false;
  first = static_cast<char32_t>(*at >> 21 & 0x1FFFFF);
  second = static_cast<char32_t>(*at & 0x1FFFFF);
  return true;
}

// A character's few parts, on the stack: no decomposition, folded and
// taken apart again, comes near the room.
struct Parts {
  char32_t chars[24];
  int count = 0;
  void Push(char32_t ch) {
    if (count < 24) chars[count++] = ch;
  }
};

// Adds ch's full canonical decomposition.
void Decompose(char32_t ch, Parts& out) {
  if (ch >= kHangulFirst && ch <= kHangulLast) {
    const int index = static_cast<int>(ch - kHangulFirst);
    out.Push(kLeadBase + static_cast<char32_t>(index / (kVowels * kTrails)));
    out.Push(kVowelBase + static_cast<char32_t>(index % (kVowels * kTrails) / kTrails));
    if (index % kTrails != 0) out.Push(kTrailBase + static_cast<char32_t>(index % kTrails));
    return;
  }
  char32_t first = 0, second = 0;
  if (!DecomposeStep(ch, first, second)) {
    out.Push(ch);
    return;
  }
  Decompose(first, out);
  if (second != 0) out.Push(second);
}

// The first character with a decomposition; below it a folding gives
// only characters that have none.
constexpr char32_t kFirstDecomposed = 0xC0;
// Bopomofo to Yi (the CJK ideographs among them): no character here
// decomposes, folds or is a mark.
constexpr char32_t kPlainFirst = 0x3100, kPlainEnd = 0xA000;

bool IsPlain(char32_t ch) { return ch >= kPlainFirst && ch < kPlainEnd; }

// The characters of the BMP that fold or decompose, one bit each (8 KB,
// worked out by the compiler from the tables): any other BMP character is
// its own search form.
class ChangedMap {
 public:
  constexpr ChangedMap() {
    for (const auto& entry : kCaseFolds) Set(entry[0]);
    for (const uint64_t entry : kDecompositions) Set(static_cast<char32_t>(entry >> 42));
    for (char32_t ch = kHangulFirst; ch <= kHangulLast; ++ch) Set(ch);
  }
  constexpr bool Changes(char32_t ch) const { return ch > 0xFFFF || (bits_[ch >> 6] >> (ch & 63) & 1) != 0; }

 private:
  constexpr void Set(char32_t ch) {
    if (ch <= 0xFFFF) bits_[ch >> 6] |= uint64_t{1} << (ch & 63);
  }
  uint64_t bits_[1024] = {};
};

constexpr ChangedMap kChanged;

// Appends what ch is to the search: taken apart, folded, taken apart
// again; the count of characters appended.
size_t AppendSearchForm(char32_t ch, std::u32string& out, const ChangedMap& changed) {
  if (!changed.Changes(ch)) {
    out.push_back(ch);
    return 1;
  }
  char32_t folded[3];
  if (ch < kFirstDecomposed) {
    const int count = CaseFold(ch, folded);
    out.append(folded, static_cast<size_t>(count));
    return static_cast<size_t>(count);
  }
  Parts parts, result;
  Decompose(ch, parts);
  for (int i = 0; i < parts.count; ++i) {
    const int count = CaseFold(parts.chars[i], folded);
    if (count == 1 && folded[0] == parts.chars[i]) {
      result.Push(folded[0]);  // a part is taken apart already
      continue;
    }
    for (int k = 0; k < count; ++k) Decompose(folded[k], result);
  }
  out.append(result.chars, static_cast<size_t>(result.count));
  return static_cast<size_t>(result.count);
}

// Puts each run of marks in canonical order (by combining
// class, stably), as a decomposed text has them. Runs are a few marks
// long: an insertion sort.
void OrderMarks(std::u32string& chars) {
  for (size_t i = 1; i < chars.size(); ++i) {
    const int ccc = CombiningClass(chars[i]);
    if (ccc == 0) continue;
    for (size_t k = i; k > 0 && CombiningClass(chars[k - 1]) > ccc; --k) std::swap(chars[k - 1], chars[k]);
  }
}

// The classic search's folding of a PC code, as a Unicode character.
char32_t ClassicFold(uint8_t code) {
  uint8_t folded = code;
  FoldForSearch(std::span<uint8_t>(&folded, 1));
  return Cp437ToUnicode(folded);
}

// The long stroke a struck word's characters carry: a look, as a style
// is, so a word is found struck or not, and a stroke typed is no letter.
constexpr char32_t kStroke = U'\u0336';

void Add(FoldedLine& out, char32_t ch, uint32_t item) {
  out.chars.push_back(ch);
  out.items.push_back(item);
}

// The length of the run of printable ASCII bytes (0x20 to 0x7E) that
// bytes[0..size) begins with: eight at a time while a word holds none
// above 0x7F, below 0x20 or 0x7F, then byte by byte.
size_t PrintableRun(const uint8_t* bytes, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  size_t run = 0;
  for (; run + 8 <= size; run += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + run, 8);
    const uint64_t del = w ^ (kOnes * 0x7F);
    if (((w | ((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del)) & kHigh) != 0) break;
  }
  while (run < size && static_cast<uint8_t>(bytes[run] - 0x20) < 0x7F - 0x20) ++run;
  return run;
}

}  // namespace

int CombiningClass(char32_t ch) {
  if (ch < 0x300 || IsPlain(ch)) return 0;  // 0x300: the first mark
  const auto* at = std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), ch,
                                    [](char32_t c, uint32_t entry) { return c < (entry >> 8); });
  return at == std::begin(kCombiningClasses) ? 0 : static_cast<int>(*(at - 1) & 0xFF);
}

int CaseFold(char32_t ch, char32_t out[3]) {
  // ASCII, most of most texts, without the search of the table: it folds
  // only the capitals, each to its small letter.
  if (ch < 0x80) {
    out[0] = ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch;
    return 1;
  }
  const auto* end = std::end(kCaseFolds);
  const auto* at = std::lower_bound(std::begin(kCaseFolds), end, ch,
                                    [](const uint32_t (&entry)[4], char32_t c) { return entry[0] < c; });
  if (at == end || (*at)[0] != ch) {
    out[0] = ch;
    return 1;
  }
  int n = 0;
  while (n < 3 && (*at)[n + 1] != 0) {
    out[n] = (*at)[n + 1];
    ++n;
  }
  return n;
}

void FoldLine(const Manuscript& m, LineNumber n, FoldedLine& out) {
  out.chars.clear();
  out.items.clear();
  const bool classic = m.kind == ManuscriptKind::Classic;
  const ChangedMap& changed = kChanged;
  bool marks = false;
  LineReader reader = StartReading(m, n);
  LineItem item;
  for (uint32_t index = 0;; ++index) {
    // A run of printable ASCII bytes is as many items, each folded by
    // itself: measured, then written in one go.
    if (reader.unicode && reader.pending == 0) {
      const uint8_t* const bytes = reader.bytes + reader.next;
      if (const size_t run = PrintableRun(bytes, reader.length - reader.next); run > 0) {
        const size_t at = out.chars.size();
        out.chars.resize(at + run);
        out.items.resize(at + run);
        char32_t* const chars = out.chars.data() + at;
        uint32_t* const items = out.items.data() + at;
        for (size_t k = 0; k < run; ++k) {
          chars[k] = static_cast<char32_t>(bytes[k] + (static_cast<uint8_t>(bytes[k] - 'A') < 26 ? 32 : 0));
          items[k] = index + static_cast<uint32_t>(k);
        }
        reader.next += run;
        index += static_cast<uint32_t>(run - 1);
        continue;
      }
    }
    if (!ReadItem(reader, item)) break;
    if (item.kind == ItemKind::Style) continue;
    if (item.kind == ItemKind::Tab) {
      for (int i = 0; i < 8; ++i) Add(out, U' ', index);
    } else if (classic) {
      Add(out, ClassicFold(item.code), index);
    } else if (item.ch == kStroke) {
      continue;
    } else {
      // Marks to order come as items of no columns or out of a character
      // taken apart.
      marks |= AppendSearchForm(item.ch, out.chars, changed) > 1 || item.width == 0;
      out.items.resize(out.chars.size(), index);
    }
  }
  // The items stay in line order: a match over a whole run of marks covers
  // the same items however they were ordered.
  if (marks) OrderMarks(out.chars);
}

std::u32string FoldPattern(const Manuscript& m, std::string_view utf8) {
  std::u32string folded;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t ch = DecodeWholeUtf8(utf8, pos);
    if (m.kind == ManuscriptKind::Classic) {
      const int code = ch == kBadUtf8 ? -1 : UnicodeToCp437(ch);
      folded.push_back(code < 0 ? ch : ClassicFold(static_cast<uint8_t>(code)));
      continue;
    }
    if (ch != kStroke) AppendSearchForm(ch == kBadUtf8 ? 0xFFFD : ch, folded, kChanged);
  }
  if (m.kind != ManuscriptKind::Classic) OrderMarks(folded);
  return folded;
}

namespace {

// Calls add(given, from) for each step of the tables: a character that a
// folding or a decomposition step gives, and the one whose step gives it.
template <typename Add>
constexpr void ForEachStep(Add add) {
  for (const auto& entry : kCaseFolds) {
    for (int k = 1; k < 4; ++k) add(entry[k], entry[0]);
  }
  for (const uint64_t entry : kDecompositions) {
    const auto from = static_cast<char32_t>(entry >> 42);
    add(static_cast<char32_t>(entry >> 21 & 0x1FFFFF), from);
    add(static_cast<char32_t>(entry & 0x1FFFFF), from);
  }
}

constexpr bool IsStep(char32_t given, char32_t from) { return given != 0 && given != from; }

// Whether a step stays within the BMP, both characters held in 16 bits.
constexpr bool IsNarrow(char32_t given, char32_t from) { return given <= 0xFFFF && from <= 0xFFFF; }

constexpr size_t CountSteps(bool narrow) {
  size_t count = 0;
  ForEachStep([&](char32_t given, char32_t from) {
    count += IsStep(given, from) && IsNarrow(given, from) == narrow ? 1 : 0;
  });
  return count;
}

template <typename Step, bool kNarrow>
constexpr auto MakeStepsBack() {
  std::array<Step, CountSteps(kNarrow)> steps{};
  size_t at = 0;
  ForEachStep([&](char32_t given, char32_t from) {
    if (IsStep(given, from) && IsNarrow(given, from) == kNarrow) steps[at++] = Step{given} << (kNarrow ? 16 : 21) | from;
  });
  std::sort(steps.begin(), steps.end());
  return steps;
}

// The tables' steps read backwards: for each character that a step gives,
// the characters whose step gives it, as (given << 16 | from) where both
// are in the BMP (most steps, 4 bytes each), else (given << 21 | from), in
// order. Worked out by the compiler from the tables themselves (about 4,800
// steps, 22 KB of the reader; Hangul syllables are left out, their letters
// follow from the formula), so that a search sets up nothing for them: made
// at the first search, they were a third of that search's instructions.
constexpr auto kStepsBackNarrow = MakeStepsBack<uint32_t, true>();
constexpr auto kStepsBackWide = MakeStepsBack<uint64_t, false>();

// Calls add(from) for each step back from given.
template <typename Steps, typename Add>
void StepBack(const Steps& steps, int shift, char32_t given, Add add) {
  using Step = typename Steps::value_type;
  const auto* step = std::lower_bound(steps.begin(), steps.end(), Step{given} << shift);
  for (; step != steps.end() && (*step >> shift) == given; ++step) {
    add(static_cast<char32_t>(*step & ((Step{1} << shift) - 1)));
  }
}

// The Hangul syllables that hold the letter ch (a leading consonant, a
// vowel or a trailing consonant), appended.
void AddSyllablesOf(char32_t ch, std::u32string& out) {
  const auto add = [&out](int lead, int vowel, int trail) {
    out += static_cast<char32_t>(kHangulFirst + static_cast<char32_t>((lead * kVowels + vowel) * kTrails + trail));
  };
  constexpr int kLeads = 19;
  if (ch >= kLeadBase && ch < kLeadBase + kLeads) {
    for (int v = 0; v < kVowels; ++v) {
      for (int t = 0; t < kTrails; ++t) add(static_cast<int>(ch - kLeadBase), v, t);
    }
  } else if (ch >= kVowelBase && ch < kVowelBase + kVowels) {
    for (int l = 0; l < kLeads; ++l) {
      for (int t = 0; t < kTrails; ++t) add(l, static_cast<int>(ch - kVowelBase), t);
    }
  } else if (ch > kTrailBase && ch < kTrailBase + kTrails) {
    for (int l = 0; l < kLeads; ++l) {
      for (int v = 0; v < kVowels; ++v) add(l, v, static_cast<int>(ch - kTrailBase));
    }
  }
}

}  // namespace

std::u32string SearchSources(char32_t target) {
  // A character's search form comes from it by steps of the tables (taken
  // apart, folded, taken apart again), so its sources are the characters
  // from which target is reached by such steps: found by going back along
  // them from target, each character once.
  std::u32string reached;
  reached.reserve(64);  // a letter has up to about 70
  // A bit for each character reached, by a hash of it: one still clear
  // says the character is new without a look through those reached.
  uint64_t hashed[16] = {};
  const auto add = [&reached, &hashed](char32_t from) {
    const uint32_t h = from * 0x9E3779B1u >> 22;
    uint64_t& word = hashed[h >> 6];
    const uint64_t bit = uint64_t{1} << (h & 63);
    if ((word & bit) != 0 && reached.find(from) != std::u32string::npos) return;
    word |= bit;
    reached += from;
  };
  add(target);
  for (size_t at = 0; at < reached.size(); ++at) {
    const char32_t given = reached[at];
    AddSyllablesOf(given, reached);  // no step gives a syllable, nor leads from one: each is new
    if (given <= 0xFFFF) StepBack(kStepsBackNarrow, 16, given, add);
    if (given >= kStepsBackWide.front() >> 21) StepBack(kStepsBackWide, 21, given, add);  // the CJK ideographs on
  }
  std::u32string own;
  AppendSearchForm(target, own, kChanged);
  if (own.size() != 1 || own[0] != target) reached.erase(0, 1);
  return reached;
}

size_t FindFolded(const FoldedLine& line, std::u32string_view pattern, size_t from) {
  if (pattern.empty() || from > line.chars.size()) return std::u32string::npos;
  const std::u32string_view chars(line.chars);
  // A match ends where a character ends: not before a mark that joins its
  // last one, so that "e" is not found in "é" (e + U+0301).
  for (size_t at = chars.find(pattern, from); at != std::u32string::npos; at = chars.find(pattern, at + 1)) {
    const size_t end = at + pattern.size();
    if (end == chars.size() || CombiningClass(chars[end]) == 0) return at;
  }
  return std::u32string::npos;
}

}  // namespace quire
