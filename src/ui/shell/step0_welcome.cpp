/*
 * Lays out the welcome page, fits its picture into the height the texts leave, and runs the timed
 * looks that release Start. The constructor places texts and button first and build_logo last,
 * since the picture's size depends on what the rest requests. From then on each size change of the
 * frame goes to fit_logo, which scales the kept original. Separately, on_show starts a chain of
 * timer calls to wait_for_updater, which asks the gate each time and ends once Start is enabled or
 * a newer showing takes over.
 */
#include "ui/shell/step0_welcome.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <vips/vips8>

#include "base/constants.h"
#include "base/image_library.h"
#include "assets/assets.h"
#include "tk/interp.h"
#include "tk/photo.h"
#include "ui/shell/page_factories.h"
#include "ui/shell/tooltip.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::ui {

namespace {
// Passed through px before use, like the other logo sizes, so it is compared with real pixels.
constexpr int LOGO_MIN_HEIGHT = 80;
}  // namespace

Step0Welcome::Step0Welcome(const Widget& parent, ZelvorantApp& app) : Page(parent, app) {
    Frame& f = frame();
    const Palette& colors = app.colors;
    const bool low_screen = app.interp().screen_height() < 900;

    const int logo_width = low_screen ? 400 : 600;
    const Pad logo_pady = low_screen ? Pad(10, 5) : Pad(20, 10);
    const Pad headline_pady = low_screen ? Pad(2, 5) : Pad(10, 10);
    // Rows 0 and 5 share the spare height above and below the contents. On a low screen row 5 has
    // weight 2, so 90 spare pixels split into 30 and 60 and the contents sit higher.
    f.grid_rowconfigure(0, {.weight = 1});
    f.grid_rowconfigure(5, {.weight = low_screen ? 2 : 1});
    f.grid_columnconfigure(0, {.weight = 1});

    Label(f, {.text = std::string(APP_VERSION), .font = {"Segoe UI", 16, BOLD}, .text_color = colors.accent})
        .grid({.row = 2, .column = 0, .pady = Pad(0, 5)});
    Label(f, {.text = "Zelvo down your phone in 3 simple steps", .font = {"Segoe UI", 24, BOLD},
              .text_color = colors.text})
        .grid({.row = 3, .column = 0, .pady = headline_pady});
    Label(f, {.text = "Before you begin, please make sure you have copied your photos and videos from your phone to "
                      "your computer.\nAlways keep these original files safely stored as a high-quality backup.",
              .font = {"Segoe UI", 16, NORMAL},
              .text_color = "black",
              .wraplength = 805})
        .grid({.row = 4, .column = 0, .pady = Pad(0, 20)});

    Frame bar(f, {.fg_color = std::string(TRANSPARENT)});
    bar.grid({.row = 6, .column = 0, .sticky = "ew", .padx = 40, .pady = 20});
    // The "side" group keeps the outer columns equally wide, which centres the middle one.
    bar.grid_columnconfigure(0, {.weight = 1, .uniform = "side"});
    bar.grid_columnconfigure(1, {.weight = 0});
    bar.grid_columnconfigure(2, {.weight = 1, .uniform = "side"});
    Frame middle(bar, {.fg_color = std::string(TRANSPARENT)});
    middle.grid({.row = 0, .column = 1});

    btn_start = Button(middle, {.text = "Start",
                                .width = 200,
                                .height = 50,
                                .font = {"Segoe UI", 18, BOLD},
                                .fg_color = colors.accent,
                                .command = [this] { on_start(); }});
    btn_start.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_start, "Copy your photos and videos to your computer and then click Start");
    // Drawn as the default, it is what Return presses while the page is shown and Start is enabled.
    app.window().set_default_button(btn_start, false);

    // Built last so the picture can give way to the texts: fallback fonts wider or taller than
    // the window's own would otherwise push Start out of the window.
    build_logo(logo_width, logo_pady);
}

void Step0Welcome::build_logo(int logo_width, const Pad& logo_pady) {
    ZelvorantApp& app = controller();
    // A page without its picture is still a working page: any failure here just leaves it out.
    try {
        if (!image_library_ready()) return;
        auto png = base64_decode(WELCOME_LOGO_B64);
        if (!png) return;
        // Decoded once: both the first picture and a smaller one, should it be needed, come from it.
        const vips::VImage picture = vips::VImage::new_from_buffer(png->data(), png->size(), "").copy_memory();
        const int picture_width = picture.width(), picture_height = picture.height();
        int width = px(logo_width);
        // The height follows the picture's proportions before scaling: at width 600, a 1200 by 600
        // picture gets 300, which px then converts.
        int height = static_cast<int>(static_cast<double>(logo_width) * picture_height / picture_width);
        height = px(height);
        const int pads = px(logo_pady.before) + px(logo_pady.after);
        // Lets Tk work out the pending layout; without it the requested height below could still
        // be out of date.
        app.interp().update_idletasks();
        // The label does not exist yet, so its padding is subtracted by hand. With a page area of
        // 700, texts needing 500 and 30 of padding, room is 170 and a taller picture is drawn 170
        // high.
        const int room = app.page_area_height() - frame().req_height() - pads;
        if (height > room && room > 0) {
            height = room;
            width = static_cast<int>(static_cast<double>(height) * picture_width / picture_height);
        }
        auto photo = tk::Photo::from_image(app.interp(), picture, width, height);
        if (!photo) return;
        logo_ = Label(frame(), {.text = "", .image = photo});
        logo_.grid({.row = 1, .column = 0, .pady = logo_pady});
        // The label's own border is known only now.
        app.interp().update_idletasks();
        // Here the requested height includes picture, padding and border, so any excess over the
        // page area comes straight off the picture.
        const int overflow = frame().req_height() - app.page_area_height();
        if (overflow > 0 && height - overflow > 0) {
            height -= overflow;
            width = static_cast<int>(static_cast<double>(height) * picture_width / picture_height);
            if (auto smaller = tk::Photo::from_image(app.interp(), picture, width, height)) logo_.set_image(smaller);
            app.interp().update_idletasks();
        }
        picture_ = std::make_shared<const vips::VImage>(picture);
        logo_height_ = logo_full_height_ = height;
        // Everything except the picture's own pixels, padding and border included; fit_logo and
        // min_height rely on this.
        rest_height_ = frame().req_height() - height;
        // Bound after the fields above are set, because the handler reads them at each size
        // change.
        frame().bind("<Configure>", [this](const Event&) { fit_logo(frame().height()); });
    } catch (...) {
        // Without picture_, fit_logo does nothing and min_height falls back to the frame's own
        // request.
        logo_ = Label();
        picture_.reset();
    }
}

// Counts the picture at its smallest, not its present size, so the window can still shrink. With a
// rest of 400, a full height of 300 and a scaled minimum of 80 this gives 480.
int Step0Welcome::min_height() {
    if (!picture_) return frame().req_height();
    return rest_height_ + std::min(logo_full_height_, px(LOGO_MIN_HEIGHT));
}

void Step0Welcome::fit_logo(int page_height) {
    if (!picture_ || !logo_.valid()) return;
    // With a rest of 400 and a full height of 300, a page of 600 gives 200 and one of 900 gives
    // 300. The inner min keeps the lower bound from passing the upper one, which std::clamp
    // requires.
    const int height = std::clamp(page_height - rest_height_, std::min(logo_full_height_, px(LOGO_MIN_HEIGHT)),
                                  logo_full_height_);
    // Small steps are not worth a new picture while the window is being dragged.
    if (std::abs(height - logo_height_) < 2) return;
    try {
        const int width = static_cast<int>(static_cast<double>(height) * picture_->width() / picture_->height());
        if (auto photo = tk::Photo::from_image(controller().interp(), *picture_, width, height)) {
            logo_.set_image(photo);
            // Recorded only after the new picture is in place, so a failed attempt is tried again
            // at the next size change.
            logo_height_ = height;
        }
    } catch (...) {
        // The picture keeps its size.
    }
}

// A timer call may still be pending; it holds only a weak reference to this flag and must check it
// before touching the page.
Step0Welcome::~Step0Welcome() { *alive_ = false; }

void Step0Welcome::on_show() {
    btn_start.set_state(State::Disabled);
    gate_.restart();
    // Raised before the first look, so a timer left from an earlier showing finds a different
    // number and stops. Two live chains would advance the count twice as fast.
    ++chain_;
    wait_for_updater();
}

// The first look happens at once. If the update check is already over, looks at about 0, 200 and
// 400 ms raise the count to 3, and the one at about 600 ms tests for popups and can enable Start.
void Step0Welcome::wait_for_updater() {
    ZelvorantApp& app = controller();
    const bool alive = app.update_thread.is_alive();
    // The popup test lists windows, so it is made only when the count has settled.
    const bool popup = !alive && gate_.buffer_count() >= GATE_SETTLE_LOOKS && app.popup_open();
    if (gate_.look(alive, popup) == StartGate::Next::EnableStart) {
        btn_start.set_state(State::Normal);
        return;
    }
    std::weak_ptr<bool> page_alive = alive_;
    const std::uint64_t chain = chain_;
    app.interp().after(GATE_PERIOD_MS, [this, page_alive, chain] {
        auto a = page_alive.lock();
        if (a && *a && chain == chain_) wait_for_updater();
    });
}

std::unique_ptr<Page> make_step0_welcome(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step0Welcome>(parent, controller);
}

}  // namespace zelvo::ui
