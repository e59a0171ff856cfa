/*
 * Builds the main window and steers it through its life. The constructor scales to the display,
 * lays the header above a container, stacks the wizard pages in one cell, starts the update thread
 * and shows the welcome page. From then on show_frame switches pages, and with each switch renews
 * the header, the minimum size and the keyboard focus. Closing is tied to the work counter: while
 * any hold_work holder lives, the window cancels, polls and only then destroys itself. Delayed
 * callbacks check alive_ before they touch the object.
 */
#include "ui/shell/zelvorant_app.h"

#include <algorithm>
#include <stdexcept>

#include "base/log.h"
#include "platform/platform.h"
#include "tk/interp.h"
#include "ui/shell/display_fitting.h"
#include "ui/shell/header_nav.h"
#include "ui/shell/page_factories.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/theme.h"

namespace zelvo::ui {

namespace {

// Throws instead of returning null, so the delegating constructors stop before any member is
// built.
tk::Interp& current_interp() {
    tk::Interp* in = tk::Interp::current();
    if (!in) throw std::runtime_error("The main window needs a running Tk interpreter on this thread.");
    return *in;
}

constexpr int CLOSE_POLL_MS = 100;
constexpr int PAGE_MARGIN = 20;
constexpr int HEADER_HEIGHT = 60;

}  // namespace

// ---- ZelvorantApp

ZelvorantApp::ZelvorantApp() : ZelvorantApp(current_interp(), AppOptions{}) {}
ZelvorantApp::ZelvorantApp(AppOptions options) : ZelvorantApp(current_interp(), std::move(options)) {}

// Members are initialised in the order the class declares them: ffmpeg_path is copied before
// options_ takes the contents of `options`. Declaring options_ earlier would leave ffmpeg_path
// reading a moved-from string.
ZelvorantApp::ZelvorantApp(tk::Interp& in, AppOptions options)
    : colors(WIN11_COLORS.at("light")),
      ffmpeg_path(options.tool_paths.ffmpeg),
      interp_(&in),
      options_(std::move(options)),
      window_(in) {
    // Comes before the first size is given, so that the geometry, the header and the pages are
    // sized with the final scaling.
    fit_to_display();
    window_.set_title("Zelvorant");
    window_.set_geometry(BASE_WINDOW_WIDTH, BASE_WINDOW_HEIGHT);
    set_appearance_mode("Light");
    window_.set_bg_color(colors.bg);

    // Spare space goes to column 0 and row 1, the container; the header's row has no weight and
    // keeps its height.
    window_.grid_columnconfigure(0, {.weight = 1});
    window_.grid_rowconfigure(1, {.weight = 1});

    header = Frame(window_, {.height = HEADER_HEIGHT, .fg_color = colors.surface, .corner_radius = 0});
    header.grid({.row = 0, .column = 0, .sticky = "ew"});

    container = Frame(window_, {.fg_color = std::string(TRANSPARENT)});
    container.grid({.row = 1, .column = 0, .sticky = "nsew", .padx = PAGE_MARGIN, .pady = PAGE_MARGIN});
    container.grid_rowconfigure(0, {.weight = 1});
    container.grid_columnconfigure(0, {.weight = 1});

    using Maker = std::unique_ptr<Page> (*)(const Widget&, ZelvorantApp&);
    const std::pair<const char*, Maker> pages[] = {
        {"Step0Welcome", make_step0_welcome},
        {"Step1SelectInputs", make_step1_select_inputs},
        {"Step2SelectOutput", make_step2_select_output},
        {"Step3Settings", make_step3_settings},
        {"Step4Progress", make_step4_progress},
    };
    // The pages share one cell, which is why show_frame must take the others off the grid. A
    // factory receives the app while it is still being constructed: header and container are
    // there, but `frames` holds only the pages made before.
    for (const auto& [name, make] : pages) {
        auto page = make(container, *this);
        page->frame().grid({.row = 0, .column = 0, .sticky = "nsew"});
        frames.emplace(name, std::move(page));
    }

    // Closing while a scan or a run works must not leave half-written output behind.
    window_.on_close([this] { on_close_request(); });

    // Started before the welcome page is shown: its first look asks at once whether it runs.
    if (options_.update_check) {
        // The thread gets a handle that knows when the window is gone, never the window itself.
        update_thread = BackgroundThread([check = options_.update_check, handle = AppHandle(this, alive_)] {
            check(handle);
        });
    }

    show_frame("Step0Welcome");
}

// The flag falls first, so a timer that still fires finds it false and leaves the object alone.
ZelvorantApp::~ZelvorantApp() {
    *alive_ = false;
    // Done by hand because `frames` is declared before window_ and options_: left to the members'
    // own destruction, the pages would outlive both.
    frames.clear();
}

void ZelvorantApp::fit_to_display() {
    const int screen_width = interp_->screen_width();
    const int screen_height = interp_->screen_height();
    tk::Interp* in = interp_;
    const std::vector<ScaleSource> sources = {
        [in]() -> std::optional<double> {
            auto r = in->call({"winfo", "fpixels", ".", "1i"});
            if (!r.ok) return std::nullopt;
            auto v = r.value.as_double();
            if (!v) return std::nullopt;
            return scale_from_pixels_per_inch(*v);
        },
        []() -> std::optional<double> { return platform::system_dpi().value_or(REFERENCE_DPI) / REFERENCE_DPI; },
    };
    // The sources are Tk's pixel count for one inch and the system DPI, which counts as the
    // reference value, a scale of 1, when it is unknown.
    DisplayFit fit = compute_display_fit(screen_width, screen_height, detect_scales(sources));
    for (const auto& line : fit.log_lines) log::logger().info(line);
    const double factor = fit.drawing_factor();
    if (factor != 1.0) {
        set_widget_scaling(factor);
        set_window_scaling(factor);
    }
}

// An unknown name throws at the lookup, before anything on screen has changed. The order matters:
// the new page is put back before the others go, and on_show runs before the sizes are measured
// and the focus is placed, since it may change the page's controls.
void ZelvorantApp::show_frame(const std::string& page_name) {
    Page& page = *frames.at(page_name);
    // Only the page on top is mapped: the pages beneath take no focus, so Tab never reaches them.
    page.frame().grid_restore();
    page.frame().raise();
    for (auto& [name, other] : frames)
        if (other.get() != &page) other->frame().grid_remove();
    if (page_name == "Step0Welcome") {
        header.grid_remove();
    } else {
        header.grid_restore();
        update_header_nav(page_name);
    }
    if (page.has_on_show()) page.on_show();
    keep_pages_whole();
    // After on_show, which may enable or disable the page's controls.
    shown_page_ = page_name;
    focus_shown_page(0);
}

// Try 0 focuses the page frame and queues try 1 at once. Later tries come 20 ms apart until the
// page is viewable, ending at try 100, after roughly two seconds.
void ZelvorantApp::focus_shown_page(int tries) {
    Frame& frame = frames.at(shown_page_)->frame();
    if (tries == 0) {
        // The page takes the focus from the one left behind at once, its first control once the
        // geometry managers have shown the page (Tk gives no focus to unmapped controls).
        frame.focus();
    } else {
        // A focus placed since (Tab, a click) stays where it is.
        const std::string now = interp_->text("focus");
        // An empty answer, the root window or the page frame itself means that no control has been
        // chosen yet.
        if (!now.empty() && now != "." && now != frame.path()) return;
        interp_->update_idletasks();
        if (frame.is_viewable()) {
            frame.focus_first();
            return;
        }
        // A new window is mapped only once the event loop runs.
        if (tries >= 100) return;
    }
    std::weak_ptr<bool> alive = alive_;
    const std::string name = shown_page_;
    // The name was copied when the timer was set, so switching to another page ends the old page's
    // chain of tries.
    interp_->after(tries == 0 ? 0 : 20, [this, alive, name, tries] {
        auto a = alive.lock();
        if (a && *a && name == shown_page_) focus_shown_page(tries + 1);
    });
}

void ZelvorantApp::update_header_nav(const std::string& current_page) {
    header.destroy_children();
    Frame nav_container(header, {.fg_color = std::string(TRANSPARENT)});
    nav_container.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 15});
    for (const auto& item : NAV_ITEMS) {
        const bool marked = nav_item_marked(item.key, current_page);
        Label(nav_container, {.text = item.text,
                              .font = {std::string(NAV_FONT_FAMILY), NAV_FONT_SIZE, marked ? BOLD : NORMAL},
                              .text_color = marked ? colors.text : "gray60"})
            .pack({.side = Side::Left, .fill = Fill::X, .expand = true});
    }
}

int ZelvorantApp::page_area_height() const { return window_px(BASE_WINDOW_HEIGHT) - 2 * px(PAGE_MARGIN); }

// Pending layout is settled first so the requested sizes are current. Each page counts with the
// header above it, except the welcome page, which has none; the largest width and height win, even
// if they come from different pages. At scale 1 a page needing 500 pixels of width asks for 540
// with both margins.
void ZelvorantApp::keep_pages_whole() {
    interp_->update_idletasks();
    int width = 0, height = 0;
    for (const auto& [name, page] : frames) {
        const int header_height = name == "Step0Welcome" ? 0 : std::max(header.req_height(), px(HEADER_HEIGHT));
        width = std::max(width, page->min_width());
        height = std::max(height, page->min_height() + header_height);
    }
    // Never past the size the window opens at, which was fitted to the screen.
    width = std::min(width + 2 * px(PAGE_MARGIN), window_px(BASE_WINDOW_WIDTH));
    height = std::min(height + 2 * px(PAGE_MARGIN), window_px(BASE_WINDOW_HEIGHT));
    interp_->call({"wm", "minsize", window_.path(), width, height});
}

bool ZelvorantApp::popup_open() const { return !window_.popup_windows().empty(); }

// The pointer is null, so testing it as a bool gives false, yet its deleter still runs when the
// last copy goes and takes the count back. The deleter owns a share of the counter, so a thread
// may let go even after the app is gone.
std::shared_ptr<void> ZelvorantApp::hold_work() {
    auto counter = work_;
    counter->fetch_add(1);
    return std::shared_ptr<void>(nullptr, [counter](void*) { counter->fetch_sub(1); });
}

void ZelvorantApp::on_close_request() {
    closing_signal_->store(true);
    if (work_->load() == 0) {
        window_.destroy();
        return;
    }
    // A second click on close must not start a second polling chain.
    if (closing_) return;
    closing_ = true;
    log::logger().warning("Closing requested while work is in progress: cancelling and waiting for it to stop.");
    // Cancel is raised before the pause is lifted, so a thread that sees the pause end also finds
    // the cancel.
    cancel_requested = true;
    paused = false;
    if (auto page = frames.find(shown_page_); page != frames.end()) page->second->on_closing();
    finish_close_when_idle();
}

// Checks the counter every CLOSE_POLL_MS from the event loop rather than blocking, so the GUI
// thread goes on serving events while the work winds down.
void ZelvorantApp::finish_close_when_idle() {
    if (work_->load() == 0) {
        window_.destroy();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    interp_->after(CLOSE_POLL_MS, [this, alive] {
        if (alive.lock() && *alive.lock()) finish_close_when_idle();
    });
}

}  // namespace zelvo::ui
