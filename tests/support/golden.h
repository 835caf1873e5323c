// Whole screens against golden pictures: the characters of every row, the
// colours of every cell and the cursor, kept as small text files in
// tests/golden/ and reviewed as diffs. A test names its picture; with
// QUIRE_UPDATE_GOLDEN=1 in the environment (make golden) the screen is
// written as the new picture instead of compared.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/terminal_session.h"

namespace quire {

// The screen as a picture: a row of characters between bars for each
// screen row, then a row of colour letters for each, the legend of the
// letters, and the cursor.
std::string ScreenPicture(TerminalSession& session);
// Empty when the screen is the golden picture name (or was just written as
// it); else what differs, row by row, and how to update it.
std::string CompareWithGolden(TerminalSession& session, std::string_view name);

}  // namespace quire

// Expects the session's screen to be the golden picture name.
#define EXPECT_SCREEN(session, name) EXPECT_EQ(::quire::CompareWithGolden(session, name), "")
