// Fuzz target: the terminal key decoder on any byte stream. Read as the
// terminal reads it (a key as soon as it is whole, the rest once no more
// bytes come), every step takes at least one byte and never more than are
// there; the bytes sit in a buffer of their exact size, so a read past its
// end is caught. A typed character is a Unicode scalar and no control, and
// its PC code, where it has one, is the code the set shows it by.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "screen/charset.h"
#include "terminal/keys.h"

namespace {

// An xterm's answers for a few capabilities, the rest unknown.
std::string XtermCapability(const char* name) {
  static constexpr struct {
    const char* name;
    const char* bytes;
  } kKnown[] = {{"kcuu1", "\x1bOA"}, {"kcud1", "\x1bOB"}, {"khome", "\x1bOH"}, {"kf1", "\x1bOP"},
                {"kf5", "\x1b[15~"}, {"kdch1", "\x1b[3~"}, {"kcbt", "\x1b[Z"},  {"kent", "\x1bOM"}};
  for (const auto& k : kKnown) {
    if (std::strcmp(k.name, name) == 0) return k.bytes;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quire::KeyTable table = quire::BuildKeyTable(XtermCapability);
  const std::unique_ptr<char[]> buffer(new char[size]);
  std::memcpy(buffer.get(), data, size);
  size_t pos = 0;
  while (pos < size) {
    const size_t left = size - pos;
    const std::string_view input(buffer.get() + pos, left);
    quire::DecodedKey key = quire::DecodeKey(input, table, false);
    if (key.consumed == 0) key = quire::DecodeKey(input, table, true);
    if (key.consumed == 0 || key.consumed > left) __builtin_trap();
    const char32_t ch = key.key.ch;
    if (ch != 0) {
      const bool scalar = ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF);
      if (key.key.extended || !scalar || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) __builtin_trap();
      if (key.key.code != 0 && quire::UnicodeToCp437(ch) != key.key.code) __builtin_trap();
    }
    pos += key.consumed;
  }
  return 0;
}
