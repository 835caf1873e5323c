// quire-bind: turns a marked-up text, a Markdown text or a formatted manual
// page into a manuscript, written as a standalone reader (-o), as its three
// pieces (--pieces DIR) or as one image file (--image FILE), or opened at
// once in a reader that lives only in memory (--view); --dump turns any of
// these back into a source text.
// Every output is written to a temporary file first and renamed into place
// only when all of them were written, so a failure leaves none behind; only
// a rename refused after the checks of CheckOutputs could leave the earlier
// ones in place. No output may be a file the run reads (the source, the
// reader), whatever path or link names it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bind.h"
#include "front.h"
#include "manuscript/appended.h"
#include "manuscript/line_decoder.h"
#include "message/message.h"
#include "manuscript/reader_mark.h"
#include "screen/charset.h"
#include "source_text.h"

namespace fs = std::filesystem;
using namespace quire;

namespace {

constexpr char kUsage[] =
    "usage: quire-bind SOURCE [-o READER] [--pieces DIR] [--image FILE] [--reader PATH]\n"
    "                  [--from FORMAT] [--wrap] [--width N] [--section-levels N] [--strict]\n"
    "                  [--tilde C|error] [--encoding NAME] [--stats] [--no-compress] [-q]\n"
    "       quire-bind --view SOURCE [--from FORMAT] [--width N] [--section-levels N]\n"
    "       quire-bind --dump MANUSCRIPT [-o FILE]\n"
    "Turns a text into a manuscript for the reader quire, and a standalone reader.\n"
    "\n"
    "  SOURCE          a text in UTF-8, else read as Windows-1252 ('-': standard input)\n"
    "  --from FORMAT   text, markdown or man (default: markdown for .md and\n"
    "                  .markdown, man for text with overstrikes, else text)\n"
    "  --section-levels N  Markdown headings of levels 1 to N begin sections (2)\n"
    "  --view          open the bound text in the reader here, writing no file\n"
    "  -o READER       write a standalone reader that opens on SOURCE\n"
    "  --pieces DIR    write header.bin, text.bin and words.bin into DIR\n"
    "  --image FILE    write the manuscript image (the three pieces joined)\n"
    "  --reader PATH   the reader to copy for -o (default: quire beside quire-bind,\n"
    "                  else the installed one)\n"
    "  --wrap          break text lines wider than the page (80 columns less the\n"
    "                  margin) at spaces, as Markdown paragraphs always are\n"
    "  --width N       the page width for wrapping, 1 to 255 (implies --wrap)\n"
    "  --strict        refuse characters the PC set lacks instead of putting stand-ins\n"
    "  --tilde C       put C for '~', which the reader hides (default \u2248; error: refuse '~')\n"
    "  --encoding NAME the source's encoding, as iconv names it (default: UTF-8, else Windows-1252)\n"
    "  --stats         report the sizes of the text and of the text block\n"
    "  --no-compress   store every line as its characters, without word codes\n"
    "  -q              say nothing on success but warnings\n"
    "  --dump          write the source text of MANUSCRIPT (a bound reader, an image\n"
    "                  or a pieces directory) to FILE or to standard output\n"
    "  -h, --help      show this help and leave\n"
    "  --version       show the version and leave\n"
    "\n"
    "More in quire-bind(1) and quire(1).\n";

enum class Format { guess, text, markdown, man };

struct Options {
  std::string source, output, pieces, image, reader, encoding, tilde, width, format, levels;
  bool stats = false, noCompress = false, dump = false, view = false, wrap = false, strict = false;
  bool quiet = false;
  bool help = false, version = false;  // answered before anything else is looked at
  // Read from the words above by ReadBindOptions:
  BindOptions bind{};
  Format from = Format::guess;
  int pageWidth = 0, sectionLevels = 2;
};

// An option of the command line: one that takes a value, or a switch.
struct OptionSpec {
  std::string_view name;
  std::string Options::*value;
  bool Options::*flag;
};

constexpr OptionSpec kOptionSpecs[] = {
    {"-o", &Options::output, nullptr},         {"--pieces", &Options::pieces, nullptr},
    {"--image", &Options::image, nullptr},     {"--reader", &Options::reader, nullptr},
    {"--encoding", &Options::encoding, nullptr}, {"--tilde", &Options::tilde, nullptr},
    {"--width", &Options::width, nullptr},     {"--stats", nullptr, &Options::stats},
    {"--no-compress", nullptr, &Options::noCompress}, {"--dump", nullptr, &Options::dump},
    {"--wrap", nullptr, &Options::wrap},       {"--strict", nullptr, &Options::strict},
    {"-q", nullptr, &Options::quiet},         {"-h", nullptr, &Options::help},
    {"--help", nullptr, &Options::help},      {"--version", nullptr, &Options::version},
    {"--view", nullptr, &Options::view},      {"--from", &Options::format, nullptr},
    {"--section-levels", &Options::levels, nullptr},
};

bool ReadFormat(std::string_view name, Format& format) {
  if (name == "text") format = Format::text;
  else if (name == "markdown") format = Format::markdown;
  else if (name == "man") format = Format::man;
  else return false;
  return true;
}

bool ReadCount(std::string_view text, int low, int high, int& number) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc() && end == text.data() + text.size() && number >= low && number <= high;
}

bool Refuse(const std::string& why) {
  std::fprintf(stderr, "quire-bind: %s\n", Escaped(why).c_str());
  return false;
}

// The character that --tilde names, or 0 for error.
bool ReadTilde(const std::string& value, char32_t& tilde) {
  if (value == "error") {
    tilde = 0;
    return true;
  }
  size_t pos = 0;
  const char32_t ch = DecodeUtf8(value, pos);
  if (pos != value.size() || !CanStandForTilde(ch)) {
    return Refuse("--tilde takes one character that the PC set has and can show, or 'error', not '" + value + "'");
  }
  tilde = ch;
  return true;
}

// The options for the binder from those of the command line.
bool ReadBindOptions(Options& o) {
  BindOptions& b = o.bind;
  b.compress = !o.noCompress;
  b.strict = o.strict;
  if (o.strict && o.tilde.empty()) b.tilde = 0;
  if (!o.tilde.empty() && !ReadTilde(o.tilde, b.tilde)) return false;
  if (o.wrap) b.wrapWidth = kWrapToPage;
  if (!o.width.empty()) {
    if (!ReadCount(o.width, 1, kPlainLineCapacity, o.pageWidth)) {
      return Refuse("--width takes a number of columns from 1 to 255, not '" + o.width + "'");
    }
    b.wrapWidth = o.pageWidth;
  }
  if (!o.format.empty() && !ReadFormat(o.format, o.from)) {
    return Refuse("--from takes text, markdown or man, not '" + o.format + "'");
  }
  if (!o.levels.empty() && !ReadCount(o.levels, 0, 6, o.sectionLevels)) {
    return Refuse("--section-levels takes a number from 0 to 6, not '" + o.levels + "'");
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  bool optionsEnded = false;  // after "--" every word is a name
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (optionsEnded || arg == "--") {
      if (!optionsEnded) {
        optionsEnded = true;
      } else if (o.source.empty()) {
        o.source = arg;
      } else {
        return Refuse("one source only: '" + o.source + "' and '" + arg + "'");
      }
      continue;
    }
    const size_t equals = arg.find('=');
    const bool joined = arg.substr(0, 2) == "--" && equals != std::string::npos;
    if (joined) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : kOptionSpecs) {
      if (s.name == arg) spec = &s;
    }
    if (spec == nullptr && arg.size() > 1 && arg[0] == '-') return Refuse("unknown option '" + arg + "'");
    if (spec == nullptr) {
      if (!o.source.empty()) return Refuse("one source only: '" + o.source + "' and '" + arg + "'");
      o.source = arg;
    } else if (spec->flag != nullptr) {
      if (joined) return Refuse(arg + " takes no value");
      o.*spec->flag = true;
      if (o.help || o.version) return true;
    } else if (joined) {
      o.*spec->value = value;
    } else if (i + 1 < argc) {
      o.*spec->value = argv[++i];
    } else {
      return Refuse(arg + " needs a value");
    }
  }
  if (o.source.empty()) return Refuse("no source is given");
  if (o.dump) {
    const bool onlyOutput = o.pieces.empty() && o.image.empty() && o.reader.empty() && o.encoding.empty() &&
                            o.tilde.empty() && o.width.empty() && o.format.empty() && o.levels.empty() &&
                            !o.stats && !o.noCompress && !o.wrap && !o.strict && !o.view;
    return onlyOutput || Refuse("--dump takes no other option than -o and -q");
  }
  if (o.view) {
    return (o.output.empty() && o.pieces.empty() && o.image.empty() && !o.stats) ||
           Refuse("--view writes nothing: it takes no -o, --pieces, --image or --stats");
  }
  if (o.output.empty() && o.pieces.empty() && o.image.empty() && !o.stats) {
    return Refuse("nothing to make: give -o, --pieces, --image or --stats");
  }
  return true;
}

// One file to write.
struct Output {
  fs::path path;
  std::vector<uint8_t> bytes;
  bool executable = false;
  std::string temporary{};  // set once the temporary file exists
};

// Writes out.bytes to a new file beside out.path. mkstemp makes the file
// afresh, so no link is followed, no file of the same name is replaced and
// two runs never share one; the mode is what a plain create would give.
bool WriteTemporary(Output& out) {
  std::string name = out.path.string() + ".quire-bind-tmp.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  out.temporary = name;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, (out.executable ? 0777 : 0666) & ~mask) == 0;
  for (size_t done = 0; ok && done < out.bytes.size();) {
    const ssize_t n = ::write(fd, out.bytes.data() + done, out.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  const bool closed = ::close(fd) == 0;
  return ok && closed;
}

void RemoveTemporaries(const std::vector<Output>& outputs, size_t from) {
  std::error_code ec;
  for (size_t i = from; i < outputs.size(); ++i) {
    if (!outputs[i].temporary.empty()) fs::remove(outputs[i].temporary, ec);
  }
}

// A file that the run reads, known by device and inode: an output that is
// the same file, through whatever path or link, would destroy it.
struct Input {
  dev_t device = 0;
  ino_t inode = 0;
  std::string what;  // "the source", "the reader", ...
};

// Adds the file at path (links followed) to the inputs, when it exists.
void NoteInput(std::vector<Input>& inputs, const std::string& path, std::string what) {
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) inputs.push_back(Input{info.st_dev, info.st_ino, std::move(what)});
}

// Adds standard input, when it is a file that an output could replace.
void NoteStandardInput(std::vector<Input>& inputs) {
  struct stat info{};
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    inputs.push_back(Input{info.st_dev, info.st_ino, "the source (standard input)"});
  }
}

// An output that is one of the inputs, two outputs that name one file, or
// an output that is a directory or no regular file would destroy a file or
// fail only at the renames, after some outputs are in place: refused before
// anything is written.
bool CheckOutputs(const std::vector<fs::path>& paths, const std::vector<Input>& inputs) {
  std::vector<fs::path> seen;
  for (const fs::path& path : paths) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      return Refuse("cannot write " + path.string() + ": it is a directory");
    }
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
      // A device, a pipe or a socket would be replaced by a plain file at
      // the rename (as root, /dev/null itself).
      if (!S_ISREG(info.st_mode)) {
        return Refuse("cannot write " + path.string() + ": it is not a regular file");
      }
      for (const Input& input : inputs) {
        if (info.st_dev == input.device && info.st_ino == input.inode) {
          return Refuse("cannot write " + path.string() + ": it is " + input.what + "; name another output");
        }
      }
    }
    fs::path full = fs::weakly_canonical(path, ec);
    if (ec) full = fs::absolute(path, ec).lexically_normal();
    if (std::find(seen.begin(), seen.end(), full) != seen.end()) {
      return Refuse(path.string() + " is named for two outputs");
    }
    seen.push_back(full);
  }
  return true;
}

// Writes every output or, on any failure, none.
bool WriteAll(std::vector<Output> outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!WriteTemporary(outputs[i])) {
      Refuse("cannot write " + outputs[i].path.string() + ": " + std::strerror(errno));
      RemoveTemporaries(outputs, 0);
      return false;
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::error_code ec;
    fs::rename(outputs[i].temporary, outputs[i].path, ec);
    if (ec) {
      Refuse("cannot write " + outputs[i].path.string() + ": " + ec.message());
      RemoveTemporaries(outputs, i);
      return false;
    }
  }
  return true;
}

// Where the reader to copy may be, in order: quire beside this program (the
// build folder, or the bin folder both are installed in), then the libexec
// and bin folders of the prefix this program is installed in, reached from
// its own folder and then as configured.
std::vector<fs::path> ReaderCandidates() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path folder = self.parent_path();
  return {folder / "quire",
          folder / QUIRE_LIBEXEC_FROM_BIN / "quire" / "quire",
          fs::path(QUIRE_INSTALL_LIBEXECDIR) / "quire" / "quire",
          fs::path(QUIRE_INSTALL_BINDIR) / "quire"};
}

// The reader to copy: --reader, else the first candidate that is a file.
std::string ReaderPath(const Options& o) {
  if (!o.reader.empty()) return o.reader;
  const std::vector<fs::path> candidates = ReaderCandidates();
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return candidates.front().string();
}

// The reader's own program with the image and its trailer appended.
bool MakeReader(const Options& o, const std::vector<uint8_t>& image, std::vector<uint8_t>& reader) {
  const std::string path = ReaderPath(o);
  if (!ReadWholeFile(path, reader)) {
    return Refuse("cannot read the reader " + path + ": " + std::strerror(errno) + " (--reader names it)");
  }
  // The reader's length record tells it where its program ends; a reader
  // that already carries a manuscript, whole or damaged, gives its program.
  const std::optional<size_t> record = FindProgramEndRecord(reader);
  if (!record || !CarriesReaderMark(reader)) {
    return Refuse(path + " is not a Quire reader; --reader names the reader program (quire) or a reader "
                         "that quire-bind made");
  }
  const uint64_t program = ReadProgramLength(reader, *record);
  if (program > reader.size() || (program != 0 && program < *record + kProgramEndRecordSize)) {
    return Refuse("the reader " + path + " is damaged: its program is cut short");
  }
  if (program != 0) reader.resize(static_cast<size_t>(program));
  WriteProgramLength(reader, *record, reader.size());
  const uint64_t offset = reader.size();
  reader.insert(reader.end(), image.begin(), image.end());
  const std::vector<uint8_t> trailer = MakeTrailer(offset, image);
  reader.insert(reader.end(), trailer.begin(), trailer.end());
  return true;
}

std::string Percent(size_t part, size_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// A size in bytes as people read it: 934 bytes, 12.3 KB, 2.4 MB.
std::string Size(size_t bytes) {
  char text[32];
  if (bytes < 1000) return Grouped(bytes) + " bytes";
  const bool mega = bytes >= 1000 * 1000;
  std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / (mega ? 1e6 : 1e3), mega ? "MB" : "KB");
  return text;
}

// What a bind made, on standard error: "notes: 1,234 lines, 5 sections,
// text block 20,345 bytes (45% of the text), reader 2.4 MB".
void PrintSummary(const Options& o, const Manuscript& m, const BindStats& s, size_t readerBytes) {
  const std::string name = !o.output.empty() ? o.output : !o.image.empty() ? o.image : o.pieces;
  const int sections = m.header.sectionCount;
  const int percent = s.plainBytes == 0 ? 0 : static_cast<int>((s.textBytes * 100 + s.plainBytes / 2) / s.plainBytes);
  std::string summary = Cat(name, ": ", Grouped(s.lines), s.lines == 1 ? " line, " : " lines, ", sections,
                            sections == 1 ? " section, " : " sections, ", "text block ", Grouped(s.textBytes),
                            " bytes (", percent, "% of the text)");
  if (!o.output.empty()) summary += ", reader " + Size(readerBytes);
  std::fprintf(stderr, "%s\n", Escaped(summary).c_str());
}

void PrintStats(const std::string& name, const BindStats& s) {
  std::printf("%s: %zu lines, %zu bytes of source\n", Escaped(name).c_str(), s.lines, s.sourceBytes);
  std::printf("  plain text    %6zu bytes (PC characters and style codes, a CR per line)\n", s.plainBytes);
  std::printf("  uncompressed  %6zu bytes (%s of the plain text)\n", s.uncompressedBytes,
              Percent(s.uncompressedBytes, s.plainBytes).c_str());
  std::printf("  text block    %6zu bytes (%s of the plain text), %s\n", s.textBytes,
              Percent(s.textBytes, s.plainBytes).c_str(), s.compressed ? "compressed" : "not compressed");
  std::printf("  word table    %6zu of 128 entries in use; literal lines: %zu; TABs: %zu\n", s.words,
              s.literalLines, s.tabs);
  std::printf("  limit         %6zu bytes (%s used)\n", kMaxTextSize, Percent(s.textBytes, kMaxTextSize).c_str());
}

// The files that the outputs of a bind would be, in the order of writing.
std::vector<fs::path> OutputPaths(const Options& o) {
  std::vector<fs::path> paths;
  if (!o.image.empty()) paths.emplace_back(o.image);
  if (!o.pieces.empty()) {
    for (const char* piece : {"header.bin", "text.bin", "words.bin"}) paths.push_back(fs::path(o.pieces) / piece);
  }
  if (!o.output.empty()) paths.emplace_back(o.output);
  return paths;
}

// Refuses outputs that would replace the source or the reader.
bool CheckBindOutputs(const Options& o) {
  std::vector<Input> inputs;
  if (o.source == "-") {
    NoteStandardInput(inputs);
  } else {
    NoteInput(inputs, o.source, "the source");
  }
  if (!o.output.empty()) NoteInput(inputs, ReaderPath(o), "the reader that -o copies");
  return CheckOutputs(OutputPaths(o), inputs);
}

// The format of a source: --from, else by its name or its content.
Format FormatOf(const Options& o, std::string_view source) {
  if (o.from != Format::guess) return o.from;
  const std::string extension = fs::path(o.source).extension().string();
  if (extension == ".md" || extension == ".markdown") return Format::markdown;
  return LooksLikeManual(source) ? Format::man : Format::text;
}

// A Markdown text or manual page larger than this cannot fit a manuscript: a
// text block holds half a megabyte of characters at the very most (eight to
// a byte), and markup seldom doubles a text. Laid out, each source byte
// takes a hundred or more in memory, so the bound also bounds that.
constexpr size_t kMostFormattedSource = size_t{1} << 20;

// Binds the source in its format; the messages name the source's places.
bool BindAnyFormat(const Options& o, std::string_view source, Manuscript& manuscript, BindStats& stats) {
  const std::string name = o.source == "-" ? "<stdin>" : o.source;
  const std::string title = o.source == "-" ? "" : fs::path(o.source).stem().string();
  const BindOptions& options = o.bind;
  std::vector<Diagnostic> diagnostics;
  bool bound = false;
  const Format format = FormatOf(o, source);
  if (format == Format::text) {
    BindOptions text = options;
    text.suggestWrap = true;
    bound = BindSource(source, title, manuscript, diagnostics, text, &stats);
  } else if (source.size() > kMostFormattedSource) {
    diagnostics.push_back(Diagnostic{true, 0, 0,
                                     Cat("the source is ", Grouped(source.size()), " bytes; a Markdown text or manual "
                                         "page over ", Grouped(kMostFormattedSource), " bytes cannot fit one "
                                         "manuscript (", Grouped(kMaxTextSize), " bytes of text)")});
  } else {
    Translation translation;
    const FrontOptions front{.width = o.pageWidth, .sectionLevels = o.sectionLevels};
    if (format == Format::markdown) {
      TranslateMarkdown(source, front, translation);
    } else {
      TranslateManual(source, front, translation);
    }
    const bool translated = std::none_of(translation.diagnostics.begin(), translation.diagnostics.end(),
                                         [](const Diagnostic& d) { return d.error; });
    if (translated || !translation.markup.empty()) {  // else there is nothing to bind
      BindOptions markup = options;
      markup.wrapWidth = 0;  // paragraphs come wrapped; code blocks and manual lines stay as they are
      bound = BindSource(translation.markup, title, manuscript, diagnostics, markup, &stats) && translated;
      stats.sourceBytes = source.size();
      PlaceDiagnostics(translation, diagnostics);
    }
    diagnostics.insert(diagnostics.begin(), translation.diagnostics.begin(), translation.diagnostics.end());
  }
  for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(name, d).c_str());
  return bound;
}

// Runs the reader with the manuscript from a file that lives only in memory.
int View(const Options& o, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> reader;
  if (!MakeReader(o, image, reader)) return 1;
  const int fd = ::memfd_create("quire-view", MFD_CLOEXEC);
  if (fd < 0) {
    std::perror("quire-bind: cannot make the reader in memory");
    return 1;
  }
  for (size_t done = 0; done < reader.size();) {
    const ssize_t n = ::write(fd, reader.data() + done, reader.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror("quire-bind: cannot make the reader in memory");
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  // A source piped in leaves standard input at its end: the reader's keys
  // come from the terminal itself then.
  if (!::isatty(STDIN_FILENO)) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (tty >= 0) {
      ::dup2(tty, STDIN_FILENO);
      ::close(tty);
    }
  }
  char name[] = "quire";
  char* const argv[] = {name, nullptr};
  ::fexecve(fd, argv, environ);
  std::perror("quire-bind: cannot run the reader");
  return 1;
}

// Reads the source and decodes it to UTF-8 text; false after saying why it
// cannot be bound.
bool ReadText(const Options& o, const std::string& name, std::string& text) {
  std::FILE* stream = o.source == "-" ? stdin : std::fopen(o.source.c_str(), "rb");
  SourceBytes bytes;
  const bool read = stream != nullptr && ReadSourceBytes(stream, HasByteLineEnds(o.encoding), bytes);
  const int error = errno;
  if (stream != nullptr && stream != stdin) std::fclose(stream);
  if (!read) {
    return Refuse("cannot read " + name + ": " + std::strerror(error));
  }
  if (bytes.binaryAt > 0) {
    std::fprintf(stderr, "%s: error: not a text file (binary data at byte %s)\n", Escaped(name).c_str(),
                 Grouped(bytes.binaryAt).c_str());
    return false;
  }
  if (bytes.certain) {
    std::fprintf(stderr, "%s\n", FormatDiagnostic(name, *bytes.certain).c_str());
    return false;
  }
  DecodedText decoded;
  const bool decodedOk = DecodeSource(bytes.bytes, o.encoding, decoded);
  for (const Diagnostic& d : decoded.diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(name, d).c_str());
  text = std::move(decoded.text);
  return decodedOk;
}

int Bind(const Options& o) {
  if (!CheckBindOutputs(o)) return 1;
  const std::string name = o.source == "-" ? "<stdin>" : o.source;
  std::string source;
  if (!ReadText(o, name, source)) return 1;
  Manuscript manuscript;
  BindStats stats;
  if (!BindAnyFormat(o, source, manuscript, stats)) return 1;
  if (o.stats) PrintStats(name, stats);
  const std::vector<uint8_t> image = JoinPieces(manuscript);
  if (o.view) return View(o, image);
  const std::vector<fs::path> paths = OutputPaths(o);
  std::vector<Output> outputs;
  if (!o.image.empty()) outputs.push_back(Output{o.image, image});
  if (!o.pieces.empty()) {
    std::error_code ec;
    fs::create_directories(o.pieces, ec);
    if (ec) {
      Refuse("cannot make " + o.pieces + ": " + ec.message());
      return 1;
    }
    outputs.push_back(Output{paths[outputs.size()], WriteHeader(manuscript.header)});
    outputs.push_back(Output{paths[outputs.size()], manuscript.text});
    outputs.push_back(Output{paths[outputs.size()], WriteWordTable(manuscript.words)});
  }
  size_t readerBytes = 0;
  if (!o.output.empty()) {
    Output reader{o.output, {}, true};
    if (!MakeReader(o, image, reader.bytes)) return 1;
    readerBytes = reader.bytes.size();
    outputs.push_back(std::move(reader));
  }
  if (outputs.empty()) return 0;  // --stats alone
  if (!WriteAll(std::move(outputs))) return 1;
  if (!o.quiet) PrintSummary(o, manuscript, stats, readerBytes);
  return 0;
}

// The manuscript of a pieces directory, an image or a bound reader.
bool LoadAny(const std::string& path, Manuscript& m, std::string& error) {
  std::vector<uint8_t> header, text, words, file;
  if (fs::is_directory(path)) {
    const fs::path dir = path;
    if (!ReadWholeFile(dir / "header.bin", header) || !ReadWholeFile(dir / "text.bin", text) ||
        !ReadWholeFile(dir / "words.bin", words)) {
      error = "cannot read header.bin, text.bin and words.bin in it";
      return false;
    }
    return LoadManuscript(header, text, words, m, error);
  }
  if (!ReadWholeFile(path, file)) {
    error = std::string("cannot read it: ") + std::strerror(errno);
    return false;
  }
  if (const auto appended = FindTrailer(file)) {
    return LoadManuscriptImage(std::span(file).subspan(appended->offset, appended->length), m, error);
  }
  // A reader that had a manuscript appended but whose trailer is not sound.
  if (const std::optional<size_t> record = FindProgramEndRecord(file)) {
    const uint64_t program = ReadProgramLength(file, *record);
    AppendedImage image;
    if (program != 0 && program <= file.size() &&
        !CheckAppendedPart(std::span(file).subspan(static_cast<size_t>(program)), program, image, error)) {
      error = "the reader's manuscript is damaged: " + error;
      return false;
    }
  }
  if (file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F') {
    error = "a program that carries no manuscript";
    return false;
  }
  return LoadManuscriptImage(file, m, error);
}

int Dump(const Options& o) {
  std::vector<Input> inputs;
  NoteInput(inputs, o.source, "the manuscript to dump");
  for (const char* piece : {"header.bin", "text.bin", "words.bin"}) {
    NoteInput(inputs, (fs::path(o.source) / piece).string(), "a piece of the manuscript to dump");
  }
  if (!o.output.empty() && !CheckOutputs({fs::path(o.output)}, inputs)) return 1;
  Manuscript manuscript;
  std::string error;
  if (!LoadAny(o.source, manuscript, error)) {
    Refuse(o.source + ": error: " + error);
    return 1;
  }
  std::vector<Diagnostic> diagnostics;
  const std::string text = DumpSource(manuscript, diagnostics);
  for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(o.source, d).c_str());
  if (o.output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return WriteAll({Output{o.output, std::vector<uint8_t>(text.begin(), text.end())}}) ? 0 : 1;
}

// Help or version on standard output; a failed write is an error.
int Inform(const Options& o) {
  if (o.help) {
    std::fputs(kUsage, stdout);
  } else {
    std::puts("quire-bind " QUIRE_VERSION);
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.help || o.version) return Inform(o);
  if (!o.dump && !ReadBindOptions(o)) return 2;
  return o.dump ? Dump(o) : Bind(o);
}
