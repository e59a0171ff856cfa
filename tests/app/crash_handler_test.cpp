/*
 * Checks the crash report's text, the naming of thrown values and the exit of a process whose
 * error nobody catches. The first two tests call the formatting functions directly; the last needs
 * a process that really ends.
 */
#include "app/crash_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelvo;

namespace {
[[noreturn]] void throw_logic_error() { throw std::logic_error("escaped"); }
// Nothing catches an error on its way out of here (the test framework would, around a test's code).
void escape() noexcept { throw_logic_error(); }
}  // namespace

TEST(CrashReport, ListsThePlacesThenKindAndMessage) {
    CrashInfo info{"std::runtime_error", "disk gone", {"main at main.cpp:10", "zelvo::build() at app.cpp:5"}};
    std::string report = format_error_report(info);
    EXPECT_EQ(report,
              "Traceback (most recent call last):\n"
              "  main at main.cpp:10\n"
              "  zelvo::build() at app.cpp:5\n"
              "std::runtime_error: disk gone");
    EXPECT_EQ(crash_box_message(info, report),
              "The application has crashed.\n\nError: disk gone\n\nDetails:\n" + report);
}

TEST(CrashReport, DescribesWhatWasThrown) {
    // An int carries no message, so a fixed text is expected for it; the null pointer covers
    // std::terminate called with no exception in flight.
    struct Case { std::exception_ptr e; std::string kind, message; } cases[] = {
        {std::make_exception_ptr(std::out_of_range("index 7")), "std::out_of_range", "index 7"},
        {std::make_exception_ptr(42), "int", "unknown error"},
        {nullptr, "std::terminate", "terminate called without an active exception"},
    };
    for (auto& c : cases) {
        auto info = describe_exception(c.e);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.message, c.message);
    }
}

TEST(CrashHandler, AnErrorLeavingTheMainThreadEndsWithExitCode1) {
    ::unsetenv("DISPLAY");  // the box then goes to standard error
    // EXPECT_EXIT runs the block in a child process, so the installed handler and the ending do
    // not touch the test run. ExitedWithCode(1) accepts a normal exit only, not death by a signal
    // such as abort's.
    EXPECT_EXIT(
        {
            install_crash_handler();
            escape();
        },
        ::testing::ExitedWithCode(1), "Zelvorant Critical Error: The application has crashed.\n\nError: escaped\n");
}
