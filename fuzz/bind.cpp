// Fuzz target: quire-bind's source readers on any bytes. The first byte
// picks the reader (markup, Markdown, a manual page or text written for a
// terminal) and a few options, viewing among them; the rest is the source.
// A source either binds into a manuscript that the loader accepts, or is
// refused with an error that says why; nothing else. Viewed, a terminal's
// text (which has no directives to get wrong) always binds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "front.h"
#include "manuscript/manuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quire;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  BindOptions options;
  options.compress = (choice & 4) == 0;
  options.strict = (choice & 8) != 0;
  options.wrapWidth = (choice & 16) != 0 ? kWrapToPage : 0;
  options.viewing = (choice & 32) != 0;
  const bool front = choice % 4 != 0;
  const FrontOptions frontOptions{.width = 0, .sectionLevels = (choice & 64) != 0 ? 0 : 2};
  Translation translation;
  if (choice % 4 == 1) TranslateMarkdown(source, frontOptions, translation);
  if (choice % 4 == 2) TranslateManual(source, frontOptions, translation);
  if (choice % 4 == 3) TranslateTerminalText(source, frontOptions, translation);
  Manuscript manuscript;
  std::vector<Diagnostic> diagnostics;
  const bool bound = BindSource(front ? std::string_view(translation.markup) : source, "fuzz", manuscript,
                                diagnostics, options);
  // The markup's diagnostics go back to their places in the source.
  if (front) PlaceDiagnostics(translation, diagnostics);
  if (!bound && options.viewing && choice % 4 == 3) __builtin_trap();  // a text to view refused
  if (bound) {
    const std::vector<uint8_t> image = JoinPieces(manuscript);
    Manuscript again;
    std::string error;
    if (!LoadManuscriptImage(image, again, error)) __builtin_trap();  // bound but not loadable
  } else {
    bool said = false;
    for (const Diagnostic& d : diagnostics) said = said || (d.error && !d.message.empty());
    if (!said) __builtin_trap();  // refused without an error
  }
  return 0;
}
