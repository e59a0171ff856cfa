// Window tests skip where no display can be opened, except where they are meant to run: under CI
// (the variable CI set) and under `make test` (ZELVO_REQUIRE_DISPLAY set), a display that cannot
// be opened fails them, so that a display server that did not start never passes for a green run.
#pragma once

#include <gtest/gtest.h>

namespace zelvo::test {

bool display_required();

}  // namespace zelvo::test

// Ends the test for want of a display: skipped, or failed where a display is required. Takes a
// message with <<, as GTEST_SKIP() does.
#define ZELVO_NO_DISPLAY()                                                                                    \
    return GTEST_MESSAGE_("", ::zelvo::test::display_required() ? ::testing::TestPartResult::kFatalFailure \
                                                                : ::testing::TestPartResult::kSkip)
