// Writes the reader's Unicode tables from libutf8proc: each character's
// display width as a list of the code points where the width changes, and
// the base letter (a printable ASCII character) of the characters whose
// compatibility decomposition begins with one. The reader carries these few
// kilobytes instead of the library's whole property data; `make
// unicode-tables` writes them again after the library changes, and a test
// holds them to the library for every code point.
#include <utf8proc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kLastCodePoint = 0x10FFFF;

void WriteWidths() {
  std::printf("// Display width changes: (first code point << 2) | width, ascending.\n");
  std::printf("static constexpr uint32_t kWidthChanges[] = {");
  int previous = -1, count = 0;
  for (int32_t c = 0; c <= kLastCodePoint; ++c) {
    const int width = utf8proc_charwidth(c);
    if (width == previous) continue;
    std::printf("%s0x%08X,", count++ % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(c) << 2 | width);
    previous = width;
  }
  std::printf("};\n\n");
}

// The printable ASCII character that c's compatibility decomposition begins
// with, or 0.
int BaseLetter(int32_t c) {
  utf8proc_int32_t parts[32];
  int last = 0;
  const auto n = utf8proc_decompose_char(c, parts, 32, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), &last);
  return n > 0 && parts[0] >= 0x20 && parts[0] < 0x7F ? parts[0] : 0;
}

void WriteBaseLetters() {
  std::printf("// Base letters: (code point << 8) | ASCII letter, ascending.\n");
  std::printf("static constexpr uint32_t kBaseLetters[] = {");
  int count = 0;
  for (int32_t c = 0x80; c <= kLastCodePoint; ++c) {
    const int base = BaseLetter(c);
    if (base == 0) continue;
    std::printf("%s0x%08X,", count++ % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(c) << 8 | base);
  }
  std::printf("};\n");
}

// Unicode's full case folding of every character that folds to another
// text: one to three characters.
void WriteCaseFolds() {
  std::printf("// Case folding: {code point, its folding of 1 to 3 characters, 0 after}, ascending.\n");
  std::printf("static constexpr uint32_t kCaseFolds[][4] = {");
  int count = 0;
  for (int32_t c = 0; c <= kLastCodePoint; ++c) {
    utf8proc_int32_t folded[4];
    int last = 0;
    const auto n = utf8proc_decompose_char(c, folded, 4, UTF8PROC_CASEFOLD, &last);
    if (n <= 0 || n > 3 || (n == 1 && folded[0] == c)) continue;
    std::printf("%s{0x%X", count++ % 4 == 0 ? "\n    " : " ", static_cast<unsigned>(c));
    for (int i = 0; i < 3; ++i) std::printf(", 0x%X", i < n ? static_cast<unsigned>(folded[i]) : 0u);
    std::printf("},");
  }
  std::printf("};\n");
}

// The full canonical decomposition of c (Hangul syllables left out: the
// reader decomposes them by their formula); n 0 when there is none.
int Decomposition(int32_t c, utf8proc_int32_t (&parts)[8]) {
  if (c >= 0xAC00 && c <= 0xD7A3) return 0;
  int last = 0;
  const auto n = utf8proc_decompose_char(c, parts, 8, UTF8PROC_DECOMPOSE, &last);
  return n == 1 && parts[0] == c ? 0 : static_cast<int>(n);
}

// Each canonical decomposition as its first step: a character and at most
// one more, the first of which may decompose again. The step is found as
// the character whose full decomposition is all but the last character of
// this one's (composition exclusions among them, so not by composing).
void WriteDecompositions() {
  std::map<std::vector<int32_t>, int32_t> byParts;
  for (int32_t c = 0; c <= kLastCodePoint; ++c) {
    utf8proc_int32_t parts[8];
    const int n = Decomposition(c, parts);
    if (n > 0) byParts.emplace(std::vector<int32_t>(parts, parts + n), c);
  }
  std::printf("// Canonical decompositions, one step each: (code point << 42) | (first << 21) |\n"
              "// second (0 for a singleton), ascending.\n");
  std::printf("static constexpr uint64_t kDecompositions[] = {");
  int count = 0;
  for (int32_t c = 0; c <= kLastCodePoint; ++c) {
    utf8proc_int32_t parts[8];
    const int n = Decomposition(c, parts);
    if (n <= 0) continue;
    int32_t first = parts[0], second = n >= 2 ? parts[n - 1] : 0;
    if (n > 2) {
      const auto head = byParts.find(std::vector<int32_t>(parts, parts + n - 1));
      if (head == byParts.end()) {
        std::fprintf(stderr, "U+%04X: no character decomposes to its decomposition's head\n", static_cast<unsigned>(c));
        std::exit(1);
      }
      first = head->second;
    }
    std::printf("%s0x%016llX,", count++ % 4 == 0 ? "\n    " : " ",
                static_cast<unsigned long long>(c) << 42 | static_cast<unsigned long long>(first) << 21 |
                    static_cast<unsigned long long>(second));
  }
  std::printf("};\n\n");
}

// The canonical combining class of every character, as the code points
// where it changes.
void WriteCombiningClasses() {
  std::printf("// Canonical combining class changes: (first code point << 8) | class, ascending.\n");
  std::printf("static constexpr uint32_t kCombiningClasses[] = {");
  int previous = -1, count = 0;
  for (int32_t c = 0; c <= kLastCodePoint; ++c) {
    const int ccc = utf8proc_get_property(c)->combining_class;
    if (ccc == previous) continue;
    std::printf("%s0x%08X,", count++ % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(c) << 8 | ccc);
    previous = ccc;
  }
  std::printf("};\n");
}

}  // namespace

// With "folds", the case folding table (src/manuscript/case_folds.inc);
// with "canonical", the canonical decompositions and combining classes
// (src/manuscript/canonical.inc); else the screen's tables.
int main(int argc, char** argv) {
  std::printf("// Written by tools/unicode-tables from libutf8proc %s; do not edit.\n"
              "// Modified from the Unicode Character Database (Unicode licence, see\n"
              "// debian/copyright): only the tables the reader needs, in a compact form.\n\n",
              utf8proc_version());
  if (argc > 1 && std::string_view(argv[1]) == "folds") {
    WriteCaseFolds();
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "canonical") {
    WriteDecompositions();
    WriteCombiningClasses();
    return 0;
  }
  WriteWidths();
  WriteBaseLetters();
  return 0;
}
