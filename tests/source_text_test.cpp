// A source's bytes to text: encodings, byte-order marks and line ends, the
// test for binary data, and reading that stops at a limit that is certain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "source_text.h"

namespace quire {
namespace {

// Pins down how a source's raw bytes become text, calling the functions of source_text.h directly
// and comparing exact results. Most tests walk a table of named cases, so a failure shows which
// input broke. Diagnostics are compared as formatted text under the made-up source name "src",
// which fixes their line, column and wording together. Decoding and binary detection get bytes in
// memory, line counting gets views of a string, and the limit test goes through a real stdio
// stream, since its function reads from one.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One line per diagnostic, in the order reported; an empty result therefore means that nothing was
// reported, which the tests rely on.
std::string Messages(const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  for (const Diagnostic& d : diagnostics) text += FormatDiagnostic("src", d) + "\n";
  return text;
}

// Each case must decode, if need be with a warning. One bad byte changes how the whole text is
// read: in the long-run case the valid pair C3 A9 comes out as two characters because of the E9
// after it. Columns there count bytes: 21 + 2 + 19 = 42 come before the fault, so it is reported
// at 43.
TEST(DecodeSource, TextsInTheEncodingsPeopleHave) {
  const struct {
    const char* what;
    std::string bytes, encoding, text, message;  // message: "" for none
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9\n", "", "caf\xC3\xA9\n", ""},
      {"Latin-1 letters", "x\ncaf\xE9 na\xEFve\n", "", "x\ncaf\xC3\xA9 na\xC3\xAFve\n",
       "src:2:4: warning: the text is not valid UTF-8 (the first fault is here); it is read as Windows-1252"},
      {"Windows-1252 quotes and dashes", "\x93quoted\x94 \x96 \x85\n", "", "\u201Cquoted\u201D \u2013 \u2026\n",
       "read as Windows-1252"},
      {"a byte Windows-1252 leaves undefined", "caf\xE9 \x81\n", "", "caf\xC3\xA9 \xC2\x81\n", "read as Latin-1"},
      {"byte-order mark", "\xEF\xBB\xBFtext\n", "", "text\n", ""},
      {"CR LF", "one\r\ntwo\r\n", "", "one\ntwo\n", ""},
      {"lone CR", "one\rtwo\r", "", "one\ntwo\n", ""},
      {"Latin-1 with CR LF", "caf\xE9\r\nx\r\n", "", "caf\xC3\xA9\nx\n", "src:1:4: warning"},
      // Long runs of ASCII are looked at eight bytes at a time.
      {"a fault after a long run of ASCII", std::string(21, 'a') + "\xC3\xA9" + std::string(19, 'b') + "\xE9\n", "",
       std::string(21, 'a') + "\xC3\x83\xC2\xA9" + std::string(19, 'b') + "\xC3\xA9\n", "src:1:43: warning"},
      {"CR LF and lone CRs among long lines", std::string(17, 'a') + "\r\n" + std::string(9, 'b') + "\r\r\nc\r", "",
       std::string(17, 'a') + "\n" + std::string(9, 'b') + "\n\nc\n", ""},
      {"UTF-16 by its mark", std::string("\xFF\xFEh\0i\0\n\0", 8), "", "hi\n", "read as UTF-16"},
      {"named", "\xF0\xD2\xC9\xD7\xC5\xD4\n", "KOI8-R", "\u041F\u0440\u0438\u0432\u0435\u0442\n", ""},
      {"named UTF-8 is strict", "caf\xE9\n", "utf-8", "caf\xE9\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedText decoded;
    ASSERT_TRUE(DecodeSource(Bytes(c.bytes), c.encoding, decoded)) << Messages(decoded.diagnostics);
    EXPECT_EQ(decoded.text, c.text);
    const std::string messages = Messages(decoded.diagnostics);
    if (c.message.empty()) {
      EXPECT_EQ(messages, "");
    } else {
      // Only a part of the message has to match, so a case may give just the words that matter to
      // it.
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
  }
}

TEST(DecodeSource, WhatCannotBeDecodedIsRefused) {
  DecodedText unknown;
  EXPECT_FALSE(DecodeSource(Bytes("x\n"), "NO-SUCH-ENCODING", unknown));
  EXPECT_EQ(Messages(unknown.diagnostics),
            "src: error: unknown encoding 'NO-SUCH-ENCODING' (iconv --list names the known ones)\n");
  DecodedText invalid;
  EXPECT_FALSE(DecodeSource(Bytes("ab\ncd\xFF\n"), "ASCII", invalid));
  EXPECT_EQ(Messages(invalid.diagnostics), "src:2:3: error: not valid ASCII at byte 6\n");
}

// Counted sixteen bytes at a time into byte counters that are summed
// before one overflows: lengths around a step and texts of LFs alone past
// 255 steps, against a count a byte at a time, from every alignment.
TEST(CountLineEnds, AsManyAsTheTextHolds) {
  std::string mixed;
  // Line lengths cycle through 0 to 36 and every fifth line ends in CR LF, so line ends fall at
  // varying places within a sixteen-byte step.
  for (int i = 0; mixed.size() < 9000; ++i) mixed += std::string(static_cast<size_t>(i % 37), 'a') + (i % 5 ? "\n" : "\r\n");
  // The two long runs are 4,113 LFs (257 steps and 1 byte) and 8,167 LFs (510 steps and 7 bytes).
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no line end", "a line without its end"},
      {"fifteen LFs", std::string(15, '\n')},
      {"sixteen LFs", std::string(16, '\n')},
      {"seventeen LFs", std::string(17, '\n')},
      {"LFs past 255 steps", std::string(255 * 16 + 33, '\n')},
      {"LFs past two rounds", std::string(2 * 255 * 16 + 7, '\n')},
      {"lines of every length, some with CR", mixed},
      {"bytes above 127 beside LF", std::string(100, '\xC3') + "\n\xA9\n" + std::string(40, '\xFF')},
  };
  for (const auto& c : cases) {
    // Starts 0 to 16 cover each offset within a step. The size + 1 bound lets a short text be cut
    // down to an empty view, yet keeps substr from starting past the end, where it would throw.
    for (size_t from = 0; from < std::min<size_t>(c.text.size() + 1, 17); ++from) {
      const std::string_view text = std::string_view(c.text).substr(from);
      EXPECT_EQ(CountLineEnds(text), static_cast<size_t>(std::count(text.begin(), text.end(), '\n')))
          << c.what << " from " << from;
    }
  }
}

TEST(FindBinaryData, NulOrMostlyControlBytes) {
  // The literal is split because a hex escape takes in every hex digit after it, and the E of ELF
  // is one.
  std::string elf = "\x7F" "ELF";
  // The length is given since the bytes include NULs, at which a plain C string would end.
  elf += std::string("\x02\x01\x01\0\0\0", 6);
  const struct {
    const char* what;
    std::string bytes;
    // Counted from 1, with 0 for a text: the executable's first NUL follows 4 + 3 bytes, so it is
    // at 8.
    size_t at;
  } cases[] = {
      {"a text", "plain\ttext\r\n\fnext page\n", 0},
      {"a NUL", std::string("text\0more", 9), 5},
      {"an executable", elf, 8},
      {"colour codes in a text", "a \x1b[31mred\x1b[0m line of text\n", 0},
      {"mostly control bytes", "\x01\x02\x03\x04xy\x05", 1},
      {"a manual page in bold", "N\bNA\bAM\bME\bE\n _\bu_\bn\n\x1b[1mX\x1b[0m\x1b[1mY\x1b[0m\n", 0},
      {"backspaces that strike nothing", "\b\b\b\bab\b\b", 1},
      {"empty", "", 0},
      {"a NUL past the first block", std::string(kFirstBlock, 'x') + std::string(1, '\0'), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindBinaryData(Bytes(c.bytes)), c.at) << c.what;
  }
}

// Reads text from a stream made of it.
SourceBytes Read(const std::string& text) {
  std::FILE* stream = ::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  // The stream stands at its end after the write, and stdio needs a repositioning between writing
  // and reading.
  std::rewind(stream);
  SourceBytes bytes;
  EXPECT_TRUE(ReadSourceBytes(stream, true, bytes));
  std::fclose(stream);
  return bytes;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A source far over a limit is refused from its count alone: the bytes are
// not kept, and the figures are the whole source's.
TEST(ReadSourceBytes, StopsKeepingOnceALimitIsCertain) {
  // The line reported is the first one over the limit, counted in the source with its directives:
  // one @title line before the text moves it from 16,801 to 16,802. The totals count text lines
  // only.
  const struct {
    const char* what;
    std::string text;
    std::string message;  // "" when the source is kept whole
  } cases[] = {
      {"at the line limit", "@title t\n@info i\n" + Repeat("line\n", kMaxLines), ""},
      {"directives are no text lines", Repeat("@info i\n", 20) + Repeat("line\n", kMaxLines), ""},
      {"one line over", Repeat("line\n", kMaxLines + 1), "src:16801:1: error: the text has 16,801 lines, 1 over the limit of 16,800"},
      {"a last line without its end is left to the binder", Repeat("line\n", kMaxLines) + "last", ""},
      {"far over", "@title t\n" + Repeat("a line of text\n", 36474),
       "src:16802:1: error: the text has 36,474 lines, 19,674 over the limit of 16,800"},
      {"lone CR line ends", Repeat("line\r", kMaxLines + 5), "src:16801:1: error: the text has 16,805 lines"},
      {"too many bytes", std::string(kMostSourceBytes + 1, 'x'),
       "src: error: the source is 4,194,305 bytes, more than any manuscript can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SourceBytes bytes = Read(c.text);
    // The size is the whole source's even when the bytes were dropped.
    EXPECT_EQ(bytes.size, c.text.size());
    if (c.message.empty()) {
      // The diagnostic is dereferenced only if the check fails, which is when there is one.
      EXPECT_FALSE(bytes.certain.has_value()) << FormatDiagnostic("src", *bytes.certain);
      EXPECT_EQ(bytes.bytes.size(), c.text.size());
    } else {
      // This must stop the test, as the next line dereferences the diagnostic.
      ASSERT_TRUE(bytes.certain.has_value());
      EXPECT_EQ(FormatDiagnostic("src", *bytes.certain).substr(0, c.message.size()), c.message);
      EXPECT_TRUE(bytes.bytes.empty());
    }
  }
}

}  // namespace
}  // namespace quire
