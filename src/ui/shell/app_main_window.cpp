/*
 * Joins a Tk interpreter and the application window built on it into one object, and passes each
 * interface call to whichever of the two handles it. The interpreter must exist before the window
 * and outlast it.
 */
#include "ui/shell/app_main_window.h"

#include <stdexcept>

#include "ui/shell/window_icon.h"
#include "platform/platform.h"
#include "tk/interp.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::ui {

namespace {

class ZelvorantMainWindow : public zelvo::MainWindow {
public:
    explicit ZelvorantMainWindow(UpdateCheckFn update_check) {
        tk::StartOptions opts;
        // When the path cannot be found, argv0 keeps its default.
        if (auto exe = platform::executable_path()) opts.argv0 = *exe;
        auto started = tk::Interp::create(opts);
        if (!started.interp) throw std::runtime_error("Tk cannot start: " + started.error);
        interp_ = std::move(started.interp);
        AppOptions options;
        options.update_check = std::move(update_check);
        app_ = std::make_unique<ZelvorantApp>(*interp_, std::move(options));
    }
    // The window goes before the interpreter it lives in.
    ~ZelvorantMainWindow() override {
        app_.reset();
        interp_.reset();
    }

    void after(std::chrono::milliseconds delay, std::function<void()> callback) override {
        // The delay is narrowed to int, so it must stay below about 24 days in milliseconds.
        interp_->after(static_cast<int>(delay.count()), std::move(callback));
    }
    void apply_icon_file(const std::string& ico_path) override { apply_window_icon(app_->window(), ico_path); }
    void withdraw() override { app_->window().withdraw(); }
    void mainloop() override { app_->window().mainloop(); }

private:
    // Declared before app_, so members are destroyed in the right order even when the constructor
    // throws and the destructor above never runs.
    std::unique_ptr<tk::Interp> interp_;
    std::unique_ptr<ZelvorantApp> app_;
};

}  // namespace

std::unique_ptr<zelvo::MainWindow> make_zelvorant_main_window(UpdateCheckFn update_check) {
    return std::make_unique<ZelvorantMainWindow>(std::move(update_check));
}

}  // namespace zelvo::ui
