// Standard input viewed as it arrives, the binder's side: the first part
// bound into a Unicode manuscript whose info box counts no lines yet, the
// rest bound part by part into the records the reader takes, read as the
// first part is (styles, wide lines), and the child's loop ending when the
// input ends or the reader has gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "manuscript/growing.h"
#include "manuscript/line_items.h"
#include "manuscript/unicode.h"
#include "stream_view.h"
#include "support/fixture.h"
#include "support/pipe.h"

namespace quire {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

ViewRequest Request() {
  ViewRequest request;
  request.sources = {"-"};
  request.bind.defaultInfo = DefaultInfo{.wanted = true, .source = "standard input", .date = "2026-12-24",
                                         .version = "9"};
  return request;
}

std::vector<std::string> InfoLines(const Manuscript& m) {
  std::vector<std::string> lines;
  for (int i = 0; i < m.header.infoLineCount; ++i) lines.push_back(LabelUtf8(m, Label::Info, i));
  return lines;
}

// The first part, then the rest through the child's loop and the reader's
// side of the records: the text whole, its counts in the end's info lines.
TEST(StreamView, TheRestJoinsTheFirstPartAndTheEndCountsTheLines) {
  const ViewRequest request = Request();
  PartBinder binder{.request = &request};
  Manuscript m;
  ASSERT_TRUE(BindFirstPart(binder, Bytes(NumberedText(1, 3)), m));
  EXPECT_EQ(m.kind, ManuscriptKind::Unicode);
  EXPECT_EQ(InfoLines(m), (std::vector<std::string>{"Source: standard input", "Bound on 2026-12-24",
                                                    "Bound with quire-bind 9"}))
      << "no count while more may come";
  Pipe input, records{PipeRead::NonBlocking};
  const std::string rest = "ne 4\n" + NumberedText(5, 15000) + "\x1b[1mbold\x1b[0m plain\n" +
                           "a line wider than the page: " + std::string(60, 'w') + " " + std::string(10, 'x') +
                           "\nno line end";
  std::thread writer([&] {
    for (size_t done = 0; done < rest.size();) {
      const ssize_t n = ::write(input.write, rest.data() + done, std::min<size_t>(rest.size() - done, 4096));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    input.CloseWrite();
  });
  SendTheRest(binder, "li", m.unicode->front, input.read, records.write);
  writer.join();
  records.CloseWrite();
  GrowingText growing;
  growing.fd = records.TakeRead();
  while (TakeArrivals(growing, m) == Growth::Grew) {
  }
  EXPECT_FALSE(growing.cut);
  ASSERT_EQ(TotalLines(m), 15008u);
  EXPECT_EQ(LineText(m, 4, false), "line 4") << "the line begun in the first part";
  EXPECT_EQ(LineText(m, 15005, true), "\x06" "bold" "\x05" " plain") << "a style of a later part";
  EXPECT_EQ(LineText(m, 15006, false), "a line wider than the page:") << "a wide line broken";
  EXPECT_EQ(LineText(m, 15007, false), std::string(60, 'w') + " " + std::string(10, 'x'));
  EXPECT_EQ(LineText(m, 15008, false), "no line end");
  EXPECT_EQ(InfoLines(m)[2], "15,008 lines, no sections");
  EXPECT_GT(m.unicode->pieces.size(), 1u) << "the rest came in pieces";
}

// A reader that has gone (its end of the pipe closed) ends the child's loop
// at once, though the input never ends.
// What reading carries from line to line goes from part to part: a style
// a sequence left on, and Windows-1252 once a part was read so, so the text
// reads as it would whole. (A part that is not UTF-8 after UTF-8 parts
// already shown is read as Windows-1252 on its own.)
TEST(StreamView, APartReadsOnAsTheLastEnded) {
  const struct {
    const char* what;
    std::vector<std::string> parts;  // the first, then the rest part by part
    std::string lastLine;            // with its style codes
  } cases[] = {
      {"a bold left on at the end of a part", {"one\n\x1b[1mtwo\n", "three\x1b[0m four\n"},
       "\x06three\x05 four"},
      {"a bold switched off at the end of a part", {"\x1b[1mtwo\x1b[m\n", "three\n"}, "three"},
      {"a bold left on over an ASCII part", {"\x1b[4mone\n", "two\n", "three\n"}, "\x03three\x04"},
      {"Windows-1252 first seen in a later part", {"plain\n", "caf\xe9\n", "r\xc3\xa9sum\xc3\xa9\n"},
       "r\u00c3\u00a9sum\u00c3\u00a9"},
      {"Windows-1252 in the first part", {"caf\xe9\n", "plain\n", "\xc3\xa9t\xc3\xa9\n"},
       "\u00c3\u00a9t\u00c3\u00a9"},
      {"UTF-8 first, then a byte that is not", {"caf\xc3\xa9\n", "caf\xe9\n"}, "caf\u00e9"},
      {"nothing beyond ASCII until a later part", {"plain\n", "plain\n", "caf\xc3\xa9\n"}, "caf\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewRequest request = Request();
    PartBinder binder{.request = &request};
    Manuscript m;
    ASSERT_TRUE(BindFirstPart(binder, Bytes(c.parts[0]), m));
    std::string text;
    for (size_t i = 1; i < c.parts.size(); ++i) text.clear(), BindPart(binder, c.parts[i], text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, text.size() - 1), c.lastLine);
  }
}

TEST(StreamView, TheChildEndsWhenTheReaderHasGone) {
  ::signal(SIGPIPE, SIG_IGN);
  const ViewRequest request = Request();
  PartBinder binder{.request = &request};
  Manuscript m;
  ASSERT_TRUE(BindFirstPart(binder, Bytes(NumberedText(1, 3)), m));
  Pipe input, records;
  records.CloseRead();
  ASSERT_EQ(::write(input.write, "more\n", 5), 5);
  SendTheRest(binder, "", m.unicode->front, input.read, records.write);  // returns: the test does not hang
  SUCCEED();
}

TEST(StreamView, BinaryDataIsRefused) {
  const ViewRequest request = Request();
  PartBinder binder{.request = &request};
  Manuscript m;
  std::vector<uint8_t> bytes = Bytes("text\n");
  bytes.push_back(0);
  EXPECT_FALSE(BindFirstPart(binder, bytes, m));
}

// A large file is viewed as a growing text only when its lines stand
// alone; markup tells how they are read: a file without directive lines
// as it stands, never as markup, as its whole view reads it.
TEST(StreamView, OnlyALargeFileWhoseLinesStandAloneGrows) {
  const std::string big = NumberedText(1, 120000);  // over 1 MiB
  // The first `bytes` bytes of big, the last an LF; the file is looked at in
  // blocks of 128 KiB, so a line start or a sequence may lie across two.
  const auto upTo = [&big](size_t bytes) { return big.substr(0, bytes - 1) + "\n"; };
  constexpr size_t kBlock = 128 << 10;
  const struct {
    const char* what;
    std::string name, text;
    bool grows, markup;
  } cases[] = {
      {"a plain text", "a.txt", big, true, false},
      {"style sequences", "a.txt", big + "\x1b[1mbold\x1b[0m\n", true, false},
      {"a directive on the first line", "a.txt", "@title T\n" + big, false, true},
      {"a directive further down", "a.txt", big + "@section S\n", false, true},
      {"a directive after a CR line end", "a.txt", big + "end\r@section S\n", false, true},
      {"a directive at the start of a block", "a.txt", upTo(kBlock) + "@section S\n" + big, false, true},
      {"an '@' within a line", "a.txt", big + "mail me@example.org\n @ not first\n", true, false},
      // Only the lines the binder takes as directives bind otherwise in parts.
      {"a line of a diff", "a.txt", big + "@@ -1,3 +1,4 @@\n", true, false},
      {"an '@' before a word", "a.txt", "@someone said\n" + big, true, false},
      {"a mistyped directive", "a.txt", big + "@sectoin S\n", true, false},
      {"a doubled '@' before a directive's name", "a.txt", big + "@@section S\n", true, false},
      {"a name longer than any directive's", "a.txt", big + "@section-and-more-of-it S\n", true, false},
      {"a directive without a value, CR LF", "a.txt", big + "@section\r\n", false, true},
      {"a directive at the end, no line end", "a.txt", big + "@title T", false, true},
      {"a directive after a UTF-8 mark", "a.txt", "\xEF\xBB\xBF@title T\n" + big, false, true},
      {"a UTF-8 mark before text", "a.txt", "\xEF\xBB\xBF" + big, true, false},
      {"a directive's name across two blocks", "a.txt", upTo(kBlock - 4) + "@section S\n" + big, false, true},
      {"a directive's line end in the next block", "a.txt", upTo(kBlock - 6) + "@title\n" + big, false, true},
      {"a word across two blocks", "a.txt", upTo(kBlock - 4) + "@someone said\n" + big, true, false},
      {"a sequence across two blocks", "a.txt", upTo(kBlock - 1) + "\x1b[1mbold\x1b[0m\n" + big, true, false},
      {"an escape without '['", "a.txt", upTo(kBlock - 1) + "\x1b" + "(B\n" + big, true, false},
      {"binary data", "a.txt", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9) + big, false, true},
      {"a small text", "a.txt", "a\nb\n", false, true},
      {"a text under 64 KiB", "a.txt", upTo((64 << 10) - 1), false, true},
      {"a text of 64 KiB", "a.txt", upTo(64 << 10), true, false},
      {"a manual page", "a.txt", "N\bNA\bAM\bME\bE\n" + big, false, true},
      {"Markdown", "a.md", big, false, true},
  };
  const std::string dir = ::testing::TempDir() + "quire-stream-" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::fclose(f);
    ViewRequest request = Request();
    request.sources = {path};
    bool markup = false;
    EXPECT_EQ(StreamsFile(request, markup), c.grows) << c.what;
    if (c.grows) {
      EXPECT_EQ(markup, c.markup) << c.what;
    }
    ::unlink(path.c_str());
  }
  ::rmdir(dir.c_str());
}

// The first part ends at the first screenful, or at the input's end.
TEST(StreamView, TheFirstPartEndsAtAScreenfulOrTheEnd) {
  Pipe more, ended;
  const std::string text = NumberedText(1, 40);
  ASSERT_EQ(::write(more.write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  FirstPart first = ReadFirstPart(more.read, 25);
  EXPECT_FALSE(first.ended);
  EXPECT_GE(first.bytes.size(), NumberedText(1, 25).size());
  ASSERT_EQ(::write(ended.write, "a\nb\n", 4), 4);
  ended.CloseWrite();
  first = ReadFirstPart(ended.read, 25);
  EXPECT_TRUE(first.ended);
  EXPECT_EQ(first.bytes.size(), 4u);
}

}  // namespace
}  // namespace quire
