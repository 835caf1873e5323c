// Letter folding and the substring scan. FindSubstring runs once per line of
// a search, so it allocates nothing: a one-byte pattern is a plain scan, a
// longer one a Horspool scan whose shift table lives on the stack.
#include "manuscript/plain_text.h"

#include <array>
#include <cstring>

namespace quire {

namespace {

// The PC character set's small letters that have their capital in the set,
// beyond a..z: ü é ä å ç æ ö ñ and the Greek σ and φ.
struct LetterPair {
  uint8_t small;
  uint8_t capital;
};
constexpr LetterPair kLetterPairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
    {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
};

constexpr std::array<uint8_t, 256> MakeSearchFold() {
  std::array<uint8_t, 256> fold{};
  for (int b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  for (const LetterPair& p : kLetterPairs) fold[p.small] = p.capital;
  return fold;
}
constexpr std::array<uint8_t, 256> kSearchFold = MakeSearchFold();

}  // namespace

void FoldForSearch(std::span<uint8_t> text) {
  for (uint8_t& b : text) b = kSearchFold[b];
}

std::string FoldForSearch(std::string_view text) {
  std::string folded(text);
  FoldForSearch(std::span<uint8_t>(reinterpret_cast<uint8_t*>(folded.data()), folded.size()));
  return folded;
}

void UpperCase(std::span<uint8_t> text) {
  for (uint8_t& b : text) {
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
  }
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  UpperCase(std::span<uint8_t>(reinterpret_cast<uint8_t*>(upper.data()), upper.size()));
  return upper;
}

uint8_t FindSubstring(std::string_view pattern, std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
  const auto* t = reinterpret_cast<const uint8_t*>(text.data());
  const size_t m = pattern.size();
  const size_t n = text.size() < 255 ? text.size() : 255;
  if (m == 0 || n == 0 || m > n) return 0;
  if (m == 1) {
    const void* hit = std::memchr(t, p[0], n);
    return hit ? static_cast<uint8_t>(static_cast<const uint8_t*>(hit) - t + 1) : 0;
  }
  // shift[b]: how far the pattern may move when text byte b lies under its
  // last byte; 0 for the last byte itself, which asks for a comparison.
  // m <= n <= 255, so every shift fits a byte.
  uint8_t shift[256];
  std::memset(shift, static_cast<int>(m), sizeof shift);
  for (size_t k = 1; k <= m - 1; ++k) shift[p[k - 1]] = static_cast<uint8_t>(m - k);
  shift[p[m - 1]] = 0;
  for (size_t e = m; e <= n;) {  // e: 1-based text position under the last byte
    const size_t s = shift[t[e - 1]];
    if (s > 0) {
      e += s;
      continue;
    }
    size_t k = m;
    while (k > 0 && t[e - m + k - 1] == p[k - 1]) --k;
    if (k == 0) return static_cast<uint8_t>(e - m + 1);
    ++e;
  }
  return 0;
}

}  // namespace quire
