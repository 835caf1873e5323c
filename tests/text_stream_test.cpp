// The text a reader writes when its output is no terminal: each line's
// characters as UTF-8, whatever the kind of manuscript, with the styles,
// the style marks and the classic kind's hidden '~' left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "manuscript/unicode.h"
#include "output/text_stream.h"
#include "support/fixture.h"

namespace quire {
namespace {

// What WriteWholeText writes, read back through a pipe.
std::string Written(const Manuscript& manuscript) {
  int ends[2];
  if (::pipe(ends) != 0) return "pipe failed";
  const bool ok = WriteWholeText(manuscript, ends[1]);
  ::close(ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  return ok ? out : "write failed";
}

TEST(WholeText, EveryKindWritesItsCharactersAlone) {
  // Classic: PC codes as their glyphs, a stored TAB as eight blanks, word
  // codes as their words, the style codes and the hidden '~' left out.
  FixtureOptions options;
  options.compressed = true;
  options.words = {"the"};
  const Manuscript classic =
      MakeManuscript({"\x06" "bold\x05 ~x", std::string(1, 1) + "\x82\xC4\t|", "\x7F end", std::string(1, 1) + "\x7F"},
                     options);
  EXPECT_EQ(Written(classic), "bold x\n\u00E9\u2500        |\nthe end\n\u2302\n");

  Manuscript unicode;
  std::string error;
  const std::string text = "a \x06" "bold\x05 ~home\n\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9\n";
  ASSERT_TRUE(LoadManuscriptImage(WriteUnicodeImage(UnicodeFront{}, text), unicode, error)) << error;
  EXPECT_EQ(Written(unicode), "a bold ~home\n\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9\n");
}

}  // namespace
}  // namespace quire
