// A Unicode manuscript made in memory for a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "manuscript/unicode.h"

namespace quire {

// A Unicode manuscript of text (lines each ended by LF) with the front's
// other fields from front.
inline Manuscript UnicodeManuscript(const std::string& text, UnicodeFront front = {}) {
  if (front.title.empty()) front.title = "Unicode";
  Manuscript m;
  std::string error;
  EXPECT_TRUE(LoadManuscriptImage(WriteUnicodeImage(front, text), m, error)) << error;
  return m;
}

}  // namespace quire
