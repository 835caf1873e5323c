// What the terminal can do, from its terminfo description and the locale:
// the strings (with their padding worked out), colours (none under
// NO_COLOR), the paste marks, the key table, the character set, and the
// presenter's share of all that.
// Before term.h, whose macros (bell, lines, columns) would rename fields.
#include "terminal/terminal_state.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>


namespace quire::tty {

namespace {

// Where CaptureByte puts what tputs sends.
std::string* capturedBytes = nullptr;

int CaptureByte(int ch) {
  capturedBytes->push_back(static_cast<char>(ch));
  return ch;
}

// The presenter learns the terminal's strings, colours and character set;
// in a UTF-8 locale it encodes the characters itself, so that no locale
// data is needed.
void StartPresenter() {
  Presenter& p = terminal.presenter;
  p.strings = ReadTerminalStrings();
  p.colours = terminal.colours;
  p.inLocale = terminal.utf8 ? nullptr : InLocale;
  ForgetShown(p);
}

}  // namespace

std::string Cap(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// Also for the fatal-signal path, which can only write what was made before.
std::string CapBytes(const char* name) {
  const std::string value = Cap(name);
  std::string bytes;
  if (value.empty()) return bytes;
  capturedBytes = &bytes;
  tputs(value.c_str(), 1, CaptureByte);
  capturedBytes = nullptr;
  return bytes;
}

std::string InLocale(char32_t ch) {
  if (terminal.latin1) return ch < 0x100 ? std::string(1, static_cast<char>(ch)) : std::string();
  char encoded[MB_LEN_MAX];
  mbstate_t state{};
  const size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(ch), &state);
  return n == static_cast<size_t>(-1) ? std::string() : std::string(encoded, n);
}

namespace {

// The name of the locale whose character set the C library reads (LC_ALL,
// then LC_CTYPE, then LANG), lower-cased.
std::string CharsetLocaleName() {
  const char* name = std::getenv("LC_ALL");
  if (name == nullptr || *name == 0) name = std::getenv("LC_CTYPE");
  if (name == nullptr || *name == 0) name = std::getenv("LANG");
  std::string wanted = name ? name : "";
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return wanted;
}

bool NamesUtf8(const std::string& locale) {
  return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

// Whether the locale's character set (after the dot, before any @) is
// ISO-8859-1, however written.
[[maybe_unused]] bool NamesLatin1(const std::string& locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string set;
  for (const char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
    if (c != '-' && c != '_') set += c;
  }
  return set == "iso88591" || set == "latin1";
}

}  // namespace

// The user's locale says what the terminal shows; only its character set
// is used, so only that part is loaded. A UTF-8 locale that this system has
// not installed is taken as the C library's UTF-8 locale; where there is
// none either (the static reader on a system without locale files, or with
// those of another C library), a locale named UTF-8 still gets UTF-8, which
// the presenter encodes itself.
//
// musl (the static reader's C library) has no character set but UTF-8: it
// takes every locale but C and POSIX as UTF-8, whatever its name says, and
// reads no locale files. There the name decides: a locale that names UTF-8
// gets it, one that names ISO-8859-1 gets Latin-1 (whose bytes are the
// first 256 code points, read and written here), any other the C locale's
// ASCII, so that a terminal of another character set never gets UTF-8's
// bytes.
void UseLocale() {
  const std::string locale = CharsetLocaleName();
#ifdef __GLIBC__
  bool namedOnly = false;  // a UTF-8 locale was asked for, and none could be loaded
  if (setlocale(LC_CTYPE, "") == nullptr) {
    namedOnly = NamesUtf8(locale) && setlocale(LC_CTYPE, "C.UTF-8") == nullptr;
  }
  terminal.utf8 = namedOnly || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
#else
  terminal.utf8 = NamesUtf8(locale);
  terminal.latin1 = !terminal.utf8 && NamesLatin1(locale);
  setlocale(LC_CTYPE, terminal.utf8 ? "C.UTF-8" : "C");
#endif
  terminal.inputState = mbstate_t{};
}

bool LoadCapabilities(std::string& error) {
  int setupError = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setupError) != 0) {
    error = "cannot use this terminal (is TERM set?)";
    return false;
  }
  return true;
}

void FreeCapabilities() { del_curterm(cur_term); }

bool CanPlaceCursor(std::string& error) {
  if (!Cap("cup").empty()) return true;
  error = "this terminal cannot place the cursor (is TERM right?)";
  return false;
}

void LearnCapabilities() {
  terminal.alternateScreen = !Cap("smcup").empty();
  const bool noColour = std::getenv("NO_COLOR") != nullptr && *std::getenv("NO_COLOR") != 0;
  terminal.colours = 0;
  const bool colours = tigetnum("colors") >= 8 && !Cap("setaf").empty() && !Cap("setab").empty();
  if (!noColour && colours) terminal.colours = tigetnum("colors") >= 16 ? 16 : 8;
  terminal.pasteOn = CapBytes("BE");
  terminal.pasteOff = CapBytes("BD");
  terminal.resetText = CapBytes("sgr0") + CapBytes("cnorm") + CapBytes("rmkx") +
                       CapBytes("BD") + CapBytes("rmcup");
  // The key table: what terminfo names for this terminal, then the xterm forms.
  terminal.keys = BuildKeyTable(Cap);
  StartPresenter();
}

}  // namespace quire::tty
