// What the shell's window tests share: a fresh interpreter per test, the main window with
// replaceable services, an update check the test holds open, pumping events, finding widgets by
// their text, and screenshots.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/constants.h"
#include "base/log.h"
#include "platform/process.h"
#include "support/display_required.h"
#include "support/temp_dir.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::test {

// An update check that runs until the test lets it end.
struct HeldUpdateCheck {
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    ui::UpdateCheckFn fn() const {
        auto r = release;
        return [r](const ui::AppHandle&) {
            while (!r->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    void end() const { release->store(true); }
};

// Writes an executable shell script that stands in for FFmpeg and prints `encoders` as its list.
inline std::string write_fake_ffmpeg(const std::filesystem::path& path, const std::vector<std::string>& encoders) {
    std::filesystem::create_directories(path.parent_path());
    std::string body = "#!/bin/sh\necho 'Encoders:'\n";
    for (const auto& e : encoders) body += "echo ' V....D " + e + "              stand-in encoder'\n";
    write_file(path, body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return path.string();
}

// Holds every run of the processing page at its first log line, so the page stays up while a
// test looks at it; a cancel or the end of the test lets the run go on.
class HeldRuns : public log::Handler {
public:
    explicit HeldRuns(std::function<bool()> let_go) : let_go_(std::move(let_go)) {}
    void emit(const log::Record& r) override {
        if (r.message != "--- Configuration & Tools Check ---") return;
        while (!release.load() && !let_go_()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atomic<bool> release{false};

private:
    std::function<bool()> let_go_;
};

class ShellGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = tk::Interp::create({.argv0 = "shell_gui_test"});
        if (!started.interp) ZELVO_NO_DISPLAY() << "no display: " << started.error;
        interp = std::move(started.interp);
        reset_extension_sets_for_tests();
        // Tools present by default: real files in the test's own tool folder.
        paths.exiftool = (tools.path() / "Exiftool" / "exiftool").string();
        write_file(paths.exiftool, "#!/bin/sh\n");
        paths.ffmpeg = write_fake_ffmpeg(tools.path() / "FFmpeg" / "ffmpeg", {"libx264"});
        paths.ffprobe = (tools.path() / "FFmpeg" / "ffprobe").string();
        write_file(paths.ffprobe, "#!/bin/sh\n");
        log::logger().add_handler(held_runs);
    }

    void TearDown() override {
        held_runs->release = true;
        log::logger().remove_handler(held_runs);
        held.end();
        app.reset();
        interp.reset();
        reset_extension_sets_for_tests();
    }

    ui::AppOptions options() const {
        ui::AppOptions o;
        o.update_check = [](const ui::AppHandle&) {};
        o.tool_paths = paths;
        return o;
    }

    void make_app(ui::AppOptions o) { app = std::make_unique<ui::ZelvorantApp>(*interp, std::move(o)); }
    void make_app() { make_app(options()); }

    // Handles events for `ms` milliseconds.
    void pump(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        PopupLimit limit(*this, ms);
        while (std::chrono::steady_clock::now() < until) {
            while (interp->do_one_event(false)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Handles events until `done` holds; false when `ms` passed first.
    bool pump_until(const std::function<bool()>& done, int ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        PopupLimit limit(*this, ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            while (interp->do_one_event(false)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // A pump runs the events that open dialogs, and a dialog waits for its answer inside its own
    // event loop: one the test never answers (a step of its script that failed, a dialog it did
    // not expect) would keep the pump from ever coming back to its limit. While a limit lives,
    // every popup window still open a while after the pump's own limit is closed, and named in
    // a failure; a pump that comes back in time ends its limit with it.
    class PopupLimit {
    public:
        PopupLimit(ShellGuiTest& t, int ms) : t_(t), id_(t.interp->after(ms + 5000, [this] { close_popups(); })) {}
        ~PopupLimit() { t_.interp->after_cancel(id_); }
        PopupLimit(const PopupLimit&) = delete;
        PopupLimit& operator=(const PopupLimit&) = delete;

    private:
        void close_popups() {
            if (!t_.interp->window_exists(".")) return;
            for (const auto& w : t_.descendants(".")) {
                if (!t_.interp->window_exists(w) || t_.interp->text("winfo", "toplevel", w) != w) continue;
                if (t_.interp->text("winfo", "class", w) == "Menu") continue;
                ADD_FAILURE() << "\"" << t_.interp->text("wm", "title", w) << "\" (" << w
                              << ") still waited for an answer at the pump's limit: closed";
                t_.interp->destroy(w);
            }
            // Closing one dialog can let the next one open.
            id_ = t_.interp->after(200, [this] { close_popups(); });
        }
        ShellGuiTest& t_;
        tk::AfterId id_;
    };

    // Every window below `root`, depth first.
    std::vector<std::string> descendants(const std::string& root) {
        std::vector<std::string> out;
        for (const auto& c : interp->children(root)) {
            out.push_back(c);
            auto sub = descendants(c);
            out.insert(out.end(), sub.begin(), sub.end());
        }
        return out;
    }
    // The first window below `root` whose -text option is `text`; "" when none.
    std::string find_by_text(const std::string& root, const std::string& text) {
        for (const auto& w : descendants(root)) {
            auto t = interp->call({w, "cget", "-text"});
            if (t.ok && t.text() == text) return w;
        }
        return "";
    }

    // The page whose frame holds the point at the centre of the page container.
    std::string page_on_top() {
        interp->update();
        const ui::Frame& c = app->container;
        // Near a corner: a dialog opens centred over the window.
        int x = c.root_x() + 5, y = c.root_y() + 5;
        std::string hit = interp->text("winfo", "containing", x, y);
        for (const auto& [name, page] : app->frames) {
            const std::string& p = page->frame().path();
            if (hit == p || hit.rfind(p + ".", 0) == 0) return name;
        }
        return "";
    }

    // Saves a screenshot of the whole screen into the build folder's screenshots folder.
    void screenshot(const std::string& name) {
        interp->update();
        pump(150);
        std::filesystem::create_directories("screenshots");
        std::string file = "screenshots/" + name + "_" + std::to_string(interp->screen_width()) + "x" +
                           std::to_string(interp->screen_height()) + ".png";
        const char* display = std::getenv("DISPLAY");
        auto r = platform::run_process("import", {"-display", display ? display : ":0", "-window", "root", file},
                                       {.timeout = std::chrono::seconds(20)});
        EXPECT_TRUE(r.ok()) << "screenshot " << file << ": " << r.error << r.err;
    }

    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<ui::ZelvorantApp> app;
    TempDir tools;
    ui::ToolPaths paths;
    HeldUpdateCheck held;
    std::shared_ptr<HeldRuns> held_runs =
        std::make_shared<HeldRuns>([this] { return app && app->cancel_requested.load(); });
};

}  // namespace zelvo::test
