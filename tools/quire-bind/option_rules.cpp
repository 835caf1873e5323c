// The rules on combining options and on their values.
#include <charconv>
#include <cstdio>

#include "manuscript/line_decoder.h"
#include "message/message.h"
#include "options.h"
#include "screen/charset.h"
#include "targets.h"
#include "view.h"

namespace quire {

namespace {

// Names match exactly, case included, and an unknown one leaves format untouched. Format::guess
// has no name here, so it stands only when --from is not given.
bool ReadFormat(std::string_view name, Format& format) {
  if (name == "text") format = Format::text;
  else if (name == "markdown") format = Format::markdown;
  else if (name == "man") format = Format::man;
  else if (name == "pieces") format = Format::pieces;
  else if (name == "image") format = Format::image;
  else return false;
  return true;
}

// The whole text must be the number: "80x" stops at the x and is refused, as are an empty text, a
// leading space or plus, and a value too big for int. A number that parses but is out of range is
// still stored, so 300 against a high of 255 returns false with number at 300; callers must stop
// on false.
bool ReadCount(std::string_view text, int low, int high, int& number) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc() && end == text.data() + text.size() && number >= low && number <= high;
}

// The character that --tilde names, or 0 for error.
bool ReadTilde(const std::string& value, char32_t& tilde) {
  if (value == "error") {
    tilde = 0;
    return true;
  }
  size_t pos = 0;
  const char32_t ch = DecodeUtf8(value, pos);
  // Text left over after the first character means that more than one was given.
  if (pos != value.size() || !CanStandForTilde(ch)) {
    return Refuse("--tilde takes one character that the PC set has and can show, or 'error', not '" + value + "'");
  }
  tilde = ch;
  return true;
}

// --kind; --strict and --tilde choose the classic kind, the one they are for.
bool ReadKind(Options& o) {
  BindOptions& b = o.bind;
  // Even --tilde error counts, since any value of --tilde has a meaning for the classic kind
  // alone.
  const bool classicOnly = o.strict || !o.tilde.empty();
  // With none of the three options given, b.kind keeps its default.
  if (o.kind.empty()) {
    if (classicOnly) b.kind = KindChoice::kClassic;
  } else if (o.kind == "classic") {
    b.kind = KindChoice::kClassic;
  } else if (o.kind == "unicode") {
    if (classicOnly) return Refuse("--strict and --tilde are for the classic kind, not --kind unicode");
    b.kind = KindChoice::kUnicode;
  } else {
    return Refuse("--kind takes classic or unicode, not '" + o.kind + "'");
  }
  return true;
}

}  // namespace

bool ReadBindOptions(Options& o) {
  BindOptions& b = o.bind;
  b.compress = !o.noCompress;
  b.strict = o.strict;
  // An explicit --tilde beats the 0 that --strict implies.
  if (o.strict && o.tilde.empty()) b.tilde = 0;
  if (!o.tilde.empty() && !ReadTilde(o.tilde, b.tilde)) return false;
  // This must come before --width: with --wrap --width 60 the later assignment wins and wrapWidth
  // ends as 60.
  if (o.wrap) b.wrapWidth = kWrapToPage;
  if (!o.width.empty()) {
    if (!ReadCount(o.width, 1, kPlainLineCapacity, o.pageWidth)) {
      return Refuse("--width takes a number of columns from 1 to 255, not '" + o.width + "'");
    }
    b.wrapWidth = o.pageWidth;
  }
  if (!o.format.empty() && !ReadFormat(o.format, o.from)) {
    return Refuse("--from takes text, markdown, man, pieces or image, not '" + o.format + "'");
  }
  // Without the option sectionLevels stays at 2; 0 is a valid value.
  if (!o.levels.empty() && !ReadCount(o.levels, 0, 6, o.sectionLevels)) {
    return Refuse("--section-levels takes a number from 0 to 6, not '" + o.levels + "'");
  }
  if (!o.target.empty() && FindReaderTarget(o.target) == nullptr) {
    return Refuse("--target takes " + TargetNames() + ", not '" + o.target + "'");
  }
  return ReadKind(o);
}

// Works on the words as given, not on the values ReadBindOptions makes of them, so an option with
// an empty value counts as absent.
bool CheckCombination(const Options& o) {
  if (o.source.empty()) return Refuse("no source is given");
  if (!o.view && !o.moreSources.empty()) {
    return Refuse("one source only: '" + o.source + "' and '" + o.moreSources.front() + "'");
  }
  // The 1 is o.source, which is held apart from moreSources.
  if (o.moreSources.size() + 1 > kMostViewedTexts) {
    return Refuse(Cat(o.moreSources.size() + 1, " sources; one view shows at most ", kMostViewedTexts,
                      " (a section each)"));
  }
  if (o.dump) {
    // A new option must be added to this list, or --dump will silently accept it.
    const bool onlyOutput = o.pieces.empty() && o.image.empty() && o.reader.empty() && o.target.empty() &&
                            o.encoding.empty() && o.kind.empty() &&
                            o.tilde.empty() && o.width.empty() && o.format.empty() && o.levels.empty() &&
                            !o.stats && !o.noCompress && !o.wrap && !o.strict && !o.view && o.scheme.empty();
    // Refuse returns false, so the message is printed only when onlyOutput fails.
    return onlyOutput || Refuse("--dump takes no other option than -o and -q");
  }
  if (o.format == "pieces" || o.format == "image") {
    const bool shaping = !o.encoding.empty() || !o.kind.empty() || !o.tilde.empty() || !o.width.empty() ||
                         !o.levels.empty() || o.stats || o.noCompress || o.wrap || o.strict || o.view;
    if (shaping) {
      return Refuse("--from " + o.format + " attaches a manuscript as it is: it takes no option that "
                    "shapes a text, only -o, --image, --pieces, --reader, --target and -q");
    }
  }
  if (!o.view && !o.scheme.empty()) {
    return Refuse("--scheme is the colour scheme of the reader that --view runs: give --view");
  }
  if (o.view && !o.target.empty()) {
    return Refuse("--view runs the reader on this machine: it takes no --target");
  }
  // This returns before the check for something to make, which would refuse every --view, as a
  // view has no outputs.
  if (o.view) {
    return (o.output.empty() && o.pieces.empty() && o.image.empty() && !o.stats) ||
           Refuse("--view writes nothing: it takes no -o, --pieces, --image or --stats");
  }
  // --stats alone is enough to run.
  if (o.output.empty() && o.pieces.empty() && o.image.empty() && !o.stats) {
    return Refuse("nothing to make: give -o, --pieces, --image or --stats");
  }
  if (!o.target.empty() && o.output.empty()) {
    return Refuse("--target names the machine of the reader that -o writes: give -o");
  }
  return true;
}

bool Refuse(const std::string& why) {
  // The message quotes words of the command line, so it is passed as an argument and a % in it is
  // not read as a format.
  std::fprintf(stderr, "quire-bind: %s\n", Escaped(why).c_str());
  return false;
}

}  // namespace quire
