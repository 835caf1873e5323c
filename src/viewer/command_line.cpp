// The command line in the order it is read: information first, then the
// texts to open, each checked here so that a missing file or a folder gets
// a plain answer before the binder is run.
#include "viewer/command_line.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "manuscript/manuscript.h"
#include "message/message.h"
#include "screen/charset.h"
#include "viewer/colours.h"

namespace quire {

namespace {

constexpr char kPlainUsage[] =
    "usage: quire [SCHEME]\n"
    "       quire [SCHEME] [--from FORMAT] FILE...\n"
    "       COMMAND | quire [SCHEME] [--from FORMAT] [-]\n"
    "Shows a text full-screen in the terminal: the built-in guide, a file or\n"
    "several, or what a command writes (as a pager: PAGER=quire, MANPAGER=quire).\n"
    "\n"
    "  SCHEME       a colour scheme from 0 to 18 (default: the text's own); a\n"
    "               number first is the scheme even where a file has its name\n"
    "               (quire ./5 or quire -- 5 opens the file 5)\n"
    "  FILE...      texts, Markdown files or manual pages, opened as one text\n"
    "               with a section for each file (at most 56)\n"
    "  -            standard input, as when it is a pipe and no FILE is named\n"
    "  --from FORMAT  the texts' format: text, markdown or man (default: by\n"
    "               their names and content; a pipe's is text)\n"
    "  -h, --help   show this help and leave\n"
    "  --version    show the version and leave\n"
    "\n"
    "With its output not a terminal, quire writes the text there instead.\n"
    "In the reader F1 or ? lists the keys, and Q leaves.\n"
    "More in quire(1) and quire-bind(1).\n";

constexpr char kBoundUsage[] =
    "Shows the text that was bound into this reader full-screen in the terminal;\n"
    "with its output not a terminal, writes the text there instead.\n"
    "\n"
    "  SCHEME       a colour scheme from 0 to 18 (default: the text's own)\n"
    "  -h, --help   show this help and leave\n"
    "  --version    show the version and leave\n"
    "\n"
    "In the reader F1 or ? lists the keys, and Q leaves.\n";

}  // namespace

void SayProblem(std::string_view text) {
  std::fprintf(stderr, "quire: %s\n", Escaped(text).c_str());
}

namespace {

// Whether a parameter is written as a whole number, as a colour scheme is:
// digits after an optional sign, or '$' and hexadecimal digits.
bool LooksLikeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const bool hex = !text.empty() && text[0] == '$';
  if (hex) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == text.npos;
}

// Says why a text cannot be opened: false.
bool CannotOpen(std::string_view name, std::string_view why) {
  SayProblem(Cat("cannot open ", name, ": ", why));
  return false;
}

// Whether a text named on the command line can be read; false after saying why not.
bool CanOpen(std::string_view name) {
  if (name == "-") return true;
  const std::string path(name);
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return CannotOpen(name, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return CannotOpen(name, "it is a folder");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return CannotOpen(name, std::strerror(errno));
  ::close(fd);
  return true;
}

// Whether a file (or folder) of that name is there, through links.
bool Exists(std::string_view name) {
  struct stat st;
  return ::stat(std::string(name).c_str(), &st) == 0;
}

// The last part of a path ("" for one that ends in '/').
std::string_view FileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path of this program: /proc's, else the one it was started by; empty
// when neither is known, so that no quire-bind of the working folder runs.
// (Plain calls: the file system library would bring the stream and locale
// machinery into every standalone reader.)
std::string OwnPath() {
  char link[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", link, sizeof link);
  if (n > 0 && static_cast<size_t>(n) < sizeof link) return std::string(link, static_cast<size_t>(n));
  const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return started != nullptr ? std::string(started) : std::string();
}

// Binds the texts in memory with the quire-bind beside this program and
// shows them in this reader; returns only when the binder cannot be run. A
// text saved with a paragraph a line is wrapped to the page, so it opens
// rather than being refused for its long lines. A colour scheme given goes
// to the reader, and a format given to the binder.
int ViewTexts(const std::vector<std::string>& texts, std::string_view scheme = {}, std::string_view format = {}) {
  const std::string self = OwnPath();
  const std::string first = texts.front() == "-" ? "standard input" : texts.front();
  if (self.empty()) {
    CannotOpen(first, "this program's own path is unknown");
    return 1;
  }
  const std::string binder = self.substr(0, self.size() - FileName(self).size()) + "quire-bind";
  const std::string& reader = self;
  const std::string schemeWord(scheme), formatWord(format);
  std::vector<const char*> argv = {"quire-bind", "--view", "--wrap", "--reader", reader.c_str()};
  if (!scheme.empty()) argv.insert(argv.end(), {"--scheme", schemeWord.c_str()});
  if (!format.empty()) argv.insert(argv.end(), {"--from", formatWord.c_str()});
  argv.push_back("--");
  for (const std::string& text : texts) argv.push_back(text.c_str());
  argv.push_back(nullptr);
  ::execv(binder.c_str(), const_cast<char* const*>(argv.data()));
  CannotOpen(first, "cannot run " + binder);
  return 1;
}

}  // namespace

std::optional<int> AnswerInformation(std::span<const std::string_view> parameters, bool bound,
                                     std::string_view program) {
  // A bound reader looks at one parameter only; the plain one at every
  // parameter before "--".
  std::string_view parameter;
  for (const std::string_view p : parameters) {
    if (p == "--") break;
    if (p == "--help" || p == "-h" || p == "--version") {
      parameter = p;
      break;
    }
  }
  if (bound && parameters.size() != 1) return std::nullopt;
  const std::string name = Escaped(FileName(program));
  if (parameter == "--help" || parameter == "-h") {
    if (bound) {
      std::printf("usage: %s [SCHEME]\n%s", name.c_str(), kBoundUsage);
    } else {
      std::fputs(kPlainUsage, stdout);
    }
  } else if (parameter == "--version") {
    // The reader's version, whatever text it carries, and its licence.
    std::fputs("quire " QUIRE_VERSION "\n"
               "Copyright 2026 The Quire developers; free software under the MIT licence.\n"
               "A standalone reader also carries the GNU C library (LGPL-2.1) and the GCC\n"
               "runtime: quire(1), under COPYRIGHT, says what that asks of whoever sends one.\n",
               stdout);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

std::optional<int> OpenTexts(std::span<const std::string_view> given) {
  // --from FORMAT (or --from=FORMAT) before "--" is the texts' format.
  std::vector<std::string_view> kept;
  std::string_view format;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string_view p = given[i];
    if (p == "--") {
      kept.insert(kept.end(), given.begin() + static_cast<std::ptrdiff_t>(i), given.end());
      break;
    }
    if (p != "--from" && p.substr(0, 7) != "--from=") {
      kept.push_back(p);
      continue;
    }
    format = p != "--from" ? p.substr(7) : i + 1 < given.size() ? given[++i] : "";
    if (format != "text" && format != "markdown" && format != "man") {
      SayProblem(Cat("--from takes text, markdown or man, not '", format, "'"));
      return 2;
    }
  }
  std::span<const std::string_view> parameters(kept);
  if (parameters.empty()) {
    if (::isatty(STDIN_FILENO)) return std::nullopt;
    return ViewTexts({"-"}, {}, format);
  }
  // A colour scheme alone: the text piped in or redirected from a file,
  // shown in it; else (a terminal, /dev/null) the guide.
  if (parameters.size() == 1 && ReadColourParameter(parameters).given) {
    struct stat input{};
    const bool text = ::fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISREG(input.st_mode));
    if (!text) return std::nullopt;
    return ViewTexts({"-"}, parameters[0], format);
  }
  // A number alone that is no file is a colour out of range: the colour rule answers it.
  if (parameters.size() == 1 && LooksLikeNumber(parameters[0]) && !Exists(parameters[0])) {
    return std::nullopt;
  }
  // A number first, then texts: the texts shown in that colour scheme. As
  // alone, the number is the scheme even where a file has its name (./5, or
  // 5 after "--", names the file); one that is no scheme and no file gets
  // the colour rule.
  std::string_view scheme;
  if (parameters.size() > 1 && LooksLikeNumber(parameters[0])) {
    if (ReadColourParameter(parameters.first(1)).given) {
      scheme = parameters[0];
      parameters = parameters.subspan(1);
    } else if (!Exists(parameters[0])) {
      std::fputs("\nValid colours 0..18\n", stderr);
      return 2;
    }
  }
  std::vector<std::string> texts;
  bool optionsEnded = false;
  for (const std::string_view parameter : parameters) {
    if (!optionsEnded && parameter == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && parameter.size() > 1 && parameter[0] == '-' && !Exists(parameter)) {
      SayProblem(Cat("unknown option '", parameter, "' (quire --help tells the usage)"));
      return 2;
    }
    texts.emplace_back(parameter);
  }
  if (texts.size() > static_cast<size_t>(kMaxSections)) {
    SayProblem(Cat(texts.size(), " files; one view shows at most ", kMaxSections, ", a section each"));
    return 1;
  }
  for (const std::string& text : texts) {
    if (!CanOpen(text)) return 1;
  }
  if (texts.empty()) return std::nullopt;
  return ViewTexts(texts, scheme, format);
}

void TakeKeysFromTerminal() {
  if (::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
  const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  if (tty < 0) return;
  ::dup2(tty, STDIN_FILENO);
  ::close(tty);
}

}  // namespace quire
