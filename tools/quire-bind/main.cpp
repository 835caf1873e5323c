// quire-bind: turns a marked-up text into a manuscript, written as a
// standalone reader (-o), as its three pieces (--pieces DIR) or as one image
// file (--image FILE).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bind.h"
#include "manuscript/appended.h"

namespace fs = std::filesystem;
using namespace quire;

namespace {

constexpr char kUsage[] =
    "usage: quire-bind SOURCE [-o READER] [--pieces DIR] [--image FILE] [--reader PATH]\n"
    "  -o READER      write a standalone reader that opens on SOURCE\n"
    "  --pieces DIR   write header.bin, text.bin and words.bin into DIR\n"
    "  --image FILE   write the manuscript image (the three pieces joined)\n"
    "  --reader PATH  the reader to copy for -o (default: quire beside quire-bind)\n";

struct Options {
  std::string source, output, pieces, image, reader;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "-o") {
      if (!value(o.output)) return false;
    } else if (arg == "--pieces") {
      if (!value(o.pieces)) return false;
    } else if (arg == "--image") {
      if (!value(o.image)) return false;
    } else if (arg == "--reader") {
      if (!value(o.reader)) return false;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return false;
    } else if (o.source.empty()) {
      o.source = arg;
    } else {
      return false;
    }
  }
  return !o.source.empty() && !(o.output.empty() && o.pieces.empty() && o.image.empty());
}

// Writes bytes to path through a temporary file, so a failure leaves nothing.
bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes, bool executable) {
  const fs::path temporary = path.string() + ".quire-bind-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  if (executable) ::chmod(temporary.c_str(), 0755);
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// The reader to copy: --reader, else quire beside this program.
std::string ReaderPath(const Options& o) {
  if (!o.reader.empty()) return o.reader;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "quire").string();
}

bool WriteReader(const Options& o, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> reader;
  const std::string path = ReaderPath(o);
  if (!ReadWholeFile(path, reader)) {
    std::fprintf(stderr, "quire-bind: cannot read the reader %s\n", path.c_str());
    return false;
  }
  // A reader that already carries a manuscript gives its plain program.
  if (const auto old = FindTrailer(reader)) reader.resize(old->offset);
  const uint64_t offset = reader.size();
  reader.insert(reader.end(), image.begin(), image.end());
  const std::vector<uint8_t> trailer = MakeTrailer(offset, image.size());
  reader.insert(reader.end(), trailer.begin(), trailer.end());
  if (!WriteFileAtomically(o.output, reader, true)) {
    std::fprintf(stderr, "quire-bind: cannot write %s\n", o.output.c_str());
    return false;
  }
  return true;
}

bool WritePieces(const Options& o, const Manuscript& m) {
  std::error_code ec;
  fs::create_directories(o.pieces, ec);
  const fs::path dir = o.pieces;
  if (!WriteFileAtomically(dir / "header.bin", WriteHeader(m.header), false) ||
      !WriteFileAtomically(dir / "text.bin", m.text, false) ||
      !WriteFileAtomically(dir / "words.bin", WriteWordTable(m.words), false)) {
    std::fprintf(stderr, "quire-bind: cannot write the pieces into %s\n", o.pieces.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(o.source, bytes)) {
    std::fprintf(stderr, "quire-bind: cannot read %s\n", o.source.c_str());
    return 1;
  }
  const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Manuscript manuscript;
  std::vector<Diagnostic> diagnostics;
  const bool bound = BindSource(source, fs::path(o.source).stem().string(), manuscript, diagnostics);
  for (const Diagnostic& d : diagnostics) {
    std::fprintf(stderr, "%s\n", FormatDiagnostic(o.source, d).c_str());
  }
  if (!bound) return 1;
  const std::vector<uint8_t> image = JoinPieces(manuscript);
  if (!o.image.empty() && !WriteFileAtomically(o.image, image, false)) {
    std::fprintf(stderr, "quire-bind: cannot write %s\n", o.image.c_str());
    return 1;
  }
  if (!o.pieces.empty() && !WritePieces(o, manuscript)) return 1;
  if (!o.output.empty() && !WriteReader(o, image)) return 1;
  return 0;
}
