// Cat: joins texts and numbers into one message, for the few places that
// build error texts; Grouped: a figure with its thousands marked.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace quire {

namespace detail {
inline void AppendPart(std::string& s, std::string_view part) { s += part; }
inline void AppendPart(std::string& s, char part) { s += part; }
template <typename T>
  requires std::is_integral_v<T>
void AppendPart(std::string& s, T part) {
  if constexpr (std::is_unsigned_v<T>) {
    s += std::to_string(static_cast<unsigned long long>(part));
  } else {
    s += std::to_string(static_cast<long long>(part));
  }
}
}  // namespace detail

template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (detail::AppendPart(s, parts), ...);
  return s;
}

// The number with a comma between each group of three digits: 1,234,567.
inline std::string Grouped(unsigned long long number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace quire
