// The main window until the wizard window takes its place: the program's title, colours and
// welcome picture.
#include <stdexcept>

#include "app/constants.h"
#include "app/main_window_factory.h"
#include "app/window_icon.h"
#include "assets/assets.h"
#include "platform/platform.h"
#include "tk/interp.h"
#include "tk/photo.h"
#include "ui/widgets/widgets.h"

namespace zelvo {

namespace {

// The constructor either finishes the whole window or leaves by an exception, so no caller ever
// holds a half-built one. The overrides below hand their work on to the interpreter or the window.
class PlainMainWindow : public MainWindow {
public:
    PlainMainWindow() {
        tk::StartOptions opts;
        if (auto exe = platform::executable_path()) opts.argv0 = *exe;
        auto started = tk::Interp::create(opts);
        // A null interpreter is the sign of failure; started.error then carries the reason into
        // the exception.
        if (!started.interp) throw std::runtime_error("Tk cannot start: " + started.error);
        interp_ = std::move(started.interp);
        const auto& colors = WIN11_COLORS.at("light");
        window_ = ui::MainWindow(*interp_, ui::WindowOptions{.title = "Zelvorant", .width = 1100, .height = 750,
                                                            .bg_color = colors.bg});
        ui::Label(window_, {.text = std::string(APP_VERSION), .text_color = "gray40"}).pack({.side = ui::Side::Bottom, .pady = 12});
        ui::LabelOptions logo;
        // When the base64 text does not decode, logo.image stays unset and the label is packed
        // without a picture; the window still opens.
        if (auto png = base64_decode(WELCOME_LOGO_B64)) logo.image = tk::Photo::from_encoded(*interp_, *png);
        ui::Label(window_, logo).pack({.expand = true});
    }

    void after(std::chrono::milliseconds delay, std::function<void()> callback) override {
        // The delay has to fit an int of milliseconds, roughly 24 days at most.
        interp_->after(static_cast<int>(delay.count()), std::move(callback));
    }
    void apply_icon_file(const std::string& ico_path) override { apply_window_icon(window_, ico_path); }
    void withdraw() override { window_.withdraw(); }
    void mainloop() override { window_.mainloop(); }

private:
    // Declared before window_, because members are destroyed in reverse order: the window goes
    // first, while its interpreter still exists.
    std::unique_ptr<tk::Interp> interp_;
    ui::MainWindow window_;
};

}  // namespace

std::unique_ptr<MainWindow> create_main_window() { return std::make_unique<PlainMainWindow>(); }

}  // namespace zelvo
