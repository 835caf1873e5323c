// quire-bind: turns a marked-up text, a Markdown text or a formatted manual
// page into a manuscript, written as a standalone reader (-o), as its three
// pieces (--pieces DIR) or as one image file (--image FILE), or opened at
// once in a reader that lives only in memory (--view); --dump turns any of
// these back into a source text.
// This file reads the command line: the usage, the table of options and its
// walk. The rules on combining options are in option_rules.cpp, the runs in
// bind_run.cpp and dump_run.cpp.
#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "options.h"
#include "runs.h"
#include "standalone.h"

using namespace quire;

namespace {

constexpr char kUsage[] =
    "usage: quire-bind SOURCE [-o READER [--target MACHINE]] [--pieces DIR] [--image FILE]\n"
    "                  [--reader PATH] [--from FORMAT] [--wrap] [--width N] [--section-levels N]\n"
    "                  [--strict] [--tilde C|error] [--kind KIND] [--encoding NAME] [--stats]\n"
    "                  [--no-compress] [-q]\n"
    "       quire-bind --view SOURCE... [--from FORMAT] [--width N] [--section-levels N]\n"
    "                  [--scheme N]\n"
    "       quire-bind --dump MANUSCRIPT [-o FILE]\n"
    "       quire-bind --targets\n"
    "Turns a text into a manuscript for the reader quire, and a standalone reader.\n"
    "\n"
    "  SOURCE          a text in UTF-8, else read as Windows-1252 ('-': standard input)\n"
    "  --from FORMAT   text, markdown or man (default: markdown for .md and\n"
    "                  .markdown, man for text with overstrikes, else text); pieces\n"
    "                  (SOURCE a folder of header.bin, text.bin and words.bin) or\n"
    "                  image: a manuscript made elsewhere, checked and attached as it is\n"
    "  --section-levels N  Markdown headings of levels 1 to N begin sections (2)\n"
    "  --view          open the bound text in the reader here, writing no file;\n                  several sources are one text, a section each\n"
    "  --scheme N      the colour scheme the reader opens in with --view (0 to 18)\n"
    "  -o READER       write a standalone reader that opens on SOURCE\n"
    "  --pieces DIR    write header.bin, text.bin and words.bin into DIR\n"
    "  --image FILE    write the manuscript image (the three pieces joined)\n"
    "  --reader PATH   the reader to copy for -o (default: quire beside quire-bind,\n"
    "                  else the installed one)\n"
    "  --target MACHINE  the machine that the reader -o writes is for: x86_64 or\n"
    "                  aarch64 (default: this machine's)\n"
    "  --targets       list the machines' readers that -o can copy, and where\n"
    "  --wrap          break text lines wider than the page (80 columns less the\n"
    "                  margin) at spaces, as Markdown paragraphs always are\n"
    "  --width N       the page width for wrapping, 1 to 255 (implies --wrap)\n"
    "  --strict        refuse characters the PC set lacks instead of putting stand-ins\n"
    "  --tilde C       put C for '~', which the reader hides (default \u2248; error: refuse '~')\n"
    "  --kind KIND     classic (the PC set, with stand-ins) or unicode (any text as it is)\n"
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
    {"--target", &Options::target, nullptr},  {"--targets", nullptr, &Options::targets},
    {"--kind", &Options::kind, nullptr},      {"--scheme", &Options::scheme, nullptr},
};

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
        o.moreSources.push_back(arg);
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
      (o.source.empty() ? o.source : o.moreSources.emplace_back()) = arg;
    } else if (spec->flag != nullptr) {
      if (joined) return Refuse(arg + " takes no value");
      o.*spec->flag = true;
      if (o.help || o.version || o.targets) return true;
    } else if (joined) {
      o.*spec->value = value;
    } else if (i + 1 < argc) {
      o.*spec->value = argv[++i];
    } else {
      return Refuse(arg + " needs a value");
    }
  }
  return CheckCombination(o);
}

// Help or version on standard output; a failed write is an error.
int Inform(const Options& o) {
  if (o.help) {
    std::fputs(kUsage, stdout);
  } else {
    std::fputs("quire-bind " QUIRE_VERSION "\n"
               "Copyright 2026 The Quire developers; free software under the MIT licence.\n",
               stdout);
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A bind makes and frees arrays of a megabyte or so one after another:
  // with this much room kept at the heap's top, the next ones reuse their
  // pages rather than fault new ones in (a classic bind of the largest
  // text faulted 1,620 pages, now 1,060).
  mallopt(M_TOP_PAD, 4 << 20);
#endif
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.help || o.version) return Inform(o);
  if (o.targets) return ListTargets();
  if (!o.dump && !ReadBindOptions(o)) return 2;
  return o.dump ? Dump(o) : Bind(o);
}
