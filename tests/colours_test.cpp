// Colour schemes: the command-line parameter, the start-up choice and Alt-C.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "viewer/colours.h"

namespace quire {
namespace {

// Runs each parameter list through ReadColourParameter and compares the three results. A number
// counts only if it lies in 0 to 18, with a sign allowed, so "-0" passes and "-1" is refused;
// having no parameter is neither refused nor given.
TEST(ReadColourParameter, Table) {
  struct Case {
    std::vector<std::string_view> parameters;
    bool refused;
    bool given;
    int scheme;
  };
  // A leading $ makes the digits hexadecimal: "$0C" is 12, while "$13" is 19 and so one past the
  // last scheme. "0000012" is cut to "000001", which gives 1, not 12.
  const Case cases[] = {
      {{}, false, false, 0},
      {{"0"}, false, true, 0},
      {{"18"}, false, true, 18},
      {{"+7"}, false, true, 7},
      {{"$0C"}, false, true, 12},
      {{"$c"}, false, true, 12},
      {{"-0"}, false, true, 0},
      {{"0000012"}, false, true, 1},  // judged by its first six characters
      {{"19"}, true, false, 0},
      {{"-1"}, true, false, 0},
      {{"7x"}, true, false, 0},
      {{"1.5"}, true, false, 0},
      {{"x"}, true, false, 0},
      {{""}, true, false, 0},
      {{"+"}, true, false, 0},
      {{"$"}, true, false, 0},
      {{"$13"}, true, false, 0},
      {{" 5"}, true, false, 0},
      {{"3", "5"}, false, false, 0},  // two parameters are not looked at
  };
  for (const Case& c : cases) {
    const ColourParameter p = ReadColourParameter(c.parameters);
    const std::string what = c.parameters.empty() ? "(none)" : std::string(c.parameters[0]);
    EXPECT_EQ(p.refused, c.refused) << what;
    EXPECT_EQ(p.given, c.given) << what;
    // The scheme is compared only where one was given; the 0 in the other rows is just a filler.
    if (c.given) {
      EXPECT_EQ(p.scheme, c.scheme) << what;
    }
  }
}

struct StartCase {
  const char* what;
  uint8_t headerScheme;
  bool colour;
  std::vector<std::string_view> parameters;
  uint8_t text, style, bar, prompt, found;
  uint8_t afterStepScheme;  // currentScheme after one Alt-C step
  uint8_t afterStepPrompt;
};

TEST(StartColours, Table) {
  // Colours are PC attribute bytes, background in the high digit and text in the low: 0x1F is
  // white on blue. With header scheme 12 and parameter "7", text, style and bar match the row for
  // header scheme 7, but the prompt stays 0x1F, and the step goes to 13, counted from the header's
  // 12 and not from the parameter.
  const StartCase cases[] = {
      {"header scheme 7", 7, true, {}, 0x0E, 0x0F, 0x1F, 0x0F, 0x30, 8, 0x1F},
      {"parameter keeps the header's prompt rule", 12, true, {"7"}, 0x0E, 0x0F, 0x1F, 0x1F, 0x30, 13, 0x1F},
      {"scheme above 18", 25, true, {}, 0x6E, 0x6F, 0x40, 0x1F, 0x30, 0, 0x1F},
      {"two parameters ignored", 3, true, {"3", "5"}, 0x07, 0x0E, 0x80, 0x1F, 0x30, 4, 0x0F},
      {"monochrome uses scheme 0", 9, false, {}, 0x07, 0x0E, 0x70, 0x0F, 0x70, 10, 0x1F},
      {"monochrome with a parameter", 9, false, {"5"}, 0x0F, 0x0E, 0x4F, 0x0F, 0x70, 10, 0x1F},
      {"light blue background", 15, true, {}, 0x9F, 0x9E, 0x70, 0x1F, 0x30, 16, 0x1F},
  };
  for (const StartCase& c : cases) {
    FixtureOptions o;
    o.schemeNumber = c.headerScheme;
    Harness h(MakeManuscript({"x"}, o), 25, c.colour);
    StartColours(h.viewer, ReadColourParameter(c.parameters));
    const ViewState& s = h.viewer.state;
    EXPECT_EQ(s.textColour, c.text) << c.what;
    EXPECT_EQ(s.styleColour, c.style) << c.what;
    EXPECT_EQ(s.barColour, c.bar) << c.what;
    EXPECT_EQ(s.promptColour, c.prompt) << c.what;
    EXPECT_EQ(s.foundColour, c.found) << c.what;
    // The step comes after the five colour checks because it changes the prompt colour they read.
    NextColourScheme(h.viewer);
    EXPECT_EQ(s.currentScheme, c.afterStepScheme) << c.what;
    EXPECT_EQ(s.promptColour, c.afterStepPrompt) << c.what;
  }
}

// Starts at the header's scheme 18 with no parameter given; one step must land on 0, whose text
// 0x07 and bar 0x70 are those the monochrome row above expects.
TEST(NextColourScheme, WrapsFrom18To0) {
  FixtureOptions o;
  o.schemeNumber = 18;
  Harness h(MakeManuscript({"x"}, o));
  StartColours(h.viewer, {});
  NextColourScheme(h.viewer);
  EXPECT_EQ(h.viewer.state.currentScheme, 0);
  EXPECT_EQ(h.viewer.state.textColour, 0x07);
  EXPECT_EQ(h.viewer.state.barColour, 0x70);
}

}  // namespace
}  // namespace quire
