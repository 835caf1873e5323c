// The columns of a bound character, from the shared stand-in table.
#include "stand_in.h"

#include "screen/charset.h"

namespace quire {

int BoundWidth(char32_t ch) {
  if (UnicodeToCp437(ch) >= 0 && ch != 0x00A0) return 1;
  const std::optional<std::string_view> standIn = StandInFor(ch);
  if (!standIn) return 1;
  int width = 0;
  for (size_t pos = 0; pos < standIn->size(); ++width) DecodeUtf8(*standIn, pos);
  return width;
}

}  // namespace quire
