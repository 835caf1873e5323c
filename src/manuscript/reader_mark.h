// The mark that every reader program carries, so that quire-bind copies a
// reader and never another program. The viewer compiles the mark's bytes in;
// this header holds them only inverted, so that a program that merely looks
// for the mark (quire-bind) builds them at run time and does not carry them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quire {

namespace detail {
template <size_t N>
consteval std::array<uint8_t, N - 1> InvertMark(const char (&text)[N]) {
  std::array<uint8_t, N - 1> bytes{};
  for (size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<uint8_t>(~static_cast<uint8_t>(text[i]));
  return bytes;
}
}  // namespace detail

inline constexpr auto kInvertedReaderMark = detail::InvertMark("\x01QUIRE-READER-PROGRAM\x01");

// The section the reader carries the mark in, found from its section
// headers before the whole program is looked through.
inline constexpr char kReaderMarkSection[] = ".quire_mark";

// The mark's bytes as the reader carries them.
template <size_t N>
consteval std::array<uint8_t, N> RestoreMark(const std::array<uint8_t, N>& inverted) {
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(~inverted[i]);
  return bytes;
}

// The mark's bytes, built at run time.
std::string ReaderMark();

// Whether program (a file's bytes) carries the reader's mark.
bool CarriesReaderMark(std::span<const uint8_t> program);

}  // namespace quire
