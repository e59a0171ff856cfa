#include "ui/shell/app_main_window.h"

#include <gtest/gtest.h>

#include "support/display_required.h"
#include "support/scoped_env.h"
#include "tk/interp.h"

using namespace zelvo;

TEST(AppMainWindow, BuildsTheWizardAndRunsItsLoopUntilClosed) {
    {
        auto probe = tk::Interp::create({});
        if (!probe.interp) ZELVO_NO_DISPLAY() << "no display: " << probe.error;
    }
    // The window's own update check goes to a proxy on 127.0.0.1 that refuses it, never outside.
    test::ScopedEnv env;
    env.unset("no_proxy").unset("NO_PROXY").set("https_proxy", "http://127.0.0.1:1");
    auto window = ui::make_zelvorant_main_window();
    bool ran = false;
    window->after(std::chrono::milliseconds(300), [&] {
        ran = true;
        EXPECT_EQ(tk::Interp::current()->text("wm", "title", "."), "Zelvorant");
        tk::Interp::current()->destroy(".");
    });
    window->mainloop();
    EXPECT_TRUE(ran);
}
