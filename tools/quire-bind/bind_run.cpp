// A bind from the command line: the outputs checked against the inputs,
// the source read and decoded, bound in its format, and the outputs written
// all or none, with a summary (or the figures of --stats) after.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "front.h"
#include "manuscript/appended.h"
#include "manuscript/line_decoder.h"
#include "manuscript/unicode.h"
#include "message/message.h"
#include "outputs.h"
#include "runs.h"
#include "source_text.h"
#include "standalone.h"
#include <unistd.h>

#include "stream_view.h"
#include "view.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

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
// text block 20,345 bytes (45% of the text), reader 2.4 MB", with " for
// aarch64" after a reader for another machine.
void PrintSummary(const Options& o, const Manuscript& m, const BindStats& s, size_t readerBytes) {
  const std::string name = !o.output.empty() ? o.output : !o.image.empty() ? o.image : o.pieces;
  const int sections = SectionCount(m);
  const int percent = s.plainBytes == 0 ? 0 : static_cast<int>((s.textBytes * 100 + s.plainBytes / 2) / s.plainBytes);
  std::string summary = Cat(name, ": ", Grouped(s.lines), s.lines == 1 ? " line, " : " lines, ", sections,
                            sections == 1 ? " section, " : " sections, ", "text block ", Grouped(s.textBytes),
                            " bytes (", percent, "% of the text)");
  if (!o.output.empty()) {
    summary += ", reader " + Size(readerBytes);
    if (&TargetOf(o) != &OwnTarget()) summary += Cat(" for ", TargetOf(o).name);
  }
  summary += s.kind == ManuscriptKind::Unicode ? "; Unicode: " + s.why : "; classic";
  if (s.kind == ManuscriptKind::Classic && !s.why.empty()) summary += ": " + s.why;
  std::fprintf(stderr, "%s\n", Escaped(summary).c_str());
}

void PrintUnicodeStats(const std::string& name, const BindStats& s) {
  std::printf("%s: %zu lines, %zu bytes of source\n", Escaped(name).c_str(), s.lines, s.sourceBytes);
  std::printf("  kind          Unicode: %s\n", Escaped(s.why).c_str());
  std::printf("  plain text    %6zu bytes (UTF-8 and style codes, an LF per line)\n", s.plainBytes);
  std::printf("  text block    %6zu bytes (%s of the plain text) in %zu compressed pieces\n", s.textBytes,
              Percent(s.textBytes, s.plainBytes).c_str(), s.pieces);
}

void PrintStats(const std::string& name, const BindStats& s) {
  if (s.kind == ManuscriptKind::Unicode) {
    PrintUnicodeStats(name, s);
    return;
  }
  std::printf("%s: %zu lines, %zu bytes of source\n", Escaped(name).c_str(), s.lines, s.sourceBytes);
  std::printf("  kind          classic%s%s\n", s.why.empty() ? "" : ": ", Escaped(s.why).c_str());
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
constexpr const char* kPieceNames[] = {"header.bin", "text.bin", "words.bin"};

std::vector<fs::path> OutputPaths(const Options& o) {
  std::vector<fs::path> paths;
  if (!o.image.empty()) paths.emplace_back(o.image);
  if (!o.pieces.empty()) {
    for (const char* piece : kPieceNames) paths.push_back(fs::path(o.pieces) / piece);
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
  if (o.from == Format::pieces) {
    for (const char* piece : kPieceNames) NoteInput(inputs, (fs::path(o.source) / piece).string(), "a piece");
  }
  return CheckOutputs(OutputPaths(o), inputs);
}

// The format of a source: --from, else by its name or its content.
Format FormatOf(const Options& o, std::string_view source) {
  if (o.from != Format::guess) return o.from;
  if (NamedMarkdown(o.source)) return Format::markdown;
  return LooksLikeManual(source) ? Format::man : Format::text;
}

// The day of the bind, in UTC: the one SOURCE_DATE_EPOCH gives when it is
// a number of seconds (so that a build that binds is reproducible), else
// today, with a warning when it is set to something else.
std::string BindDate() {
  std::time_t when = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view text = epoch;
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && seconds >= 0) {
      when = static_cast<std::time_t>(seconds);
    } else {
      std::fprintf(stderr, "quire-bind: warning: SOURCE_DATE_EPOCH '%s' is not a number of seconds; the info "
                           "lines give today's date\n", Escaped(text).c_str());
    }
  }
  std::tm day{};
  char date[32] = "";
  if (gmtime_r(&when, &day) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d", &day);
  return date;
}

// The information lines a text without @info lines gets: the sources'
// file names, the day and the version.
DefaultInfo DefaultInfoFor(const std::vector<std::string>& sources) {
  std::string names;
  for (const std::string& source : sources) {
    names += names.empty() ? "" : ", ";
    names += source == "-" ? "standard input" : fs::path(source).filename().string();
  }
  return DefaultInfo{.wanted = true, .source = names, .date = BindDate(), .version = QUIRE_VERSION};
}

// Binds the source in its format; the messages name the source's places.
bool BindAnyFormat(const Options& o, std::string_view source, Manuscript& manuscript, BindStats& stats) {
  const std::string name = o.source == "-" ? "<stdin>" : o.source;
  const std::string title = o.source == "-" ? "" : fs::path(o.source).stem().string();
  BindOptions options = o.bind;
  options.defaultInfo = DefaultInfoFor({o.source});
  std::vector<Diagnostic> diagnostics;
  bool bound = false;
  const Format format = FormatOf(o, source);
  if (format == Format::text) {
    BindOptions text = options;
    text.suggestWrap = true;
    bound = BindSource(source, title, manuscript, diagnostics, text, &stats);
  } else if (options.kind == KindChoice::kClassic && source.size() > kMostFormattedSource) {
    diagnostics.push_back(Diagnostic{true, 0, 0,
                                     Cat("the source is ", Grouped(source.size()), " bytes; a Markdown text or manual "
                                         "page over ", Grouped(kMostFormattedSource), " bytes cannot fit one "
                                         "manuscript (", Grouped(kMaxTextSize), " bytes of text)")});
  } else if (source.size() > kMostFormattedUnicodeSource) {
    diagnostics.push_back(Diagnostic{true, 0, 0,
                                     Cat("the source is ", Grouped(source.size()), " bytes; a Markdown text or manual "
                                         "page is laid out up to ", Grouped(kMostFormattedUnicodeSource), " bytes")});
  } else {
    // Struck text is marked for the kind written: hyphens unless it is the
    // Unicode kind. Without --kind that is known only once the text is bound,
    // so a struck text that turns out Unicode is laid out again with the stroke.
    const auto bindMarkup = [&](KindChoice kind, std::vector<Diagnostic>& said, Translation& translation) {
      const FrontOptions front{.width = o.pageWidth,
                               .sectionLevels = o.sectionLevels,
                               .strike = kind == KindChoice::kUnicode ? StrikeMark::kCombiningStroke
                                                                      : StrikeMark::kHyphenedWords,
                               .widths = kind == KindChoice::kClassic ? WidthRule::kStandIns : WidthRule::kDisplay,
                               .mostMarkdownBytes = kind == KindChoice::kClassic ? kMostMarkdownBytes
                                                                                 : kMostUnicodeMarkdownBytes};
      if (format == Format::markdown) {
        TranslateMarkdown(source, front, translation);
      } else {
        TranslateManual(source, front, translation);
      }
      const bool translated = std::none_of(translation.diagnostics.begin(), translation.diagnostics.end(),
                                           [](const Diagnostic& d) { return d.error; });
      bool done = false;
      if (translated || !translation.markup.empty()) {  // else there is nothing to bind
        BindOptions markup = options;
        markup.kind = kind;
        markup.wrapWidth = 0;  // paragraphs come wrapped; code blocks and manual lines stay as they are
        done = BindSource(translation.markup, title, manuscript, said, markup, &stats) && translated;
        stats.sourceBytes = source.size();
        PlaceDiagnostics(translation, said);
      }
      said.insert(said.begin(), translation.diagnostics.begin(), translation.diagnostics.end());
      return done;
    };
    Translation translation;
    bound = bindMarkup(options.kind, diagnostics, translation);
    if (bound && options.kind == KindChoice::kFitting && translation.struck && stats.kind == ManuscriptKind::Unicode) {
      const std::string why = stats.why;  // of the text itself, not of its strokes
      std::vector<Diagnostic> stroked;
      Translation again;
      bound = bindMarkup(KindChoice::kUnicode, stroked, again);
      diagnostics = std::move(stroked);
      stats.why = why;
    }
  }
  for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(name, d).c_str());
  return bound;
}

// The limits that reading the source stops at, for the kinds the bind may write.
SourceLimits LimitsOf(const Options& o) {
  if (o.bind.kind == KindChoice::kClassic) return SourceLimits{};
  return SourceLimits{.textLines = kMaxUnicodeLines, .bytes = kMostUnicodeSourceBytes, .unicode = true};
}

// A source read and decoded: its UTF-8 text is the bytes read when they
// are that already (the usual case, which then takes no copy), else the
// decoded text.
struct SourceText {
  SourceBytes read;
  std::string decoded;
  std::string_view text;
};

// Reads the source and decodes it to UTF-8 text; false after saying why it
// cannot be bound.
bool ReadText(const Options& o, const std::string& name, SourceText& source) {
  std::FILE* stream = o.source == "-" ? stdin : std::fopen(o.source.c_str(), "rb");
  SourceBytes bytes;
  const bool read = stream != nullptr && ReadSourceBytes(stream, HasByteLineEnds(o.encoding), bytes, false, LimitsOf(o));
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
  if (IsDecodedAlready(bytes.bytes, o.encoding)) {
    source.read = std::move(bytes);
    source.text = std::string_view(reinterpret_cast<const char*>(source.read.bytes.data()), source.read.bytes.size());
    return true;
  }
  DecodedText decoded;
  const bool decodedOk = DecodeSource(bytes.bytes, o.encoding, decoded);
  for (const Diagnostic& d : decoded.diagnostics) std::fprintf(stderr, "%s\n", FormatDiagnostic(name, d).c_str());
  source.decoded = std::move(decoded.text);
  source.text = source.decoded;
  return decodedOk;
}

// Binds the sources in memory and opens the reader on them; what makes the
// text shown differ from the sources is said first, and nothing else.
// Struck Markdown in a view: the classic kind holds no stroke, so its
// words stand between hyphens only where the classic kind is asked for;
// else each struck character takes the stroke, which shows the line
// through it, and a view of struck text so binds the Unicode kind.
StrikeMark StrikeOfView(KindChoice kind) {
  return kind == KindChoice::kClassic ? StrikeMark::kHyphenedWords : StrikeMark::kCombiningStroke;
}

int ViewSources(const Options& o) {
  std::vector<std::string> sources{o.source};
  sources.insert(sources.end(), o.moreSources.begin(), o.moreSources.end());
  BindOptions bind = o.bind;
  bind.defaultInfo = DefaultInfoFor(sources);
  bind.defaultInfo.viewed = true;
  const ViewRequest request{.sources = sources, .from = o.format, .encoding = o.encoding,
                            .front = FrontOptions{.width = o.pageWidth, .sectionLevels = o.sectionLevels,
                                                  .strike = StrikeOfView(bind.kind),
                                                  .widths = bind.kind == KindChoice::kClassic ? WidthRule::kStandIns
                                                                                              : WidthRule::kDisplay,
                                                  .mostMarkdownBytes = bind.kind == KindChoice::kClassic
                                                                           ? kMostMarkdownBytes
                                                                           : kMostUnicodeMarkdownBytes},
                            .bind = bind, .manualPiped = std::getenv("MAN_PN") != nullptr,
                            .writeTo = ::isatty(STDOUT_FILENO) ? -1 : STDOUT_FILENO};
  // Written to no terminal, a text that stands as it is is written without
  // a reader: the reader is looked at only when it is to run.
  ViewReaderCheck check;
  if (::isatty(STDOUT_FILENO) && StreamsMarkdown(request)) {
    const int status = ViewMarkdownGrowing(o, request, check);
    if (status >= 0) return status;
  }
  FileLook look;
  if (StreamsInput(request) || (::isatty(STDOUT_FILENO) && StreamsFile(request, look))) {
    const int status = request.sources.front() == "-" ? ViewArriving(o, request, check)
                                                       : ViewFileGrowing(o, request, look, check);
    if (status >= 0) return status;
  }
  ViewResult result;
  if (!BindForViewing(request, result)) return 1;
  if (result.written) return 0;
  for (const std::string& change : result.changes) std::fprintf(stderr, "%s\n", Escaped(change).c_str());
  return View(o, result.image, check);
}

// The image of the three pieces in dir as they are (the header block, the
// word table, the text block), each of its size.
bool ReadPieces(const fs::path& dir, std::vector<uint8_t>& image, std::string& error) {
  std::vector<uint8_t> header, text, words;
  if (!ReadWholeFile(dir / "header.bin", header) || !ReadWholeFile(dir / "text.bin", text) ||
      !ReadWholeFile(dir / "words.bin", words)) {
    error = "cannot read header.bin, text.bin and words.bin in it";
    return false;
  }
  if (header.size() != kHeaderSize || words.size() != kWordTableSize) {
    error = Cat("header.bin has ", Grouped(header.size()), " bytes and words.bin ", Grouped(words.size()),
                "; a header block has ", Grouped(kHeaderSize), " and a word table ", Grouped(kWordTableSize));
    return false;
  }
  image = std::move(header);
  image.insert(image.end(), words.begin(), words.end());
  image.insert(image.end(), text.begin(), text.end());
  return true;
}

// The outputs that -o, --image and --pieces ask for, made from a
// manuscript's image (a classic image is the header block, the word table
// and the text block one after the other, so the pieces are its slices);
// false once one cannot be made, after saying why.
bool OutputsOf(const Options& o, const std::vector<uint8_t>& image, std::vector<Output>& outputs,
               size_t& readerBytes) {
  if (!o.image.empty()) outputs.push_back(Output{o.image, image});
  if (!o.pieces.empty()) {
    std::error_code ec;
    fs::create_directories(o.pieces, ec);
    if (ec) return Refuse("cannot make " + o.pieces + ": " + ec.message());
    const auto at = image.begin();
    const auto text = at + kHeaderSize + kWordTableSize;
    outputs.push_back(Output{fs::path(o.pieces) / kPieceNames[0], {at, at + kHeaderSize}});
    outputs.push_back(Output{fs::path(o.pieces) / kPieceNames[1], {text, image.end()}});
    outputs.push_back(Output{fs::path(o.pieces) / kPieceNames[2], {at + kHeaderSize, text}});
  }
  if (!o.output.empty()) {
    Output reader{o.output, {}, true};
    if (!MakeReader(o, image, reader.bytes)) return false;
    readerBytes = reader.bytes.size();
    outputs.push_back(std::move(reader));
  }
  return true;
}

// A manuscript made elsewhere, its pieces or its image checked as the
// reader's loader checks them and attached byte for byte: nothing is bound
// again, so every byte and field the loader takes stays as it was made.
int Attach(const Options& o) {
  if (!CheckBindOutputs(o)) return 1;
  std::vector<uint8_t> image;
  std::string error;
  bool read = false;
  if (o.from == Format::pieces) {
    read = ReadPieces(o.source, image, error);
  } else if (!(read = !fs::is_directory(o.source) && ReadWholeFile(o.source, image))) {
    error = fs::is_directory(o.source) ? "a folder, not an image" : std::string("cannot read it: ") + std::strerror(errno);
  }
  Manuscript manuscript;
  if (!read || !LoadManuscriptImage(image, manuscript, error)) {
    Refuse(o.source + ": error: " + error);
    return 1;
  }
  if (!o.pieces.empty() && manuscript.kind != ManuscriptKind::Classic) {
    Refuse("--pieces writes the classic kind's three pieces; this image is of the Unicode kind");
    return 1;
  }
  std::vector<Output> outputs;
  size_t readerBytes = 0;
  if (!OutputsOf(o, image, outputs, readerBytes) || !WriteAll(std::move(outputs))) return 1;
  if (!o.quiet) {
    const std::string name = !o.output.empty() ? o.output : !o.image.empty() ? o.image : o.pieces;
    std::string summary = Cat(name, ": ", Grouped(image.size()), " bytes of manuscript attached as they are");
    if (!o.output.empty()) summary += ", reader " + Size(readerBytes);
    std::fprintf(stderr, "%s\n", Escaped(summary).c_str());
  }
  return 0;
}

}  // namespace

int Bind(const Options& o) {
  if (o.from == Format::pieces || o.from == Format::image) return Attach(o);
  if (o.view) return ViewSources(o);
  if (!CheckBindOutputs(o)) return 1;
  const std::string name = o.source == "-" ? "<stdin>" : o.source;
  SourceText read;
  if (!ReadText(o, name, read)) return 1;
  Manuscript manuscript;
  BindStats stats;
  if (!BindAnyFormat(o, read.text, manuscript, stats)) return 1;
  read = SourceText{};  // not needed for the outputs, which hold the image again
  if (o.stats) PrintStats(name, stats);
  if (!o.pieces.empty() && manuscript.kind != ManuscriptKind::Classic) {
    return Refuse("--pieces writes the classic kind's three pieces; this text is bound as the Unicode kind "
                  "(--image writes its image)") ? 0 : 1;
  }
  const std::vector<uint8_t> image = JoinPieces(manuscript);
  std::vector<Output> outputs;
  size_t readerBytes = 0;
  if (!OutputsOf(o, image, outputs, readerBytes)) return 1;
  if (outputs.empty()) return 0;  // --stats alone
  if (!WriteAll(std::move(outputs))) return 1;
  if (!o.quiet) PrintSummary(o, manuscript, stats, readerBytes);
  return 0;
}

}  // namespace quire
