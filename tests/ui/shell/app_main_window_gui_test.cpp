/*
 * Opens the main window, lets a timer check its title and destroy it, and expects the event loop
 * to return.
 */
#include "ui/shell/app_main_window.h"

#include <gtest/gtest.h>

#include "support/display_required.h"
#include "tk/interp.h"

using namespace zelvo;

TEST(AppMainWindow, BuildsTheWizardAndRunsItsLoopUntilClosed) {
    {
        // The inner block ends the probe interpreter before the window is made.
        auto probe = tk::Interp::create({});
        if (!probe.interp) ZELVO_NO_DISPLAY() << "no display: " << probe.error;
    }
    auto window = ui::make_zelvorant_main_window({});
    bool ran = false;
    window->after(std::chrono::milliseconds(300), [&] {
        ran = true;
        EXPECT_EQ(tk::Interp::current()->text("wm", "title", "."), "Zelvorant");
        // Destroying the root window lets mainloop return.
        tk::Interp::current()->destroy(".");
    });
    window->mainloop();
    EXPECT_TRUE(ran);
}
