// The display with a window manager that the window tests of placing and stacking stand on. It is
// ready once openbox manages the screen; an openbox that ends before then is told at once, with
// its own last words, rather than waited for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/display_required.h"
#include "support/managed_display.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

TEST(ManagedDisplay, AnOpenboxThatEndsFirstIsToldWithItsOwnWords) {
    test::TempDir dir;
    fs::create_directories(dir / "bin");
    test::write_file(dir / "bin" / "openbox", "#!/bin/sh\necho 'cannot manage this screen' >&2\nexit 3\n");
    fs::permissions(dir / "bin" / "openbox", fs::perms::owner_all, fs::perm_options::add);
    test::ScopedEnv env;
    const char* path = std::getenv("PATH");
    env.set("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));

    test::ManagedDisplay display(800, 600, 96);
    EXPECT_FALSE(display.ok());
    if (display.error() == "Xvfb did not start") ZELVO_NO_DISPLAY() << display.error();
    EXPECT_EQ(display.error(), "openbox ended (exit code 3) before it took the screen: cannot manage this screen");
}

}  // namespace
}  // namespace zelvo
