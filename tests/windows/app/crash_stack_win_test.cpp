#include <gtest/gtest.h>

#include "app/crash_handler.h"

// The crash report gets the calling thread's return addresses, each as a hexadecimal number.
TEST(CrashStackWin, GivesTheCallersAddresses) {
    auto frames = zelvo::current_stack();
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        EXPECT_FALSE(f.empty());
        EXPECT_EQ(f.find_first_not_of("0123456789abcdefABCDEFx"), std::string::npos) << f;
    }
}
