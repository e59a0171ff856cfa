// The three screens the window is looked at on, each under a real window manager (openbox), for
// window tests where the window manager takes part: where the pointer and the keyboard go, what a
// title bar shows, and screenshots as the user sees them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/display_required.h"
#include "support/managed_display.h"
#include "support/window_manager_wait.h"
#include "tk/interp.h"

namespace zelvo::test {

struct ManagedScreen {
    int width, height, dpi;
    std::string name() const {
        return std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(dpi) + "dpi";
    }
};

inline void PrintTo(const ManagedScreen& s, std::ostream* os) { *os << s.name(); }

inline const ManagedScreen MANAGED_SCREENS[] = {{1366, 768, 96}, {1920, 1080, 96}, {2560, 1440, 144}};

inline std::string managed_screen_name(const ::testing::TestParamInfo<ManagedScreen>& info) {
    return info.param.name();
}

// Points DISPLAY at a managed display of the given screen for as long as it lives. Tk keeps its
// connection to a display for the life of the process, so each display stays until the tests end.
class OnManagedScreen {
public:
    explicit OnManagedScreen(const ManagedScreen& s) {
        static std::vector<std::unique_ptr<ManagedDisplay>> displays;
        displays.push_back(std::make_unique<ManagedDisplay>(s.width, s.height, s.dpi));
        display_ = displays.back().get();
        if (display_->ok()) env_ = std::make_unique<DisplayEnv>(display_->name());
    }
    bool ok() const { return display_->ok(); }
    const std::string& error() const { return display_->error(); }

private:
    ManagedDisplay* display_ = nullptr;
    std::unique_ptr<DisplayEnv> env_;
};

// Handles events until the window manager has taken the top-level window `path` and it stands
// still on the screen, so root coordinates taken now stay true.
template <class Pump>
void wait_until_placed(tk::Interp& in, const std::string& path, Pump pump_ms) {
    ASSERT_TRUE(wait_until_managed(in, path)) << path << " taken by the window manager";
    auto where = [&] { return in.text("winfo", "rootx", path) + "," + in.text("winfo", "rooty", path); };
    std::string before;
    for (int i = 0; i < 50; ++i) {
        before = where();
        pump_ms(100);
        if (where() == before) return;
    }
}

}  // namespace zelvo::test
