// A window test program that cannot open its display fails where window tests are meant to run
// (under CI, or `make test`), so that a display server that did not start never passes for a
// green run; elsewhere (a plain ctest on a machine without one) it skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "support/display_required.h"
#include "support/scoped_env.h"
#include "tk/interp.h"

namespace zelvo {
namespace {

// Set in the programs this test starts, which look for a display that is not there.
constexpr const char* WITHOUT_DISPLAY = "ZELVO_TEST_WITHOUT_DISPLAY";

TEST(MissingDisplay, FailsWhereWindowTestsMustRunAndSkipsElsewhere) {
    if (std::getenv(WITHOUT_DISPLAY)) {
        auto started = tk::Interp::create({.argv0 = "missing_display_gui_test"});
        if (!started.interp) ZELVO_NO_DISPLAY() << "no display: " << started.error;
        ADD_FAILURE() << "a display opened without DISPLAY";
        return;
    }
    const auto self = platform::executable_path();
    ASSERT_TRUE(self.has_value());
    struct Case {
        std::vector<std::pair<std::string, std::string>> set;
        bool fails;
    };
    const Case cases[] = {
        {{{"CI", "1"}}, true},
        {{{"CI", "true"}}, true},
        {{{"ZELVO_REQUIRE_DISPLAY", "1"}}, true},
        {{{"CI", "1"}, {"ZELVO_REQUIRE_DISPLAY", "0"}}, true},
        {{}, false},
        {{{"CI", ""}}, false},
        {{{"CI", "0"}}, false},
        {{{"CI", "false"}, {"ZELVO_REQUIRE_DISPLAY", "false"}}, false},
    };
    for (const Case& c : cases) {
        std::string what;
        test::ScopedEnv env;
        env.set(WITHOUT_DISPLAY, "1").unset("DISPLAY").unset("CI").unset("ZELVO_REQUIRE_DISPLAY");
        for (const auto& [name, value] : c.set) {
            env.set(name, value);
            what += name + "=" + value + " ";
        }
        SCOPED_TRACE(what.empty() ? "neither set" : what);
        auto r = platform::run_process(*self, {"--gtest_filter=MissingDisplay.*"},
                                       {.timeout = std::chrono::minutes(2), .memory_limit = platform::NO_MEMORY_LIMIT});
        ASSERT_TRUE(r.started) << r.error;
        if (c.fails) {
            EXPECT_TRUE(r.exited() && r.exit_code != 0) << r.error << "\n" << r.out;
            EXPECT_NE(r.out.find("no display can be opened (DISPLAY unset): window tests must run here, not be skipped"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_TRUE(r.ok()) << r.error << "\n" << r.out;
            EXPECT_NE(r.out.find("[  SKIPPED ] MissingDisplay.FailsWhereWindowTestsMustRunAndSkipsElsewhere"),
                      std::string::npos)
                << r.out;
        }
    }
}

}  // namespace
}  // namespace zelvo
