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
#include "message/message.h"
#include "source_text.h"
#include "stream_view.h"
#include "support/files.h"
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

// The parts of text that end at ends (the last at its end) bound by
// binder, the last said to end the text, and the records taken as the
// reader takes them. The first image has no sections.
Manuscript TakenInParts(PartBinder& binder, const std::string& text, const std::vector<size_t>& ends) {
  Manuscript m;
  EXPECT_TRUE(BindFirstPart(binder, Bytes(text.substr(0, ends[0])), m));
  EXPECT_EQ(SectionCount(m), 0) << "the first image's sections";
  GrowingText growing;
  for (size_t i = 1; i < ends.size(); ++i) {
    std::string lines;
    const std::string_view part = std::string_view(text).substr(ends[i - 1], ends[i] - ends[i - 1]);
    const uint32_t count = BindPart(binder, part, lines, i + 1 == ends.size());
    if (count > 0) {
      EXPECT_EQ(TakeRecordBytes(growing, m, PieceRecord(lines, count, 1)), Growth::Grew);
    }
  }
  EXPECT_EQ(TakeRecordBytes(growing, m, EndRecord(EndFront(binder, m.unicode->front))), Growth::Ended);
  EXPECT_FALSE(growing.cut);
  return m;
}

// A markup text bound in parts cut after the source lines given, each cut
// moved before a section's line as the sender moves it; the records taken
// as the reader takes them. The first image has no sections.
Manuscript BoundInParts(const ViewRequest& request, const std::string& text, const std::vector<size_t>& cuts) {
  PartBinder binder{.request = &request, .markup = true, .title = "t"};
  std::vector<size_t> ends;
  for (const size_t line : cuts) {
    size_t at = 0;
    for (size_t n = 0; n < line; ++n) at = text.find('\n', at) + 1;
    ends.push_back(SectionSafeEnd(text, at));
  }
  ends.push_back(text.size());
  return TakenInParts(binder, text, ends);
}

// Bound in parts, a markup text with directives is the text bound whole:
// its lines, its sections and its front, wherever the parts are cut.
TEST(StreamView, AMarkupTextInPartsIsTheTextBoundWhole) {
  const auto section = [](const std::string& name, int first, int count) {
    return "@section " + name + "\n" + NumberedText(first, count);
  };
  const std::string sections = section("One", 1, 5) + section("Two", 6, 5) + section("Three", 11, 5);
  const std::string wide = "a line wider than a page narrowed by the margin, so that it is wrapped in every part";
  const struct {
    const char* what;
    std::string text;
    std::vector<size_t> cuts;  // the source lines before each cut
  } cases[] = {
      {"cuts inside sections", "@title T\n" + sections, {3, 9, 14}},
      {"a cut just after a section's line", "@title T\n" + sections, {8, 14}},
      {"a section's line first in a part", "@title T\n" + sections, {6, 12}},
      {"the margin narrows every part's page", "@margin 20\n" + wide + "\n" + sections + wide + "\n", {2, 10}},
      {"the text's own info lines", "@info Mine\n@info Second\n" + sections, {4, 12}},
      {"no sections", NumberedText(1, 30), {10, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewRequest request = Request();
    const Manuscript parts = BoundInParts(request, c.text, c.cuts);
    Manuscript whole;
    std::vector<Diagnostic> diagnostics;
    BindOptions options = request.bind;
    options.viewing = true;
    options.kind = KindChoice::kUnicode;
    options.wrapWidth = kWrapToPage;
    ASSERT_TRUE(BindSource(c.text, "t", whole, diagnostics, options));
    ASSERT_EQ(TotalLines(parts), TotalLines(whole));
    for (LineNumber n = 1; n <= TotalLines(whole); ++n) {
      EXPECT_EQ(LineText(parts, n, true), LineText(whole, n, true)) << "line " << n;
    }
    const UnicodeFront& got = parts.unicode->front;
    const UnicodeFront& want = whole.unicode->front;
    EXPECT_EQ(got.sectionNames, want.sectionNames);
    EXPECT_EQ(got.sectionStarts, want.sectionStarts);
    EXPECT_EQ(got.infoLines, want.infoLines);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.leftMargin, want.leftMargin);
    EXPECT_EQ(parts.header.sectionCount, whole.header.sectionCount);
  }
}

// The records the child writes as it binds the rest of a markup text
// with sections (fed in blocks by a writer), and what the reader keeps of
// a text cut after each of them: each piece is followed by the front so
// far, whose sections are the whole text's that begin in the lines sent
// and whose info lines count them, so a cut there keeps them.
TEST(StreamView, EachPieceIsFollowedByTheSectionsSoFar) {
  std::string text = "@title T\n";
  for (int part = 1; part <= 12; ++part) {
    text += "@section Part " + std::to_string(part) + "\n";
    for (int i = 1; i <= 3000; ++i) text += "part " + std::to_string(part) + " line " + std::to_string(i) + "\n";
  }
  const ViewRequest request = Request();
  PartBinder binder{.request = &request, .markup = true, .title = "t"};
  const size_t firstEnd = text.find("part 1 line 101\n");
  Manuscript first;
  ASSERT_TRUE(BindFirstPart(binder, Bytes(text.substr(0, firstEnd)), first));
  Pipe input, records;
  std::vector<uint8_t> written;
  std::thread reader([&] {
    uint8_t buffer[65536];
    for (ssize_t n; (n = ::read(records.read, buffer, sizeof buffer)) > 0;) written.insert(written.end(), buffer, buffer + n);
  });
  std::thread writer([&] {
    const std::string rest = text.substr(firstEnd);
    for (size_t done = 0; done < rest.size();) {
      const ssize_t n = ::write(input.write, rest.data() + done, std::min<size_t>(rest.size() - done, 4096));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    input.CloseWrite();
  });
  SendTheRest(binder, "", first.unicode->front, input.read, records.write);
  writer.join();
  records.CloseWrite();
  reader.join();
  const UnicodeFront end = EndFront(binder, first.unicode->front);
  ASSERT_EQ(end.sectionNames.size(), 12u);
  // Records by kind, and the lines the reader has after each.
  int soFars = 0, partial = 0;
  LineNumber lines = TotalLines(first);
  bool pieceBefore = false;
  for (size_t at = 0; at + kRecordHeadSize <= written.size();) {
    const uint8_t kind = written[at];
    const uint32_t length = static_cast<uint32_t>(written[at + 1]) | static_cast<uint32_t>(written[at + 2]) << 8 |
                            static_cast<uint32_t>(written[at + 3]) << 16 | static_cast<uint32_t>(written[at + 4]) << 24;
    const size_t next = at + kRecordHeadSize + length;
    ASSERT_LE(next, written.size());
    if (kind == kPieceRecord) {
      lines += static_cast<LineNumber>(written[at + 5]) | static_cast<LineNumber>(written[at + 6]) << 8 |
               static_cast<LineNumber>(written[at + 7]) << 16;
      pieceBefore = true;
    } else if (kind == kSoFarRecord) {
      SCOPED_TRACE("after line " + std::to_string(lines));
      EXPECT_TRUE(pieceBefore) << "a front so far follows a piece";
      pieceBefore = false;
      ++soFars;
      size_t want = 0;
      while (want < end.sectionStarts.size() && end.sectionStarts[want] <= lines) ++want;
      partial += want > 0 && want < end.sectionNames.size();
      // The text cut here (a record that fails its checks cuts it).
      Manuscript cut;
      PartBinder again{.request = &request, .markup = true, .title = "t"};
      ASSERT_TRUE(BindFirstPart(again, Bytes(text.substr(0, firstEnd)), cut));
      GrowingText growing;
      std::vector<uint8_t> upTo(written.begin(), written.begin() + static_cast<long>(next));
      upTo.insert(upTo.end(), {'X', 0, 0, 0, 0});
      EXPECT_EQ(TakeRecordBytes(growing, cut, upTo), Growth::Ended);
      ASSERT_TRUE(growing.cut);
      ASSERT_EQ(TotalLines(cut), lines);
      ASSERT_EQ(static_cast<size_t>(SectionCount(cut)), want);
      for (size_t k = 0; k < want; ++k) {
        EXPECT_EQ(LabelUtf8(cut, Label::Section, static_cast<int>(k)), end.sectionNames[k]);
        EXPECT_EQ(cut.header.sectionStarts[k], end.sectionStarts[k]);
      }
      EXPECT_EQ(InfoLines(cut)[0], CutNote(lines));
      EXPECT_EQ(InfoLines(cut)[3], Grouped(lines) + " lines, " + std::to_string(want) + " section" +
                                       (want == 1 ? "" : "s"));
    } else {
      EXPECT_EQ(kind, kEndRecord);
      EXPECT_EQ(next, written.size()) << "the end is the last record";
    }
    at = next;
  }
  EXPECT_GT(soFars, 2);
  EXPECT_GT(partial, 0) << "no cut fell among the sections";
}

// A text as the child binds it while it arrives in blocks of `block`
// bytes after a first read of 100 (which holds some lines, as the first
// read does): its first part up to FirstPartEnd of the first read, then
// PartToBind's part of what came after each block; the records taken as
// the reader takes them.
Manuscript SentInBlocks(PartBinder& binder, const std::string& text, size_t block, int rows) {
  Manuscript m;
  std::string came = text.substr(0, 100);
  size_t read = came.size();
  const size_t first = FirstPartEnd(came, rows);
  EXPECT_TRUE(BindFirstPart(binder, Bytes(came.substr(0, first)), m));
  came.erase(0, first);
  GrowingText growing;
  for (bool ended = false; !ended;) {
    ended = read == text.size();
    const size_t take = PartToBind(binder, came, ended);
    if (take > 0 || ended) {
      std::string lines;
      const uint32_t count = BindPart(binder, std::string_view(came).substr(0, take), lines, ended);
      if (count > 0) {
        EXPECT_EQ(TakeRecordBytes(growing, m, PieceRecord(lines, count, 1)), Growth::Grew);
      }
      came.erase(0, take);
    }
    came += text.substr(read, block);
    read = std::min(read + block, text.size());
  }
  EXPECT_EQ(TakeRecordBytes(growing, m, EndRecord(EndFront(binder, m.unicode->front))), Growth::Ended);
  return m;
}

// Parts are cut at the line ends the binder reads, LF, CR LF and a CR
// alone, so a text in parts is the text read whole, however it arrives: a
// CR LF cut between two blocks is one line end, a lone CR ends a line, and
// a @section line stays with its section's first line.
TEST(StreamView, PartsEndWhereTheBinderEndsLines) {
  const auto ended = [](std::string text, const std::string& end) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size()) text.replace(at, 1, end);
    return text;
  };
  std::string mixed;
  for (int i = 1; i <= 120; ++i) mixed += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n");
  std::string sections = "@title T\r";
  for (int k = 1; k <= 6; ++k) sections += "@section S" + std::to_string(k) + "\r" + ended(NumberedText(1, 15), "\r");
  std::string lfSections = "@title T\n";  // a section's line ended by LF among lines ended by CR
  for (int k = 1; k <= 6; ++k) lfSections += "@section S" + std::to_string(k) + "\n" + ended(NumberedText(1, 15), "\r");
  const struct {
    const char* what;
    std::string text;
    bool markup;
    std::vector<size_t> blocks = {2, 3, 5, 7, 11, 13, 64, 1000};
  } cases[] = {
      {"CR line ends", ended(NumberedText(1, 150), "\r"), false},
      {"CR line ends past a part's most bytes", ended(NumberedText(1, 130000), "\r"), false, {64 << 10}},
      {"a section's line ended by LF, the others by CR", lfSections, true},
      {"CR LF line ends", ended(NumberedText(1, 150), "\r\n"), false},
      {"line ends of every kind", mixed, false},
      {"markup with sections, CR line ends", sections, true},
      {"markup with sections, CR LF line ends", ended(ended(sections, ""), "\r\n"), true},
  };
  for (const auto& c : cases) {
    const ViewRequest request = Request();
    PartBinder whole{.request = &request, .markup = c.markup, .title = "t"};
    Manuscript all;
    ASSERT_TRUE(BindFirstPart(whole, Bytes(c.text), all)) << c.what;
    for (const size_t block : c.blocks) {
      SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
      PartBinder binder{.request = &request, .markup = c.markup, .title = "t"};
      const Manuscript parts = SentInBlocks(binder, c.text, block, 4);
      ASSERT_EQ(TotalLines(parts), TotalLines(all));
      for (LineNumber n = 1; n <= TotalLines(all); ++n) {
        EXPECT_EQ(LineText(parts, n, true), LineText(all, n, true)) << n;
      }
      EXPECT_EQ(binder.sectionNames, whole.sectionNames);
      EXPECT_EQ(binder.sectionStarts, whole.sectionStarts);
      EXPECT_EQ(binder.linesLeftOut, 0u);
    }
  }
}

// The edges of those line ends: a CR that ends what came is no line end
// yet (an LF may follow), and a section's line is found after any of them.
TEST(StreamView, ALineEndIsKnownOnceTheByteAfterItIs) {
  constexpr size_t kOpen = std::string_view::npos;
  const struct {
    std::string_view bytes;
    size_t last, afterFirst, sectionSafe;  // LastLineEnd, LineEndAfter(bytes, 0), SectionSafeEnd(bytes, last)
  } cases[] = {
      {"a\rb", 2, 2, 2},
      {"a\r", 0, kOpen, 0},
      {"a\r\nb", 3, 3, 3},
      {"a\nb\r", 2, 2, 2},
      {"abc", 0, kOpen, 0},
      {"a\r@section S\nb", 13, 2, 2},
      {"a\r@section S\rb", 13, 2, 2},
      {"a\r\n@section S\r\nb", 15, 3, 3},
      {"a\n@section S\r@section T\nb", 24, 2, 2},
      {"@section S\r@section T\nb", 22, 11, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastLineEnd(c.bytes), c.last) << c.bytes;
    EXPECT_EQ(LineEndAfter(c.bytes, 0), c.afterFirst) << c.bytes;
    EXPECT_EQ(SectionSafeEnd(c.bytes, c.last), c.sectionSafe) << c.bytes;
  }
}

// A directive that the binder refuses in a later part (here a section name
// too wide for the menu: the whole bind refuses the file, but its first
// screen has shown) is shown as a text line, as written, and the info box
// says which line and what was wrong; a part that cannot be bound even so
// is left out, with every part after it, and the info box says from which
// line and why. The lines around them are the text's as bound whole.
TEST(StreamView, ADirectiveRefusedInALaterPartShowsAsText) {
  const std::string wide = "@section " + std::string(45, 'W');
  const auto section = [](const std::string& name, int first, int count) {
    return "@section " + name + "\n" + NumberedText(first, count);
  };
  const std::string head = "@title T\n" + section("One", 1, 5);  // lines 1 to 7
  const struct {
    const char* what;
    std::string text;
    std::vector<size_t> cuts;
    std::vector<std::string> notes;  // the info box's first lines
    std::vector<std::string> names;  // the sections
    LineNumber lines;
    LineNumber asText;               // the line shown as text, 0 none
    std::string encoding = "";       // named on the command line
  } cases[] = {
      {"a section name too wide", head + wide + "\n" + NumberedText(6, 5) + section("Three", 11, 5), {4},
       {"Line 8 is shown as text, not as a directive:", "a section name is 45 columns wide; at most 40 fit"},
       {"One", "Three"}, 16, 6},
      {"two of them, in two parts", head + wide + "\n" + NumberedText(6, 5) + wide + "\n" + NumberedText(11, 5),
       {4, 11}, {"Line 8 and 1 more shown as text, not directives:",
                 "a section name is 45 columns wide; at most 40 fit"}, {"One"}, 17, 6},
      {"a part that is not in the encoding named", head + "line 6\xff\n" + NumberedText(7, 5) + section("Two", 12, 5),
       {4, 11}, {"Left out from line 5: line 8 cannot be shown:", "not valid ASCII"}, {"One"}, 2, 0, "ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRequest request = Request();
    request.encoding = c.encoding;
    Manuscript whole;
    std::vector<Diagnostic> diagnostics;
    BindOptions options = request.bind;
    options.viewing = true;
    options.kind = KindChoice::kUnicode;
    DecodedText decoded;
    EXPECT_FALSE(DecodeSource(Bytes(c.text), c.encoding, decoded) &&
                 BindSource(decoded.text, "t", whole, diagnostics, options))
        << "the whole view refuses it";
    const Manuscript parts = BoundInParts(request, c.text, c.cuts);
    EXPECT_EQ(TotalLines(parts), c.lines);
    const std::vector<std::string> info = InfoLines(parts);
    ASSERT_GE(info.size(), c.notes.size());
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + static_cast<long>(c.notes.size())), c.notes);
    EXPECT_EQ(parts.unicode->front.sectionNames, c.names);
    if (c.asText > 0) {
      EXPECT_EQ(LineText(parts, c.asText, false), wide) << "shown as written";
      EXPECT_EQ(LineText(parts, c.asText + 1, false), "line 6");
    }
  }
}

// A page as man gives it to its pager (overstrikes), "" where man cannot
// format it.
std::string ManOutput(const std::string& arguments) {
  FILE* out = ::popen(("MANWIDTH=80 MAN_KEEP_FORMATTING=1 man " + arguments + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return "";
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  ::pclose(out);
  return text;
}

// Where each of the lines given ends in text (the cut after it), at most
// its end; each cut once.
std::vector<size_t> CutsAfterLines(const std::string& text, const std::vector<size_t>& lines) {
  std::vector<size_t> cuts;
  for (const size_t line : lines) {
    size_t at = 0;
    for (size_t n = 0; n < line && at < text.size(); ++n) at = std::min(text.find('\n', at), text.size() - 1) + 1;
    if (at > 0 && at < text.size() && (cuts.empty() || at > cuts.back())) cuts.push_back(at);
  }
  return cuts;
}

// A manual page bound in parts cut at the bytes given, its footer read
// from its tail (as a file's is) or learnt (as a pipe's is); the records
// taken as the reader takes them.
Manuscript ManualInParts(const ViewRequest& request, const std::string& text, const std::vector<size_t>& cuts,
                         bool footerFromTail) {
  PartBinder binder{.request = &request, .title = "t"};
  binder.manual.emplace();
  if (footerFromTail) {
    const size_t lf = text.rfind('\n', text.size() / 2);  // the tail from a line's start
    EXPECT_TRUE(ManualFooterOf(text.substr(lf == std::string::npos ? 0 : lf + 1), *binder.manual));
  }
  std::vector<size_t> ends = cuts;
  ends.push_back(text.size());
  return TakenInParts(binder, text, ends);
}

// A manual page bound in parts, from a file or a pipe, is the page bound
// whole, byte for byte: its lines and their styles, its sections, title
// and info lines, wherever the parts are cut.
TEST(StreamView, AManualPageInPartsIsThePageBoundWhole) {
  const auto bold = [](const std::string& word) {
    std::string struck;
    for (const char c : word) struck += std::string{c, '\b', c};
    return struck;
  };
  const std::string header = "TOOL(1)                       User Commands                      TOOL(1)\n";
  const std::string footer = "tool 1.0                        2026-12-24                       TOOL(1)\n";
  const std::string body = bold("NAME") + "\n       tool - a tool\n\n" + bold("SYNOPSIS") + "\n       " + bold("tool") +
                           " [_\bF_\bI_\bL_\bE]\n\n";
  std::string paginated = header + "\n";
  for (int page = 1; page <= 4; ++page) {
    paginated += bold("PART" + std::to_string(page)) + "\n" + NumberedText(page * 10, 6) + "\n\n" + footer;
    if (page < 4) paginated += "\n\n\n" + header + "\n";
  }
  std::string headings = header;
  for (int k = 1; k <= 60; ++k) headings += bold("H" + std::to_string(k)) + "\n       text " + std::to_string(k) + "\n";
  headings += footer;
  const struct {
    const char* what;
    std::string text;
    std::vector<size_t> cutLines;  // the source lines before each cut (the first part's has text)
  } cases[] = {
      {"a small page of man's", ManOutput("-l " QUIRE_SOURCE_DIR "/tests/pages/sample.1"), {5, 6, 9, 13, 14}},
      {"a long page of man's", ManOutput("bash"), {60, 61, 62, 2000, 5000, 6600, 6670}},
      {"the classic tests' page", ReadText(QUIRE_SOURCE_DIR "/tests/classic/manual.man"), {6, 7, 30, 60, 110}},
      {"a page with page breaks", paginated, {9, 10, 11, 12, 13, 14, 22, 30, 40}},
      {"a style left on across a cut", header + "       \x1b[1mbold on\n       still bold\x1b[0m plain\n" + body + footer,
       {3, 4}},
      {"no footer: the last line is text", header + body + "       the end\n", {3, 4, 6}},
      {"blank lines at the end, cut among them", header + body + footer + "\n\n\n\n", {4, 9, 10, 11}},
      {"more headings than sections", headings, {30, 60, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.text.empty()) {
      ADD_FAILURE() << "man gave no page";
      continue;
    }
    ViewRequest request = Request();
    request.front.widths = WidthRule::kDisplay;
    Translation translation;
    TranslateManual(c.text, request.front, translation);
    BindOptions options = request.bind;
    options.viewing = true;
    options.kind = KindChoice::kUnicode;
    Manuscript whole;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(BindSource(translation.markup, "t", whole, diagnostics, options));
    for (const bool fromTail : {true, false}) {
      SCOPED_TRACE(fromTail ? "a file: the footer from its tail" : "a pipe: the footer learnt");
      const Manuscript parts = ManualInParts(request, c.text, CutsAfterLines(c.text, c.cutLines), fromTail);
      ASSERT_EQ(TotalLines(parts), TotalLines(whole));
      std::string differ;
      for (LineNumber n = 1; n <= TotalLines(whole) && differ.empty(); ++n) {
        if (LineText(parts, n, true) != LineText(whole, n, true)) {
          differ = "line " + std::to_string(n) + ": " + LineText(parts, n, true) + " | " + LineText(whole, n, true);
        }
      }
      EXPECT_EQ(differ, "");
      const UnicodeFront& got = parts.unicode->front;
      const UnicodeFront& want = whole.unicode->front;
      EXPECT_EQ(got.title, want.title);
      EXPECT_EQ(got.sectionNames, want.sectionNames);
      EXPECT_EQ(got.sectionStarts, want.sectionStarts);
      EXPECT_EQ(got.infoLines, want.infoLines);
    }
  }
}

// A first part that holds the page's header alone has no line to show:
// the text is then read whole.
TEST(StreamView, AManualPageWhoseFirstPartIsItsHeaderIsReadWhole) {
  const ViewRequest request = Request();
  PartBinder binder{.request = &request};
  binder.manual.emplace();
  Manuscript m;
  EXPECT_FALSE(BindFirstPart(binder, Bytes("\nTOOL(1)    User Commands    TOOL(1)\n\n"), m));
  EXPECT_TRUE(binder.shortFirst);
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
  const auto sectioned = [](int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += "@section S" + std::to_string(k) + "\nline\n";
    return text;
  };
  const struct {
    const char* what;
    std::string name, text;
    bool grows, markup;
    bool sections = false;    // the end brings sections
    uint64_t holds = 0;       // the first part must hold this many bytes
    bool manual = false;      // it is read as a manual page
  } cases[] = {
      {"a plain text", "a.txt", big, true, false},
      {"style sequences", "a.txt", big + "\x1b[1mbold\x1b[0m\n", true, false},
      {"a directive on the first line", "a.txt", "@title T\n" + big, true, true, false, 1},
      {"a section with no line after it", "a.txt", big + "@section S\n", false, true},
      {"a section after a CR line end, no line after it", "a.txt", big + "end\r@section S\n", false, true},
      {"a section at the start of a block", "a.txt", upTo(kBlock) + "@section S\n" + big, true, true, true},
      {"an '@' within a line", "a.txt", big + "mail me@example.org\n @ not first\n", true, false},
      // Only the lines the binder takes as directives bind otherwise in parts.
      {"a line of a diff", "a.txt", big + "@@ -1,3 +1,4 @@\n", true, false},
      {"an '@' before a word", "a.txt", "@someone said\n" + big, true, false},
      {"a mistyped directive", "a.txt", big + "@sectoin S\n", true, false},
      {"a doubled '@' before a directive's name", "a.txt", big + "@@section S\n", true, false},
      {"a name longer than any directive's", "a.txt", big + "@section-and-more-of-it S\n", true, false},
      {"a section without a name at the end, CR LF", "a.txt", big + "@section\r\n", false, true},
      {"a directive at the end, no line end", "a.txt", big + "@title T", false, true},
      {"a directive after a UTF-8 mark", "a.txt", "\xEF\xBB\xBF@title T\n" + big, true, true, false, 4},
      {"a UTF-8 mark before text", "a.txt", "\xEF\xBB\xBF" + big, true, false},
      {"a section's name across two blocks", "a.txt", upTo(kBlock - 4) + "@section S\n" + big, true, true, true},
      {"a directive's line end in the next block", "a.txt", upTo(kBlock - 6) + "@title\n" + big, false, true},
      {"a directive in a text with style sequences: text", "a.txt", big + "\x1b[1mb\x1b[0m\n@title T\n", true, false},
      // Directives other than @section set the front: the first part holds them.
      {"the front set in the first part, sections further down", "a.txt",
       "@title T\n@margin 4\n" + big + "@section S\nx\n", true, true, true, 10},
      {"a title beyond what the first part holds", "a.txt", upTo(70000) + "@title T\n" + big, false, true},
      // Each section holds a line, and a manuscript holds 56 of them.
      {"sections of a line each", "a.txt", "@section A\nline\n" + big + "@section B\nx\n", true, true, true},
      {"a section right after a section", "a.txt", big + "@section A\n@section B\nx\n", false, true},
      {"a section right after one whose name is cut by the block", "a.txt",
       upTo(kBlock - 4) + "@section S\n@section T\n" + big, false, true},
      {"a section right after one whose line ends in the next block", "a.txt",
       upTo(kBlock - 20) + "@section Section-long-name\n@section T\n" + big, false, true},
      {"a section whose line ends in the next block", "a.txt",
       upTo(kBlock - 20) + "@section Section-long-name\nline\n@section T\n" + big, true, true, true},
      {"sections with CR line ends", "a.txt", "@section A\rline\r" + big + "@section B\rx\r", true, true, true},
      {"a section right after a section, CR line ends", "a.txt", big + "@section A\r@section B\rx\r", false, true},
      {"a section right after one whose CR LF the block cuts", "a.txt",
       upTo(kBlock - 11) + "@section A\r\n@section B\nx\n" + big, false, true},
      {"a section right after one whose CR ends the block", "a.txt",
       upTo(kBlock - 11) + "@section A\r@section B\nx\n" + big, false, true},
      {"a section whose CR LF the block cuts", "a.txt", upTo(kBlock - 11) + "@section A\r\nline\n" + big, true,
       true, true},
      {"56 sections", "a.txt", sectioned(56) + big, true, true, true},
      {"57 sections", "a.txt", sectioned(57) + big, false, true},
      {"a word across two blocks", "a.txt", upTo(kBlock - 4) + "@someone said\n" + big, true, false},
      {"a sequence across two blocks", "a.txt", upTo(kBlock - 1) + "\x1b[1mbold\x1b[0m\n" + big, true, false},
      {"an escape without '['", "a.txt", upTo(kBlock - 1) + "\x1b" + "(B\n" + big, true, false},
      {"binary data", "a.txt", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9) + big, false, true},
      {"a small text", "a.txt", "a\nb\n", false, true},
      {"a text under 64 KiB", "a.txt", upTo((64 << 10) - 1), false, true},
      {"a text of 64 KiB", "a.txt", upTo(64 << 10), true, false},
      {"a manual page", "a.txt", "N\bNA\bAM\bME\bE\n" + big, true, false, true, 0, true},
      {"a manual page with a directive further down", "a.txt", "N\bNA\bAM\bME\bE\n" + big + "@title T\n", true, false,
       true, 0, true},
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
    FileLook look;
    EXPECT_EQ(StreamsFile(request, look), c.grows) << c.what;
    if (c.grows) {
      EXPECT_EQ(look.markup, c.markup) << c.what;
      EXPECT_EQ(look.sections, c.sections) << c.what;
      EXPECT_EQ(look.firstPartHolds, c.holds) << c.what;
      EXPECT_EQ(look.manual, c.manual) << c.what;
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
