// Greedy wrapping: each line takes as many whole words as fit.
#include "wrap.h"

#include <algorithm>

namespace quire {

std::vector<StyledText> WrapStyled(const StyledText& text, int width) {
  const size_t room = static_cast<size_t>(std::max(width, 1));
  std::vector<StyledText> lines;
  StyledText line;
  bool open = false;  // a line has begun (a hard break may leave it empty)
  size_t i = 0;
  while (i < text.size()) {
    if (text[i].ch == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      ++i;
      continue;
    }
    size_t wordStart = i;
    while (wordStart < text.size() && text[wordStart].ch == ' ') ++wordStart;
    size_t wordEnd = wordStart;
    while (wordEnd < text.size() && text[wordEnd].ch != ' ' && text[wordEnd].ch != '\n') ++wordEnd;
    const size_t gap = line.empty() ? 0 : wordStart - i;
    if (!line.empty() && line.size() + gap + (wordEnd - wordStart) > room) {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.insert(line.end(), text.begin() + static_cast<long>(wordStart - gap), text.begin() + static_cast<long>(wordStart));
    }
    // A word wider than the line is cut where the line ends.
    for (size_t at = wordStart; at < wordEnd;) {
      if (line.size() == room) {
        lines.push_back(std::move(line));
        line.clear();
      }
      const size_t take = std::min(wordEnd - at, room - line.size());
      line.insert(line.end(), text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + take));
      at += take;
    }
    open = open || wordEnd > wordStart;
    i = wordEnd;
  }
  if (!line.empty() || open) lines.push_back(std::move(line));
  return lines;
}

}  // namespace quire
