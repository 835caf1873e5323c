// The compressor's output pinned: for a table of generated texts, the word
// table, the stored lines, their origins and the figures hash to what the
// compressor gave when the values were recorded, so a change to how it is
// written cannot change a byte it stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compress.h"

namespace quire {
namespace {

// FNV-1a, 64 bits: stable across builds and machines.
struct Hash {
  uint64_t value = 0xcbf29ce484222325ull;
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
  }
  void Add(const std::string& s) {
    Add(s.data(), s.size());
    Add(uint64_t{s.size()});
  }
  void Add(uint64_t n) { Add(&n, sizeof n); }
};

uint64_t HashOf(const EncodedText& e) {
  Hash h;
  h.Add(uint64_t{e.compressed});
  for (const std::string& word : e.words) h.Add(word);
  for (const std::string& line : e.lines) h.Add(line);
  for (const std::vector<uint16_t>& origins : e.origins) {
    h.Add(origins.data(), origins.size() * sizeof(uint16_t));
    h.Add(uint64_t{origins.size()});
  }
  for (const size_t n : {e.plainBytes, e.uncompressedBytes, e.textBytes, e.literalLines, e.tabs}) h.Add(n);
  return h.value;
}

// Lines of words drawn from a small vocabulary (so fragments repeat), with
// runs of blanks, a few characters 128 to 254, and style codes around some
// words; each line at most width characters.
std::vector<std::string> Text(uint32_t seed, int lines, int width, int highEvery, bool styles) {
  std::mt19937 random(seed);
  const char* const vocabulary[] = {"the", "reader", "manuscript", "section", "of", "and", "line",
                                    "page", "a", "to", "menu", "colour", "search", "print", "file"};
  std::vector<std::string> text;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    if (random() % 5 == 0) line.append(8 * (1 + random() % 3), ' ');
    while (true) {
      std::string word = vocabulary[random() % std::size(vocabulary)];
      if (highEvery > 0 && random() % highEvery == 0) word += static_cast<char>(128 + random() % 127);
      if (styles && random() % 9 == 0) word = "\x01" + word + "\x02";
      if (static_cast<int>(line.size() + word.size() + 1) > width) break;
      line += word + (random() % 7 == 0 ? "        " : " ");
    }
    text.push_back(line);
  }
  return text;
}

TEST(EncodeText, StoresTheBytesItAlwaysHas) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    EncodeOptions options;
    uint64_t expected;
  };
  const Case cases[] = {
      {"prose", Text(1, 400, 72, 0, false), {}, 5245968826188586040u},
      {"prose with a margin", Text(2, 300, 76, 0, false), {.leftMargin = 4}, 14791301011572928497u},
      {"lines that reach the right edge", Text(3, 200, 200, 0, false), {.leftMargin = 2}, 3711081253325777739u},
      {"characters the table must cover", Text(4, 300, 70, 6, false), {}, 6120139244792191797u},
      {"style codes", Text(5, 300, 70, 0, true), {}, 5725293648223441340u},
      {"everything", Text(6, 600, 120, 9, true), {.leftMargin = 8}, 18313667094091799919u},
      {"uncompressed", Text(7, 200, 72, 5, true), {.compress = false}, 10666646518819053643u},
      {"a wide margin", Text(8, 100, 40, 0, false), {.leftMargin = 70}, 5362833043035533123u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashOf(EncodeText(c.lines, c.options)), c.expected) << c.what;
  }
  const std::vector<std::string> words = {"the ", "reade", "r", "manus", "cript", "\x82", "secti"};
  EXPECT_EQ(HashOf(EncodeWithWords(Text(9, 300, 72, 8, true), words, {})), 909699162102307368u) << "with a given table";
}

}  // namespace
}  // namespace quire
