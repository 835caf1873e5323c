// The crew shares out a loop's items: each runs exactly once, whatever the
// count, the chunk and the helpers, over many loops in a row (a helper
// that wakes late must join the loop running then, or none).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "crew.h"

namespace quire {
namespace {

TEST(Crew, EveryItemRunsOnceInEveryLoop) {
  struct Case {
    const char* what;
    size_t helpers, count, chunk;
  };
  const Case cases[] = {
      {"no items", 3, 0, 8},
      {"one item", 3, 1, 8},
      {"fewer items than a chunk", 3, 7, 8},
      {"a chunk and one", 3, 9, 8},
      {"many chunks", 3, 10000, 16},
      {"chunks of one", 3, 500, 1},
      {"no helpers", 0, 1000, 8},
  };
  for (const Case& c : cases) {
    Crew crew(c.helpers, false);
    for (int loop = 0; loop < 50; ++loop) {
      std::vector<int> runs(c.count, 0);
      ShareOut(crew, c.count, c.chunk, [&](size_t i) { ++runs[i]; });
      for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(runs[i], 1) << c.what << ", loop " << loop << ", item " << i;
    }
  }
}

}  // namespace
}  // namespace quire
