// Damaged manuscripts: the loader either refuses a damaged piece or the
// reader can draw, expand and search every line of it without reading
// outside its pieces (the sanitizers of the test build watch every access).
#include <gtest/gtest.h>

#include <random>

#include "bind.h"
#include "manuscript/line_decoder.h"
#include "menu/info_box.h"
#include "menu/section_menu.h"
#include "screen/keyboard.h"
#include "search/commands.h"
#include "search/search.h"
#include "support/harness.h"
#include "viewer/bars.h"
#include "viewer/keyloop.h"
#include "viewer/page.h"
#include "viewer/sections.h"
#include "viewer/start.h"

namespace quire {
namespace {

// A compressed manuscript with sections, literal lines, TABs and styles.
std::vector<uint8_t> SoundImage() {
  std::string source = "@title Damage\n@margin 3\n@info one\n@info two\n";
  for (int s = 1; s <= 4; ++s) {
    source += "@section Unit " + std::to_string(s) + "\n";
    for (int i = 0; i < 30; ++i) {
      source += "The {b}quick{/b} brown fox\tjumps over the lazy dog " + std::to_string(i) + "\n";
      source += "┌──┐ café Zürich " + std::string(static_cast<size_t>(i * 3), 'x') + "\n";
    }
  }
  Manuscript m;
  std::vector<Diagnostic> diagnostics;
  EXPECT_TRUE(BindSource(source, "damage", m, diagnostics));
  EXPECT_NE(m.header.compressed, 0);
  return JoinPieces(m);
}

// Offsets in the image where a damaged byte matters most.
std::vector<size_t> FieldOffsets(size_t imageSize) {
  std::vector<size_t> at = {1, 2, 3, 34, 158, 159, 160, 201, 2470, 2471, 36072, 36073, 36074,
                            36353, 36354, 36355, 36945};
  for (size_t i = 0; i < 40; ++i) at.push_back(2472 + i);  // line index entries
  for (size_t e = 0; e < 12; ++e) at.push_back(kHeaderSize + 6 * e);  // word lengths
  for (size_t i = kHeaderSize + kWordTableSize; i < imageSize; i += 7) at.push_back(i);
  return at;
}

// Everything the reader does with a manuscript that needs no typed key.
void Exercise(Manuscript manuscript) {
  Harness h(std::move(manuscript));
  h.viewer.commands.push_back({.name = "pad the section names", .prepare = PadSectionNames});
  h.AddCommands(SearchCommands());
  StartViewer(h.viewer, {});
  const uint16_t count = h.manuscript.header.lineCount;
  for (uint16_t top : {uint16_t{1}, static_cast<uint16_t>(count / 2 + 1), count}) {
    h.viewer.state.topLine = top;
    for (uint8_t offset : {0, 1, 7, 100, 193}) {
      h.viewer.state.columnOffset = offset;
      DrawPage(h.viewer);
    }
    ShowBars(h.viewer);
    SectionFirstLine(h.viewer);
    SectionLastLine(h.viewer);
  }
  PlainLine line;
  for (uint16_t n = 0; n <= count + 1; ++n) {
    ExpandLine(h.manuscript, n, true, line);
    ExpandLine(h.manuscript, n, false, line);
  }
  h.viewer.state.searchText = "zz";
  h.viewer.state.upperSearchText = "ZZ";
  h.viewer.state.searchFirst = 1;
  h.viewer.state.searchLast = count;
  SearchManuscript(h.viewer, true);
  // The menu (when there are two sections or more) and the info box.
  for (const uint8_t code : {scan::kEnd, scan::kRight, scan::kLeft}) PushExtended(h.headless, code);
  PushKeys(h.headless, "p\r");
  SectionMenu(h.viewer);
  PushKeys(h.headless, "x");
  ShowInfoBox(h.viewer);
}

TEST(DamagedManuscript, RefusedOrSafeToRead) {
  const std::vector<uint8_t> sound = SoundImage();
  const std::vector<size_t> offsets = FieldOffsets(sound.size());
  std::mt19937 random(20261222);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> image = sound;
    const int damages = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < damages; ++d) {
      const size_t at = offsets[random() % offsets.size()];
      const uint8_t values[] = {0, 1, 13, 127, 200, 255, static_cast<uint8_t>(random())};
      image[at] = values[random() % std::size(values)];
    }
    if (random() % 8 == 0) image.resize(image.size() - 1 - random() % 50);  // a cut text block
    Manuscript m;
    std::string error;
    if (!LoadManuscriptImage(image, m, error)) {
      EXPECT_FALSE(error.empty());
      ++refused;
      continue;
    }
    ++accepted;
    Exercise(std::move(m));
  }
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace quire
