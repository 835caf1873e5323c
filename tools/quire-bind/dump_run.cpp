// A dump from the command line: the manuscript of a pieces directory, an
// image or a bound reader, back to a source text on standard output or in
// a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "manuscript/appended.h"
#include "outputs.h"
#include "runs.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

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
  // Read, not mapped: a file named to a tool may be cut short while it is
  // read. The manuscript reads its pieces in place from this one copy.
  const HeldBytes held = HoldCopy(std::move(file));
  const std::span<const uint8_t> bytes = held.bytes;
  if (const auto appended = FindTrailer(bytes)) {
    return LoadHeldImage({bytes.subspan(appended->offset, appended->length), held.holder}, m, error);
  }
  // A reader that had a manuscript appended but whose trailer is not sound.
  if (const std::optional<size_t> record = FindProgramEndRecord(bytes)) {
    const uint64_t program = ReadProgramLength(bytes, *record);
    AppendedImage image;
    if (program != 0 && program <= bytes.size() &&
        !CheckAppendedPart(bytes.subspan(static_cast<size_t>(program)), program, image, error)) {
      error = "the reader's manuscript is damaged: " + error;
      return false;
    }
  }
  if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
    error = "a program that carries no manuscript";
    return false;
  }
  return LoadHeldImage(held, m, error);
}

}  // namespace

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

}  // namespace quire
