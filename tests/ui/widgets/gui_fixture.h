// A Tk interpreter and main window for a GUI test; the test is skipped where no display exists,
// unless a display is required (see support/display_required.h).
#pragma once

#include "support/display_required.h"
#include "ui/widgets/widgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = tk::Interp::create({.argv0 = "widgets_test"});
        if (!started.interp) ZELVO_NO_DISPLAY() << "no display: " << started.error;
        in_ = std::move(started.interp);
        root = ui::MainWindow(*in_, {.title = "test", .width = 800, .height = 600});
        in_->update();
    }
    void TearDown() override {
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        root = ui::MainWindow();
        in_.reset();
    }
    tk::Interp& in() { return *in_; }
    // Runs events until `done` (or a generous limit).
    template <class F>
    bool pump_until(F done, int limit_ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (!in_->do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A left click at (x, y) inside the window, as the pointer would make it.
    void click(const std::string& path, int x = 5, int y = 5) {
        in_->update();
        in_->call({"event", "generate", path, "<Enter>", "-x", x, "-y", y});
        in_->call({"event", "generate", path, "<Motion>", "-x", x, "-y", y});
        in_->call({"event", "generate", path, "<ButtonPress-1>", "-x", x, "-y", y});
        in_->call({"event", "generate", path, "<ButtonRelease-1>", "-x", x, "-y", y});
        in_->update();
    }

    // Every window below `w`, depth first.
    std::vector<std::string> descendants(const std::string& w) {
        std::vector<std::string> out;
        for (const auto& c : in_->children(w)) {
            out.push_back(c);
            auto sub = descendants(c);
            out.insert(out.end(), sub.begin(), sub.end());
        }
        return out;
    }
    // The non-empty -text options of the windows below `w`, in that order.
    std::vector<std::string> texts(const std::string& w) {
        std::vector<std::string> out;
        for (const auto& c : descendants(w)) {
            auto t = in_->call({c, "cget", "-text"});
            if (t.ok && !t.text().empty()) out.push_back(t.text());
        }
        return out;
    }
    // The first window below `w` whose -text option is `text`; "" when none.
    std::string find_by_text(const std::string& w, const std::string& text) {
        for (const auto& c : descendants(w)) {
            auto t = in_->call({c, "cget", "-text"});
            if (t.ok && t.text() == text) return c;
        }
        return "";
    }

    std::unique_ptr<tk::Interp> in_;
    ui::MainWindow root;
};

}  // namespace zelvo::test
