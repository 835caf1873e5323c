// Printing: the exact bytes for both printer families, the page length
// answers, the pauses, Esc, the printer's readiness and a failing printer.
// The printer is a file named by QUIRE_PRINTER.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>

#include "output/printer_port.h"
#include "output/printing.h"
#include "screen/keyboard.h"
#include "support/output_harness.h"

namespace quire {
namespace {

using namespace std::string_literals;

const std::string kCrLf = "\r\n";

std::string LineEnds(int count) {
  std::string ends;
  for (int k = 0; k < count; ++k) ends += kCrLf;
  return ends;
}

// The six heading lines of a page.
std::string Heading(int page) {
  const std::string number = std::to_string(page);
  return std::string(73 - number.size(), ' ') + number + "." + LineEnds(6);
}

// A printer that is a file in a fresh folder, for one test.
struct PrinterFile {
  TempDir dir;
  std::string path = dir / "printer";
  explicit PrinterFile(const std::string& setting = "") {
    ClosePrinter();
    setenv("QUIRE_PRINTER", setting.empty() ? path.c_str() : setting.c_str(), 1);
  }
  ~PrinterFile() {
    ClosePrinter();
    unsetenv("QUIRE_PRINTER");
  }
  std::string Bytes() const { return FileBytes(path).value_or("(no file)"); }
};

// Bold, box characters and '~', underline and italic, margin 2.
Manuscript Sample() {
  FixtureOptions options;
  options.leftMargin = 2;
  return MakeManuscript({"\x06" "Bold" "\x05" " ~plain",
                         "\xC9\xCD\xCD\xBB \xB3\xBA \xC4 \xDA\xBF\xC0\xD9\xC8\xBC \xC3\xCE\x82",
                         "\x03u\x04\x10i\x11"},
                        options);
}

const std::string kBoxLine = "   --  || -        \xC3\xCE\x82";

TEST(SendToPrinter, HewlettPackardBytes) {
  PrinterFile printer;
  OutputReader h(Sample());
  h.Keys("hw13\rn");
  SendToPrinter(h.viewer);
  const std::string pageBreak = LineEnds(6);
  EXPECT_EQ(printer.Bytes(),
            "\x1b&l13P" + Heading(1) + "  \x1b(s5BBold\x1b(s0B plain\r\n" + pageBreak +
                Heading(2) + kBoxLine + kCrLf + pageBreak +
                Heading(3) + "  \x1b&dDu\x1b&d@\x1b(s1Si\x1b(s0S\r\n" + LineEnds(6));
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(h.headless.keys.empty());
}

TEST(SendToPrinter, EpsonBytes) {
  PrinterFile printer;
  OutputReader h(Sample());
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(),
            "\x1b" "C\x0d" + Heading(1) + "  \x1b" "EBold\x1b" "F plain\r\n" + "\f" +
                Heading(2) + kBoxLine + kCrLf + "\f" +
                Heading(3) + "  \x1b-\x01u\x1b-\x00"s + "\x1b" "4i\x1b" "5\r\n" + LineEnds(6));
}

// Only the print's own codes steer the printer: a control byte of the text
// (an escape of its own, a form feed, shift out and in, DEL) prints as a
// space, for either family; other bytes go as they are.
TEST(SendToPrinter, ControlBytesOfTheTextPrintAsSpaces) {
  for (const char* family : {"h", "e"}) {
    PrinterFile printer;
    OutputReader h(MakeManuscript({"a\x1b" "E\x0c\x0e\x0f\x7f\x01\x07\x08\x1a\x9b" "b"}));
    h.Keys(std::string(family) + "w13\rn");
    SendToPrinter(h.viewer);
    const std::string bytes = printer.Bytes();
    const std::string line = "a E" + std::string(8, ' ') + "\x9b" "b\r\n";
    EXPECT_NE(bytes.find(Heading(1) + line), std::string::npos) << family << ": " << bytes;
    EXPECT_EQ(bytes.find('\f'), std::string::npos) << family;
  }
}

// A Unicode manuscript prints in the PC set: a character the set has as
// its code, else the binder's stand-in, else one '?' (a wide one too);
// '~' as itself; the set's glyphs at control codes as ASCII; the style
// switches as the family's codes; no control byte of the text.
TEST(SendToPrinter, UnicodeCharactersInThePcSet) {
  const struct {
    const char* what;
    std::string stored, printed;  // printed with the Epson codes
  } lines[] = {
      {"the set's own letters", "caf\u00E9 \u00C5ngstr\u00F6m \u00DF", "caf\x82 \x8Fngstr\x94m \xE1"},
      {"stand-ins for quotes, dashes, the ellipsis", "\u201CSo\u201D \u2013 it\u2019s\u2026", "\"So\" - it's..."},
      {"accented letters the set lacks as their base letters", "\u0141\u00F3d\u017A Nguy\u1EC5n", "L\xA2" "dz Nguyen"},
      {"a joining mark is left out", "e\u0301t\u00E9", "et\x82"},
      {"CJK and emoji: one '?' each", "\u4E2D\u6587 \U0001F600!", "?? ?!"},
      {"a zero-width joiner prints nothing", "\U0001F468\u200D\U0001F469", "??"},
      {"'~' is a character", "~/x ~", "~/x ~"},
      {"box lines plain, as in the classic kind", "\u2554\u2550\u2557 \u2502", " -  |"},
      {"glyphs at control codes as ASCII", "\u2022 \u00A7 \u263A \u2192", "* S o >"},
      {"controls of the text never reach the printer", "a\x1b" "E\x0c" "b", "a^[E^Lb"},
      {"a byte of no UTF-8 as '?'", "a\xFF" "b", "a?b"},
      {"styles as codes", "\x06" "B\x05\x03u\x04\x10i\x11", "\x1b" "EB\x1b" "F\x1b-\x01u\x1b-\x00"s "\x1b" "4i\x1b" "5"},
  };
  std::string text, printed;
  for (const auto& line : lines) {
    text += line.stored + "\n";
    printed += " " + line.printed + kCrLf;
  }
  UnicodeFront front;
  front.leftMargin = 1;
  PrinterFile printer;
  OutputReader h(UnicodeManuscript(text, front));
  h.Keys("ew\rn");
  SendToPrinter(h.viewer);
  const std::string bytes = printer.Bytes();
  const int count = static_cast<int>(std::size(lines));
  EXPECT_EQ(bytes, "\x1b" "CB" + Heading(1) + printed + LineEnds(60 - count));
  // Line by line, to name the one that differs.
  size_t at = bytes.find(Heading(1)) + Heading(1).size();
  for (const auto& line : lines) {
    const size_t end = bytes.find(kCrLf, at);
    EXPECT_EQ(bytes.substr(at, end - at), " " + line.printed) << line.what;
    at = end + 2;
  }
}

// A classic line prints every code as it always did, through the items
// that a Unicode line also takes: one byte each, the style codes, TAB, the
// box lines and '~' turned, a control byte as a space, any other as itself.
TEST(SendToPrinter, ClassicCodesAsBefore) {
  std::string stored, printed;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    if (c == kCR || IsStyleCode(c) || c == kTabCode) continue;
    stored += static_cast<char>(c);
    if (c == kHiddenChar) continue;
    if (c == 179 || c == 186) {
      printed += '|';
    } else if (c == 196 || c == 205) {
      printed += '-';
    } else if (c == 191 || c == 187 || c == 218 || c == 201 || c == 192 || c == 200 || c == 217 || c == 188) {
      printed += ' ';
    } else {
      printed += c < 32 || c == 127 ? ' ' : static_cast<char>(c);
    }
  }
  PrinterFile printer;
  OutputReader h(MakeManuscript({stored, "a\tb"}));
  h.Keys("ew\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), "\x1b" "CB" + Heading(1) + printed + kCrLf + "a        b" + kCrLf + LineEnds(58));
}

// A Unicode line longer than 255 characters prints whole.
TEST(SendToPrinter, UnicodeLongLineWhole) {
  PrinterFile printer;
  const std::string line = std::string(300, 'y') + "\u2026";
  OutputReader h(UnicodeManuscript(line + "\n"));
  h.Keys("hw\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), "\x1b&l66P" + Heading(1) + std::string(300, 'y') + "...\r\n" + LineEnds(59));
}

// Page length 66: 54 lines fill a page; the 55th starts page 2.
TEST(SendToPrinter, FullPageAndOneMore) {
  struct Case {
    const char* family;
    int lines;
    std::string expectedAfterLines;  // what follows the numbered lines
  };
  std::string first54;
  for (int i = 1; i <= 54; ++i) first54 += "line " + std::to_string(i) + kCrLf;
  const Case cases[] = {
      {"h", 54, LineEnds(6)},
      {"e", 54, LineEnds(6)},
      {"h", 55, LineEnds(6) + Heading(2) + "line 55\r\n" + LineEnds(59)},
      {"e", 55, "\f" + Heading(2) + "line 55\r\n" + LineEnds(59)},
  };
  for (const Case& c : cases) {
    PrinterFile printer;
    OutputReader h(MakeManuscript(NumberedLines(c.lines)));
    h.Keys(std::string(c.family) + "w\rn");
    SendToPrinter(h.viewer);
    const std::string lengthCode = c.family == std::string("h") ? "\x1b&l66P" : "\x1b" "CB";
    EXPECT_EQ(printer.Bytes(), lengthCode + Heading(1) + first54 + c.expectedAfterLines)
        << c.family << " " << c.lines;
  }
}

TEST(SendToPrinter, EmptyRangePrintsOneEmptyPage) {
  PrinterFile printer;
  OutputReader h(MakeManuscript(NumberedLines(5)));
  h.viewer.state.topLine = 1;
  h.Keys("e");
  // A range whose first line lies after its last: no line is sent.
  h.Keys("w\rn");
  h.viewer.manuscript->header.lineCount = 0;
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), "\x1b" "CB" + Heading(1) + LineEnds(60));
}

TEST(SendToPrinter, PageLengthSequences) {
  struct Case {
    const char* keys;
    std::string sequence;
  };
  const Case cases[] = {
      {"e", "\x1b\x43\x42"},              // 66
      {"\r", "\x1b\x43\x42"},             // Enter is Epson
      {"H", "\x1b\x26\x6c\x36\x36\x50"},  // 66
      {"e72", "\x1b\x43\x48"},
      {"h120", "\x1b&l120P"},
      {"e199", "\x1b\x43\xc7"},
  };
  for (const Case& c : cases) {
    PrinterFile printer;
    OutputReader h(MakeManuscript({"x"}));
    // The family, the range, then the page length (66 kept when none is typed).
    std::string keys = c.keys;
    keys.insert(1, "w");
    h.Keys(keys + "\rn");
    SendToPrinter(h.viewer);
    EXPECT_EQ(printer.Bytes().substr(0, c.sequence.size()), c.sequence) << c.keys;
  }
}

TEST(ReadPageLength, Answers) {
  struct Case {
    const char* answer;
    bool isNumber;
    int value;
  };
  const Case cases[] = {
      {"66", true, 66},      {"  66", true, 66},  {"+13", true, 13},
      {"-5", true, -5},      {"0", true, 0},      {"00200", true, 200},
      {"66 ", false, 0},     {"", false, 0},      {"   ", false, 0},
      {"abc", false, 0},     {"6x", false, 0},    {"-", false, 0},
      {"1 2", false, 0},     {"123456789", true, 12345678},  // the first 8 characters
      {"12345678x", true, 12345678}, {"1234567 x", false, 0},
  };
  for (const Case& c : cases) {
    const PageLengthAnswer read = ReadPageLength(c.answer);
    EXPECT_EQ(read.isNumber, c.isNumber) << '"' << c.answer << '"';
    if (c.isNumber) {
      EXPECT_EQ(read.value, c.value) << '"' << c.answer << '"';
    }
  }
}

// The page length prompt: refused answers bring the range question and the
// prompt back, with the refused number or 66 proposed.
TEST(SendToPrinter, PageLengthAnswers) {
  struct Case {
    const char* typed;     // keys at the first page length prompt
    const char* proposed;  // at the second prompt; nullptr: accepted at once
    std::string sequence;  // the page length sent
  };
  const std::string seventy = "\x1b" "CF";
  const Case cases[] = {
      {"12\r", "12", seventy},         {"13\r", nullptr, "\x1b" "C\x0d"},
      {"199\r", nullptr, "\x1b" "C\xc7"}, {"200\r", "200", seventy},
      {"0\r", "0", seventy},           {"-5\r", "-5", seventy},
      {"-1000\r", "-1000", seventy},   {"99999999\r", "99999999", seventy},
      {"abc\r", "66", seventy},        {"\b\b\r", "66", seventy},
      {"66 \r", "66", seventy},        {" 66\r", nullptr, "\x1b" "CB"},
  };
  const std::string prompt = " Printing page length: ";
  for (const Case& c : cases) {
    PrinterFile printer;
    OutputReader h(MakeManuscript({"x"}));
    h.Keys("ew");
    h.Keys(c.typed);
    if (c.proposed) h.Keys("s70\r");  // the range again, then a length that is taken
    h.Keys("n");
    SendToPrinter(h.viewer);
    // The proposal each time the prompt comes, right after the range question.
    std::vector<std::string> proposals;
    const std::vector<std::string> waits = h.Waits();
    for (size_t i = 1; i < waits.size(); ++i) {
      if (waits[i - 1].starts_with(" <W>hole") && waits[i].starts_with(prompt)) {
        const std::string field = waits[i].substr(prompt.size(), 37);
        proposals.push_back(field.substr(0, field.find(' ')));
      }
    }
    std::vector<std::string> expected = {"66"};
    if (c.proposed) expected.push_back(c.proposed);
    EXPECT_EQ(proposals, expected) << c.typed;
    EXPECT_EQ(printer.Bytes().substr(0, 3), c.sequence) << c.typed;
    EXPECT_TRUE(h.headless.keys.empty()) << c.typed;
  }
}

TEST(SendToPrinter, PausesAfterEachPage) {
  PrinterFile printer;
  OutputReader h(MakeManuscript(NumberedLines(3)));
  h.Keys("ew13\r\r");        // pausing is the default
  h.Keys("\r");              // go on after page 1
  h.Keys("\x1b" "q" "y");    // Esc and other keys do not answer; y goes on after page 2
  SendToPrinter(h.viewer);
  const std::vector<std::string> waits = h.Waits();
  ASSERT_EQ(waits.size(), 10u);
  EXPECT_EQ(waits[5].substr(0, 33), " Pause after each page ? (Y/N) Y ");
  for (int i : {6, 7, 8, 9}) {
    EXPECT_EQ(waits[i].substr(0, 35), " Continue with next page ? (Y/N) Y ") << i;
  }
  EXPECT_EQ(printer.Bytes(), "\x1b" "C\x0d" + Heading(1) + "line 1\r\n\f" + Heading(2) +
                                 "line 2\r\n\f" + Heading(3) + "line 3\r\n" + LineEnds(6));
  // The banner at every line, back after each question.
  ASSERT_EQ(h.snooper.bottomRows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.snooper.bottomRows[i].substr(0, 34), "  PRINTING (press Esc to cancel)  ") << i;
    EXPECT_EQ(h.snooper.firstAttrs[i], 0x1E) << i;
  }
  EXPECT_EQ(h.Row(25), h.statusLine);
}

TEST(SendToPrinter, NoAtContinueEndsAfterThePage) {
  PrinterFile printer;
  OutputReader h(MakeManuscript(NumberedLines(3)));
  h.Keys("ew13\ryn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), "\x1b" "C\x0d" + Heading(1) + "line 1\r\n\f");
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(h.headless.keys.empty());
}

// Esc stops the print before the next line; another key typed meanwhile
// is kept for the key loop (a look at the keyboard reads every key there).
TEST(SendToPrinter, EscWhilePrintingStopsBeforeTheNextLine) {
  for (const Key esc : {Key{kEsc, false}, Key{kEsc, true}}) {  // the extended flag is not looked at
    PrinterFile printer;
    OutputReader h(MakeManuscript(NumberedLines(100)));
    h.PressAtPoll(2, Key{'x', false});  // kept; the look before line 2 looks again, at poll 3
    h.PressAtPoll(5, esc);
    h.Keys("hw\rn");
    SendToPrinter(h.viewer);
    EXPECT_EQ(printer.Bytes(),
              "\x1b&l66P" + Heading(1) + "line 1\r\nline 2\r\nline 3\r\n") << esc.extended;
    EXPECT_EQ(h.Row(25), h.statusLine);
    EXPECT_TRUE(h.headless.keys.empty());
    EXPECT_EQ(std::vector<Key>(h.screen.keysAhead.begin(), h.screen.keysAhead.end()),
              (std::vector<Key>{Key{'x', false}}));
  }
}

TEST(SendToPrinter, EscAtTheQuestionsPrintsNothing) {
  for (const char* keys : {"\x1b", "e\x1b", "ew\x1b"}) {
    PrinterFile printer;
    OutputReader h(MakeManuscript(NumberedLines(10)));
    h.Keys(keys);
    SendToPrinter(h.viewer);
    EXPECT_EQ(printer.Bytes(), "") << keys;
    EXPECT_EQ(h.Row(25), h.statusLine) << keys;
    EXPECT_TRUE(h.headless.keys.empty()) << keys;
  }
}

TEST(SendToPrinter, PrinterNotReady) {
  PrinterFile printer;
  setenv("QUIRE_PRINTER", (printer.dir / "none/printer").c_str(), 1);
  OutputReader h(MakeManuscript(NumberedLines(10)));
  h.Keys("\r" "e" "\x1b");  // only Esc closes the message
  SendToPrinter(h.viewer);
  EXPECT_EQ(h.headless.bells, 1);
  const std::vector<std::string> waits = h.Waits();
  ASSERT_EQ(waits.size(), 3u) << "only Esc closes the message";
  EXPECT_EQ(waits[0].substr(0, 34), "  Printer not ready.  Press Esc.  ");
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(printer.dir.Names().empty());
}

TEST(SendToPrinter, FileIsAppendedToAndKeptOpen) {
  PrinterFile printer;
  OutputReader h(MakeManuscript({"a"}));
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  const std::string once = printer.Bytes();
  // The printer stays open for the run: a new setting is not read again.
  setenv("QUIRE_PRINTER", (printer.dir / "other").c_str(), 1);
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), once + once);
  EXPECT_EQ(printer.dir.Names(), std::vector<std::string>{"printer"});
}

// A printer file deleted (or put in another's place) between two prints is
// opened again by its name, so the second print is not lost in the old one.
TEST(SendToPrinter, FileDeletedBetweenPrintsIsOpenedAgain) {
  PrinterFile printer;
  OutputReader h(MakeManuscript({"a"}));
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  const std::string once = printer.Bytes();
  ASSERT_EQ(unlink(printer.path.c_str()), 0);
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), once);
  WriteFileBytes(printer.dir / "new", "x");
  ASSERT_EQ(rename((printer.dir / "new").c_str(), printer.path.c_str()), 0);
  h.Keys("ew13\rn");
  SendToPrinter(h.viewer);
  EXPECT_EQ(printer.Bytes(), "x" + once);
}

TEST(SendToPrinter, CommandPrinter) {
  PrinterFile reference;
  OutputReader h(MakeManuscript(NumberedLines(70)));
  h.Keys("hw\rn");
  SendToPrinter(h.viewer);
  TempDir dir;
  PrinterFile spooler("|cat > " + dir / "spooled");
  h.Keys("hw\rn");
  SendToPrinter(h.viewer);
  ClosePrinter();  // waits for the command
  EXPECT_EQ(FileBytes(dir / "spooled"), reference.Bytes());
}

TEST(SendToPrinter, FailingPrinter) {
  struct Case {
    const char* what;
    std::string setting;
  };
  // A command that reads nothing: once it has gone, writes fail (no SIGPIPE).
  const Case cases[] = {{"a full device", "/dev/full"}, {"a command that has ended", "|exit 0"}};
  for (const Case& c : cases) {
    PrinterFile printer(c.setting);
    // Far more than a pipe holds, so that a write waits for the command's end.
    OutputReader h(MakeManuscript(std::vector<std::string>(3000, std::string(200, 'x'))));
    h.Keys("ew199\rn\x1b");
    SendToPrinter(h.viewer);
    EXPECT_EQ(h.RowAtWait(-1).substr(0, 36), "  Printer write error.  Press Esc.  ") << c.what;
    EXPECT_LT(h.snooper.polls, 3000) << c.what << ": printing stopped";
    EXPECT_EQ(h.Row(25), h.statusLine) << c.what;
    EXPECT_TRUE(h.headless.keys.empty()) << c.what;
  }
}

// Esc pressed once, at a time rather than at a poll, so that a print that
// looks at the keyboard only between lines sees it late.
std::chrono::steady_clock::time_point escTime;
bool escGiven = false;
bool EscAtTime(void* context, const Screen&) {
  PollSnooper& s = *static_cast<PollSnooper*>(context);
  ++s.polls;
  if (escGiven || std::chrono::steady_clock::now() < escTime) return false;
  escGiven = true;
  s.headless->keys.push_front(Key{kEsc, false});
  return true;
}

// A printer that takes nothing for a while (a spooler that is slow to
// start): Esc cancels while the reader waits for it, not once it has taken
// the line, and is not left over for the key loop.
TEST(SendToPrinter, EscWhileThePrinterTakesNothing) {
  using namespace std::chrono_literals;
  TempDir dir;
  // The spooler starts late enough that a print waiting for it stands out
  // from a loaded machine's delays.
  PrinterFile printer("|sleep 4; cat > " + dir / "spooled");
  // Far more than a pipe holds.
  OutputReader h(MakeManuscript(std::vector<std::string>(3000, std::string(200, 'x'))));
  h.screen.device.keyWaiting = EscAtTime;
  h.Keys("ew199\rn");
  const auto start = std::chrono::steady_clock::now();
  escTime = start + 300ms;
  escGiven = false;
  SendToPrinter(h.viewer);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(escGiven);
  EXPECT_LT(took, 3000ms) << "Esc waited until the printer took the line";
  EXPECT_EQ(h.Row(25), h.statusLine);
  EXPECT_TRUE(h.headless.keys.empty());
  ClosePrinter();  // waits for the command
  EXPECT_LT(FileBytes(dir / "spooled").value_or("").size(), 3000u * 202) << "not cut short";
}

TEST(PrinterTarget, Setting) {
  EXPECT_EQ(ReadPrinterTarget("|lp -o raw").kind, PrinterKind::Command);
  EXPECT_EQ(ReadPrinterTarget("|lp -o raw").name, "lp -o raw");
  EXPECT_EQ(ReadPrinterTarget("/tmp/p").kind, PrinterKind::Path);
  EXPECT_EQ(ReadPrinterTarget("/tmp/p").name, "/tmp/p");
  const std::string fallback = access("/dev/usb/lp0", F_OK) == 0 ? "/dev/usb/lp0" : "/dev/lp0";
  EXPECT_EQ(ReadPrinterTarget(nullptr).name, fallback);
  EXPECT_EQ(ReadPrinterTarget("").name, fallback);
}

// The status byte of the lp driver is the port's register: its error bit
// is set when there is no error, unlike the BIOS's.
TEST(PrinterStatus, Ready) {
  struct Case {
    int status;
    PrinterPortKind port;
    bool ready;
  };
  const Case cases[] = {
      {0x98, PrinterPortKind::Parallel, true},   // not busy, selected, no error
      {0xDF, PrinterPortKind::Parallel, true},   // acknowledge and the low bits do not count
      {0x90, PrinterPortKind::Parallel, false},  // the BIOS's ready value: an error here
      {0x18, PrinterPortKind::Parallel, false},  // busy
      {0xB8, PrinterPortKind::Parallel, false},  // paper out
      {0x88, PrinterPortKind::Parallel, false},  // not selected
      {0x18, PrinterPortKind::Usb, true},        // no busy bit on USB
      {0x98, PrinterPortKind::Usb, true},
      {0x38, PrinterPortKind::Usb, false},       // paper out
      {0x08, PrinterPortKind::Usb, false},       // not selected
      {0x10, PrinterPortKind::Usb, false},       // error
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusMeansReady(c.status, c.port), c.ready) << std::hex << c.status;
  }
}

}  // namespace
}  // namespace quire
