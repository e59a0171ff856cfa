// Every dialog of the program under a real window manager, at three screen sizes: it belongs to
// the main window, opens centred over it and inside the screen, stays above it while modal, and
// Escape does what its close box does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "ui/shell/popup_icon.h"
#include "base/constants.h"
#include "platform/process.h"
#include "support/display_required.h"
#include "support/managed_display.h"
#include "support/temp_dir.h"
#include "support/window_manager_wait.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "ui/report/summary_dialog.h"
#include "ui/review/manual_fix_dialog.h"
#include "ui/review/missing_date_dialog.h"
#include "ui/selection/conflict_resolution_dialog.h"
#include "ui/selection/scanning_popup.h"
#include "ui/selection/unsupported_file_dialog.h"
#include "ui/shell/advanced_encoder_dialog.h"
#include "ui/shell/display_fitting.h"
#include "ui/update/update_dialog.h"

#include <tk.h>
#include <X11/Xatom.h>  // last: their macros would break the headers above
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace zelvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct ScreenSize {
    int width, height, dpi;
};

const Palette& colors() { return WIN11_COLORS.at("light"); }

// A dialog as a test opens it: the object behind it, its window, and its answer once closed.
struct Opened {
    std::shared_ptr<void> owner;
    ui::Window win;
    std::function<std::string()> answer;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

class Dialogs : public ::testing::Test {
protected:
    void open_screen(const ScreenSize& s) {
        // Tk keeps its connection to a display for the life of the process: each display stays
        // until the tests end.
        static std::vector<std::unique_ptr<test::ManagedDisplay>> displays;
        displays.push_back(std::make_unique<test::ManagedDisplay>(s.width, s.height, s.dpi));
        display_ = displays.back().get();
        if (!display_->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << display_->error();
        env_ = std::make_unique<test::DisplayEnv>(display_->name());
        auto started = tk::Interp::create({.argv0 = "dialogs_gui_test"});
        if (!started.interp) ZELVO_NO_DISPLAY() << started.error;
        in_ = std::move(started.interp);
        // Windows looked at while the window manager takes them over may vanish under a query.
        Tk_CreateErrorHandler(x(), -1, -1, -1, [](ClientData, XErrorEvent*) { return 0; }, nullptr);
        // Drawn at the scale the program picks for this screen.
        const double dpi = in_->call({"winfo", "fpixels", ".", "1i"}).value.as_double().value_or(96);
        const double factor =
            ui::compute_display_fit(s.width, s.height, {dpi / ui::REFERENCE_DPI}).drawing_factor();
        ui::set_widget_scaling(factor);
        ui::set_window_scaling(factor);
        root = ui::MainWindow(*in_, {.title = "Zelvorant", .width = ui::BASE_WINDOW_WIDTH,
                                     .height = ui::BASE_WINDOW_HEIGHT});
        ASSERT_TRUE(test::wait_until_managed(*in_, root.path()));
    }
    void TearDown() override {
        hook_.reset();
        root = ui::MainWindow();
        in_.reset();
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        env_.reset();
    }

    // The limit is a safety net for a machine loaded many times over; a wait ends with its event.
    template <class F>
    bool pump_until(F done, std::chrono::milliseconds limit = 2min) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (!in_->do_one_event(false)) std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // The window manager hands the keyboard to a new window after it has taken it; until then
    // Tk reports the focus where it was. True once the window's <FocusIn> has put the focus on
    // one of its controls.
    bool focus_arrives_in(const std::string& window) {
        return pump_until([&] {
            const std::string f = in_->text("focus");
            return !f.empty() && f != window && in_->window_exists(f) && in_->text("winfo", "toplevel", f) == window;
        });
    }
    void pump_for(std::chrono::milliseconds d) {
        auto until = std::chrono::steady_clock::now() + d;
        pump_until([&] { return std::chrono::steady_clock::now() > until; });
    }

    Display* x() { return Tk_Display(Tk_MainWindow(in_->raw())); }
    unsigned long client(const std::string& path) {
        return std::strtoul(in_->text("winfo", "id", path).c_str(), nullptr, 0);
    }
    // The window Tk hands to the window manager: the parent of a top-level's client window.
    ::Window wrapper(const std::string& path) {
        ::Window root_w, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(x(), client(path), &root_w, &parent, &kids, &n) && kids) XFree(kids);
        return parent;
    }
    // The child of the root window that holds `w` (the window manager's frame).
    ::Window top_of(::Window w) {
        while (w && w != DefaultRootWindow(x())) {
            ::Window root_w, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x(), w, &root_w, &parent, &kids, &n)) return 0;
            if (kids) XFree(kids);
            if (parent == root_w) return w;
            w = parent;
        }
        return 0;
    }
    // The window's inside on the screen, and the same with the frame the window manager draws.
    Rect inside(const std::string& path) {
        XWindowAttributes a{};
        XGetWindowAttributes(x(), client(path), &a);
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(x(), client(path), DefaultRootWindow(x()), 0, 0, &rx, &ry, &child);
        return {rx, ry, a.width, a.height};
    }
    Rect framed(const std::string& path) {
        XWindowAttributes a{};
        const ::Window top = top_of(wrapper(path));
        XGetWindowAttributes(x(), top, &a);
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }
    ::Window transient_for(const std::string& path) {
        ::Window owner = 0;
        XGetTransientForHint(x(), wrapper(path), &owner);
        return owner;
    }
    // True when `above`'s frame is stacked over `below`'s.
    bool stacked_above(const std::string& above, const std::string& below) {
        XSync(x(), False);
        const ::Window a = top_of(wrapper(above)), b = top_of(wrapper(below));
        ::Window root_w, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(x(), DefaultRootWindow(x()), &root_w, &parent, &kids, &n);
        int ia = -1, ib = -1;
        for (unsigned i = 0; i < n; ++i) {
            if (kids[i] == a) ia = static_cast<int>(i);
            if (kids[i] == b) ib = static_cast<int>(i);
        }
        if (kids) XFree(kids);
        return ia > ib && ib >= 0;
    }
    // What the window manager does when the user presses the close box.
    void press_close_box(const std::string& path) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = wrapper(path);
        e.xclient.message_type = XInternAtom(x(), "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x(), "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x(), wrapper(path), False, NoEventMask, &e);
        XFlush(x());
    }
    void press_escape(const std::string& path) {
        std::string target = in_->text("focus");
        if (target.empty() || in_->text("winfo", "toplevel", target) != path) target = path;
        in_->call({"event", "generate", target, "<Escape>"});
    }
    void shot(const std::string& name, const ScreenSize& s) {
        const char* dir = std::getenv("ZELVO_SHOTS");
        if (!dir) return;
        fs::create_directories(dir);
        in_->update();
        platform::run_process("import", {"-display", display_->name(), "-window", "root",
                                         std::string(dir) + "/" + name + "_" + std::to_string(s.width) + "x" +
                                             std::to_string(s.height) + ".png"});
    }

    // Labels and buttons below `w` whose one-line text is wider than the room they have.
    std::vector<std::string> cut_texts(const std::string& w) {
        std::vector<std::string> out;
        for (const auto& c : in_->children(w)) {
            auto sub = cut_texts(c);
            out.insert(out.end(), sub.begin(), sub.end());
            const std::string cls = in_->text("winfo", "class", c);
            if ((cls != "TLabel" && cls != "TButton") || in_->text("winfo", "ismapped", c) != "1") continue;
            const std::string text = in_->text(c, "cget", "-text");
            if (text.empty() || text.find('\n') != std::string::npos) continue;
            auto wrap = in_->call({c, "cget", "-wraplength"});
            if (wrap.ok && wrap.value.as_int().value_or(0) > 0) continue;
            auto f = in_->call({c, "cget", "-font"});
            tk::Obj font = f.ok && !f.text().empty()
                               ? f.value
                               : in_->call({"ttk::style", "lookup", in_->text(c, "cget", "-style"), "-font"}).value;
            if (tk::measure_text(*in_, font, text) > std::stoi(in_->text("winfo", "width", c))) out.push_back(text);
            // A placeholder lies over its entry: the entry's edge must not cut it.
            if (in_->text("winfo", "class", w) == "TEntry" &&
                std::stoi(in_->text("winfo", "x", c)) + std::stoi(in_->text("winfo", "width", c)) >
                    std::stoi(in_->text("winfo", "width", w)) - 2)
                out.push_back(text + " (in its entry)");
        }
        return out;
    }

    // Every dialog of the program, each with a little content and an answer to compare.
    std::vector<std::pair<std::string, std::function<Opened()>>> dialogs() {
        std::vector<std::pair<std::string, std::function<Opened()>>> out;
        out.emplace_back("missing_date", [this] {
            auto d = std::make_shared<ui::MissingDateDecisionDialog>(root, "/out/DCIM/IMG_0001.jpg", colors());
            return Opened{d, d->win, [d] { return d->result + (d->remember ? " remembered" : ""); }};
        });
        out.emplace_back("manual_fix", [this] {
            std::vector<std::string> files;
            for (int i = 0; i < 40; ++i)
                files.push_back("/out/WhatsApp/Media/Trip 2019.07/IMG-20190701-WA" + std::to_string(1000 + i) +
                                ".jpg");
            // Long enough to be shortened at every size.
            files.push_back("/storage/emulated/0/Android/media/com.whatsapp/WhatsApp/Media/WhatsApp Images/Private/"
                            "Camera/received_" + std::string(90, '7') + "_from_a_long_chat.jpeg");
            auto d = std::make_shared<ui::ManualFixDialog>(root, files, colors());
            return Opened{d, d->win, [d] { return std::to_string(d->result_data.size()) + " dates"; }};
        });
        out.emplace_back("conflicts", [this] {
            ui::ConflictMap map;
            for (int f = 0; f < 4; ++f)
                map.push_back({"/in/DCIM/Camera" + std::to_string(f),
                               {{"img", {"/in/a/IMG_1.jpg", "/in/a/IMG_1.HEIC"}}, {"vid", {"/in/a/V.mp4", "/in/a/V.mov"}}}});
            auto d = std::make_shared<ui::ConflictResolutionDialog>(root, map, colors());
            return Opened{d, d->win, [d] {
                              return std::string(d->result ? "continue" : "cancel") + " " +
                                     std::to_string(d->files_to_skip.size());
                          }};
        });
        out.emplace_back("unsupported", [this] {
            std::string list;
            for (int i = 0; i < 60; ++i) list += "/in/Documents/file" + std::to_string(i) + ".pdf\n";
            auto d = std::make_shared<ui::UnsupportedFileWarningDialog>(root, list, 60, colors());
            return Opened{d, d->win, [d] { return d->result ? "copy" : "skip"; }};
        });
        out.emplace_back("scanning", [this] {
            auto cancelled = std::make_shared<int>(0);
            auto d = std::make_shared<std::unique_ptr<ui::ScanningPopup>>();
            *d = std::make_unique<ui::ScanningPopup>(root, colors(), [d, cancelled] {
                ++*cancelled;
                if ((*d)->win.exists()) (*d)->win.destroy();
            });
            return Opened{d, (*d)->win, [cancelled] { return std::to_string(*cancelled) + " cancel"; }};
        });
        out.emplace_back("advanced_encoder", [this] {
            auto d = std::make_shared<ui::AdvancedEncoderDialog>(root, colors());
            return Opened{d, d->win, [d] { return d->result ? "yes" : "no"; }};
        });
        out.emplace_back("summary", [this] {
            auto folder = std::make_shared<test::TempDir>();
            std::string text;
            for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + " of the run's summary\n";
            auto d = std::make_shared<ui::SummaryDialog>(root, text, text, folder->path().string(), "", colors());
            auto both = std::make_shared<std::pair<decltype(folder), decltype(d)>>(folder, d);
            return Opened{both, d->win, [folder] {
                              int files = 0;
                              for (auto& e : fs::directory_iterator(folder->path())) (void)e, ++files;
                              return std::to_string(files) + " files";
                          }};
        });
        out.emplace_back("update", [this] {
            auto opened = std::make_shared<int>(0);
            updater::UpdateSettings settings;
            settings.open_browser = [opened](const std::string&) {
                ++*opened;
                return true;
            };
            auto d = updater::UpdateAvailableDialog::open(root, "v1.0.0", "1.1.0", "https://example.invalid/z.exe",
                                                          colors(), set_popup_icon, BTN_SECONDARY, settings);
            return Opened{d, d->win, [opened] { return std::to_string(*opened) + " opened"; }};
        });
        return out;
    }

    test::ManagedDisplay* display_ = nullptr;
    std::unique_ptr<test::DisplayEnv> env_;
    std::unique_ptr<tk::Interp> in_;
    ui::MainWindow root;
    std::vector<tk::MessageBoxCall> boxes_;
    std::unique_ptr<tk::ScopedMessageBoxHook> hook_ = std::make_unique<tk::ScopedMessageBoxHook>(
        [this](const tk::MessageBoxCall& c) {
            boxes_.push_back(c);
            return false;
        });
};

}  // namespace

TEST_F(Dialogs, BelongToTheMainWindowCentredAndInsideTheScreen) {
    for (const ScreenSize& s : {ScreenSize{1920, 1080, 96}, ScreenSize{1366, 768, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        const Rect main = inside(root.path());
        for (auto& [name, open] : dialogs()) {
            SCOPED_TRACE(name);
            Opened d = open();
            ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path())) << "shown by the window manager";
            pump_for(100ms);  // the window manager's last moves
            EXPECT_EQ(transient_for(d.win.path()), wrapper(root.path()));
            const Rect r = inside(d.win.path()), f = framed(d.win.path());
            EXPECT_NEAR(r.cx(), main.cx(), 20);
            EXPECT_NEAR(r.cy(), main.cy(), 20);
            EXPECT_GE(f.x, 0);
            EXPECT_GE(f.y, 0);
            EXPECT_LE(f.x + f.w, s.width);
            EXPECT_LE(f.y + f.h, s.height);
            if (name == "manual_fix") {
                const std::vector<std::string> none;
                EXPECT_EQ(cut_texts(d.win.path()), none) << "every name and placeholder shown whole or shortened";
            }
            shot(name, s);
            d.win.destroy();
            pump_for(20ms);
        }
        TearDown();
    }
}

TEST_F(Dialogs, BeforeTheMainWindowIsShownADialogOpensCentredOnTheScreen) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    root.withdraw();
    pump_for(200ms);
    ui::AdvancedEncoderDialog d(root, colors());
    ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
    pump_for(100ms);
    const Rect f = framed(d.win.path());
    EXPECT_NEAR(f.cx(), 1920 / 2, 20);
    EXPECT_NEAR(f.cy(), 1080 / 2, 20);
    EXPECT_EQ(in_->text("wm", "state", d.win.path()), "normal") << "not hidden along with the main window";
    d.win.destroy();
}

TEST_F(Dialogs, AClickOnTheMainWindowLeavesTheModalDialogOnTop) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    ui::MissingDateDecisionDialog d(root, "/out/IMG_1.jpg", colors());
    ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
    pump_for(100ms);
    ASSERT_TRUE(stacked_above(d.win.path(), root.path()));
    // A corner of the main window that the dialog does not cover.
    const Rect main = inside(root.path());
    platform::run_process("xdotool", {"mousemove", std::to_string(main.x + 15), std::to_string(main.y + 15), "click",
                                      "1"},
                          {.timeout = 10s});
    pump_for(300ms);
    EXPECT_TRUE(stacked_above(d.win.path(), root.path()));
    EXPECT_EQ(in_->text("grab", "current"), d.win.path());
    d.win.destroy();
}

TEST_F(Dialogs, EscapeDoesWhatTheCloseBoxDoes) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    for (auto& [name, open] : dialogs()) {
        SCOPED_TRACE(name);
        std::string answers[2];
        for (int way = 0; way < 2; ++way) {
            boxes_.clear();
            Opened d = open();
            ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
            // The dialog has the keyboard, as the modal window must.
            ASSERT_TRUE(pump_until([&] {
                const std::string f = in_->text("focus");
                return !f.empty() && in_->text("winfo", "toplevel", f) == d.win.path();
            })) << "focus on " << in_->text("focus");
            if (way == 0)
                press_close_box(d.win.path());
            else
                press_escape(d.win.path());
            EXPECT_TRUE(pump_until([&] { return !d.win.exists(); })) << (way ? "Escape" : "close box");
            answers[way] = d.answer() + ", " + std::to_string(boxes_.size()) + " boxes";
        }
        EXPECT_EQ(answers[1], answers[0]);
    }
}

TEST_F(Dialogs, TypedDatesAreNotThrownAwayByOneKey) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) files.push_back("/out/Trip/IMG_" + std::to_string(i) + ".jpg");
    struct Case {
        std::string name;
        int typed;       // 0, 1 typed into a row, or 6 through the folder's "Apply to all"
        bool by_escape;  // else the close box
        bool discard;    // the answer to the question
        std::string asked;
    } cases[] = {
        {"nothing typed, Escape", 0, true, false, ""},
        {"nothing typed, close box", 0, false, false, ""},
        {"six dates, Escape, kept", 6, true, false, "Discard the 6 dates you typed?"},
        {"six dates, close box, kept", 6, false, false, "Discard the 6 dates you typed?"},
        {"one date, Escape, discarded", 1, true, true, "Discard the 1 date you typed?"},
        {"six dates, close box, discarded", 6, false, true, "Discard the 6 dates you typed?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tk::MessageBoxCall> asked;
        tk::ScopedMessageBoxHook answer([&](const tk::MessageBoxCall& call) {
            asked.push_back(call);
            return c.discard;
        });
        ui::ManualFixDialog d(root, files, colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        ASSERT_TRUE(pump_until([&] { return in_->text("winfo", "toplevel", in_->text("focus")) == d.win.path(); }));
        if (c.typed == 1) d.rows[3].entry.set("2021-05-05");
        if (c.typed == 6) {
            // Typed as the user types: keys into the folder's entry, then "Apply to all".
            const std::string entry = d.groups[0].entry.entry_path();
            // Clicked where the entry is once the window manager has stopped moving the dialog.
            bool focused = false;
            for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
                Rect r = inside(entry), before;
                do {
                    before = r;
                    pump_for(100ms);
                    r = inside(entry);
                } while (r.x != before.x || r.y != before.y);
                platform::run_process("xdotool", {"mousemove", std::to_string(r.cx()), std::to_string(r.cy()), "click",
                                                  "1"},
                                      {.timeout = 10s});
                focused = pump_until([&] { return in_->text("focus") == entry; }, 2s);
            }
            ASSERT_TRUE(focused) << in_->text("focus");
            platform::run_process("xdotool", {"type", "--delay", "20", "20210505"}, {.timeout = 10s});
            ASSERT_TRUE(pump_until([&] { return d.groups[0].var.get() == "20210505"; })) << d.groups[0].var.get();
            d.groups[0].apply_btn.invoke();
        }
        if (c.by_escape)
            press_escape(d.win.path());
        else
            press_close_box(d.win.path());
        const bool closes = c.typed == 0 || c.discard;
        if (closes)
            EXPECT_TRUE(pump_until([&] { return !d.win.exists(); }));
        else
            EXPECT_TRUE(pump_until([&] { return !asked.empty(); }));
        pump_for(50ms);
        EXPECT_EQ(d.win.exists(), !closes);
        if (c.asked.empty()) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].kind, tk::MessageKind::YesNo);
            EXPECT_EQ(asked[0].message, c.asked);
            EXPECT_EQ(asked[0].parent, d.win.path()) << "over the dialog";
        }
        EXPECT_TRUE(d.result_data.empty());
        if (!closes) {
            // Every date is still there, and the dialog still goes on as usual.
            for (std::size_t i = 0; i < files.size(); ++i)
                EXPECT_EQ(d.entry_text(d.rows[i].path), c.typed == 6 || i == 3 ? (c.typed == 6 ? "20210505" : "2021-05-05") : "");
            in_->after(0, [&] { d.btn_process.invoke(); });
            d.win.wait();
            EXPECT_EQ(d.result_data.size(), static_cast<std::size_t>(c.typed));
        }
    }
}

TEST_F(Dialogs, AfterAClickOnTheMainWindowTheKeyboardIsBackInTheDialog) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    const Rect main = inside(root.path());
    for (auto& [name, open] : dialogs()) {
        SCOPED_TRACE(name);
        Opened d = open();
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        auto in_dialog = [&] {
            const std::string f = in_->text("focus");
            return !f.empty() && in_->text("winfo", "toplevel", f) == d.win.path();
        };
        ASSERT_TRUE(pump_until(in_dialog)) << "focus on " << in_->text("focus");
        // A corner of the main window that no dialog covers.
        platform::run_process("xdotool", {"mousemove", std::to_string(main.x + 8), std::to_string(main.y + 8), "click",
                                          "1"},
                              {.timeout = 10s});
        pump_for(300ms);
        EXPECT_TRUE(in_dialog()) << "focus on " << in_->text("focus");
        EXPECT_EQ(in_->text("grab", "current"), d.win.path());
        // A real key goes where the keyboard is: Escape closes the dialog at once.
        platform::run_process("xdotool", {"key", "Escape"}, {.timeout = 10s});
        EXPECT_TRUE(pump_until([&] { return !d.win.exists(); })) << "Escape reached the dialog";
        if (d.win.exists()) d.win.destroy();
        pump_for(50ms);
    }
}

// The question before typed dates are thrown away: its safe answer, No, has the keyboard, so
// Return keeps the dates (as Escape does), and the box is wide enough for its whole title.
TEST_F(Dialogs, ReturnInTheDiscardQuestionKeepsTheDates) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        hook_.reset();  // the real boxes
        std::vector<std::string> files;
        for (int i = 0; i < 6; ++i) files.push_back("/out/Trip/IMG_" + std::to_string(i) + ".jpg");
        ui::ManualFixDialog d(root, files, colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        ASSERT_TRUE(pump_until([&] { return in_->text("winfo", "toplevel", in_->text("focus")) == d.win.path(); }));
        d.rows[1].entry.set("2021-05-05");
        d.rows[4].entry.set("20210506");
        const std::string box = d.win.path() + ".__tk__messagebox";
        std::string title, focus;
        Rect seen, frame;
        bool shown = false;
        in_->after(0, [&] {
            shown = test::wait_until_managed(*in_, box) && focus_arrives_in(box);
            if (!shown) {
                if (in_->window_exists(box + ".no")) in_->call({box + ".no", "invoke"});
                return;
            }
            title = in_->text("wm", "title", box);
            focus = in_->text("focus");
            seen = inside(box);
            frame = framed(box);
            shot("discard_question", s);
            // Return goes to the button that has the keyboard; the box closes once this returns.
            if (in_->window_exists(focus) && in_->text("winfo", "class", focus) == "TButton")
                in_->call({"event", "generate", focus, "<Return>"});
            else
                in_->call({box + ".no", "invoke"});  // no button has the keyboard: Return would do nothing
        });
        press_escape(d.win.path());
        ASSERT_TRUE(shown);
        EXPECT_EQ(focus, box + ".no") << "the safe answer has the keyboard";
        pump_for(50ms);
        ASSERT_TRUE(d.win.exists()) << "Return kept the dialog";
        EXPECT_EQ(d.entry_text(files[1]), "2021-05-05");
        EXPECT_EQ(d.entry_text(files[4]), "20210506");
        // The window manager's title bar holds the title whole: its text in the bar's font
        // (openbox's "sans 8 bold") beside the bar's four buttons, each about as wide as the bar
        // is high.
        EXPECT_EQ(title, "Zelvorant: DateFix Warning - Discard Dates");
        const int bar = seen.y - frame.y;
        const int title_width = tk::measure_text(*in_, tk::Obj::list({"sans", 8, "bold"}), title);
        EXPECT_GE(seen.w, title_width + 4 * bar) << "title " << title_width << " px, bar " << bar << " px high";
        d.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}

// A long input path in the summary wraps under its own indent, starting on its indent's line.
TEST_F(Dialogs, TheSummaryKeepsTheIndentOfALongInputPath) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        std::string long_path = "/home/someone/Pictures/Phone_backup_2024/WhatsApp/Media/WhatsApp_Images/Sent";
        while (long_path.size() < 150) long_path += "/received_from_the_family_group";
        const std::string text = "Processing stats and so on\n---\n\nInput folders: \n    /home/someone/DCIM\n    " +
                                 long_path + "\n" + std::string(51, '-') + "\nZelvoFolder: /home/someone/Zelvo\n";
        test::TempDir folder;
        ui::SummaryDialog d(root, text, text, folder.path().string(), "", colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        pump_for(200ms);
        const std::string t = d.textbox.text_path();
        auto bbox = [&](const std::string& index) {
            auto e = in_->call({t, "bbox", index}).value.elements();
            std::vector<int> v;
            for (auto& o : e) v.push_back(static_cast<int>(o.as_int().value_or(-1)));
            return v;
        };
        const std::string line = "6";  // the long path's line
        ASSERT_EQ(d.textbox.get(line + ".0", line + ".end"), "    " + long_path);
        const auto indent = bbox(line + ".0"), start = bbox(line + ".4");
        ASSERT_EQ(indent.size(), 4u);
        ASSERT_EQ(start.size(), 4u);
        EXPECT_EQ(start[1], indent[1]) << "the path begins on its indent's line: no blank line";
        const int wrapped = std::stoi(in_->text(t, "count", "-displaylines", line + ".0", line + ".end"));
        ASSERT_GE(wrapped, 1) << "long enough to wrap";
        // Each line the path wraps onto begins under the path's first character.
        for (int k = 1; k <= wrapped; ++k) {
            const std::string index = in_->text(t, "index", line + ".0 + " + std::to_string(k) + " display lines display linestart");
            const auto at = bbox(index);
            ASSERT_EQ(at.size(), 4u) << index;
            EXPECT_EQ(at[0], start[0]) << "display line " << k << " at " << index;
        }
        shot("summary_long_input_path", s);
        d.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}

TEST_F(Dialogs, MessageBoxesOpenCentredOverTheirWindow) {
    for (const ScreenSize& s : {ScreenSize{1920, 1080, 96}, ScreenSize{1366, 768, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        hook_.reset();  // the real boxes
        ui::AdvancedEncoderDialog dialog(root, colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, dialog.win.path()));
        pump_for(100ms);
        ui::Frame inner(root, {});
        inner.place({.x = 0, .y = 0, .width = 40, .height = 40});
        struct Case {
            std::string parent, over;
        } cases[] = {{".", "."}, {dialog.win.path(), dialog.win.path()}, {inner.path(), "."}};
        for (const auto& c : cases) {
            SCOPED_TRACE("parent " + c.parent);
            const std::string box = (c.parent == "." ? "" : c.parent) + ".__tk__messagebox";
            Rect seen;
            bool shown = false;
            in_->after(0, [&] {
                shown = test::wait_until_managed(*in_, box);
                pump_for(200ms);  // the box's last move
                if (shown) seen = inside(box);
                shot("message_box", s);
                if (in_->window_exists(box + ".ok")) in_->call({box + ".ok", "invoke"});
            });
            tk::show_info("Zelvorant: Log Saved", "The run log was saved to\n/home/someone/ZelvoFolder/log.txt", c.parent);
            ASSERT_TRUE(shown);
            const Rect over = inside(c.over);
            EXPECT_NEAR(seen.cx(), over.cx(), 2);
            EXPECT_NEAR(seen.cy(), over.cy(), 2);
        }
        dialog.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}

// "Continue without Date" with dates typed names them, and its safe answer, No, has the keyboard:
// Return and Escape keep the dates. With none typed the question stays the plain one, Yes first.
TEST_F(Dialogs, TheSkipQuestionNamesTypedDatesAndReturnKeepsThem) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        hook_.reset();  // the real boxes
        const std::string gallery = "\nIf you do, some files may appear out of order in your phone's gallery.";
        struct Case {
            std::vector<std::string> typed;  // rows 1, 2, 3 of six
            const char* key;                 // pressed in the box
            std::string message, focus;      // the box's text, the button with the keyboard
            bool kept;
        } cases[] = {
            {{"2021-05-05", "20210506", ""}, "<Return>",
             "Skip manual repairs and discard the 2 dates you typed?" + gallery, "no", true},
            {{"", "", "not a date"}, "<Escape>", "Skip manual repairs and discard the 1 date you typed?" + gallery,
             "no", true},
            {{"", " ", ""}, "<Return>", "Are you sure you want to skip manual repairs?" + gallery, "yes", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            std::vector<std::string> files;
            for (int i = 0; i < 6; ++i) files.push_back("/out/Trip/IMG_" + std::to_string(i) + ".jpg");
            ui::ManualFixDialog d(root, files, colors());
            ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
            ASSERT_TRUE(pump_until([&] { return in_->text("winfo", "toplevel", in_->text("focus")) == d.win.path(); }));
            for (std::size_t i = 0; i < c.typed.size(); ++i) d.rows[i + 1].entry.set(c.typed[i]);
            const std::string box = d.win.path() + ".__tk__messagebox";
            std::string message, focus;
            bool shown = false;
            in_->after(0, [&] {
                shown = test::wait_until_managed(*in_, box) && focus_arrives_in(box);
                if (!shown) {
                    if (in_->window_exists(box + ".no")) in_->call({box + ".no", "invoke"});
                    return;
                }
                message = in_->text(box + ".msg", "cget", "-text");
                focus = in_->text("focus");
                if (c.kept) shot(std::string("skip_question_") + (c.key[1] == 'R' ? "return" : "escape"), s);
                // The key goes where the keyboard is; the box closes once this returns.
                if (in_->window_exists(focus) && in_->text("winfo", "toplevel", focus) == box)
                    in_->call({"event", "generate", focus, c.key});
                else
                    in_->call({box + ".no", "invoke"});  // the key would reach no button of the box
            });
            d.btn_skip.invoke();
            ASSERT_TRUE(shown);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(focus, box + "." + c.focus) << "the button Return presses";
            pump_for(50ms);
            EXPECT_EQ(d.win.exists(), c.kept);
            if (c.kept) {
                for (std::size_t i = 0; i < c.typed.size(); ++i) EXPECT_EQ(d.entry_text(files[i + 1]), c.typed[i]);
                d.win.destroy();
            }
            EXPECT_TRUE(d.result_data.empty());
            pump_for(50ms);
        }
        TearDown();
    }
}

// The button drawn as a dialog's default (filled with the accent colour) is what Return presses,
// with the real key through the window manager: from where the keyboard starts (on that button,
// where the dialog is a question), from a check box, or from a date entry of the date-fix form;
// on another button Return presses that one.
TEST_F(Dialogs, ReturnPressesTheButtonDrawnAsTheDefault) {
    open_screen({1920, 1080, 96});
    if (IsSkipped()) return;
    // The button's path in the window by its text.
    std::function<std::string(const std::string&, const std::string&)> find = [&](const std::string& w,
                                                                                    const std::string& text) {
        for (const auto& c : in_->children(w)) {
            if (in_->text("winfo", "class", c) == "TButton" && in_->text(c, "cget", "-text") == text) return c;
            if (std::string found = find(c, text); !found.empty()) return found;
        }
        return std::string();
    };
    struct Case {
        std::string dialog, default_button;
        bool starts_on_it;
        std::string focus;  // what the keyboard is put on before Return: "" where it starts
        std::string pressed;  // the button Return is to press
    } cases[] = {
        {"missing_date", "DateFix Auto (Recommended)", true, "", "DateFix Auto (Recommended)"},
        {"missing_date", "DateFix Auto (Recommended)", true, "check box", "DateFix Auto (Recommended)"},
        {"missing_date", "DateFix Auto (Recommended)", true, "Skip File", "Skip File"},
        {"summary", "OK", true, "", "OK"},
        {"summary", "OK", true, "check box", "OK"},
        {"advanced_encoder", "Yes, Enable", true, "", "Yes, Enable"},
        {"update", "Download Update", true, "", "Download Update"},
        {"conflicts", "Continue", false, "", "Continue"},
        {"manual_fix", "Process Repairs", false, "entry", "Process Repairs"},
    };
    auto opener = [&](const std::string& name) {
        for (auto& [n, open] : dialogs())
            if (n == name) return open;
        return std::function<Opened()>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog + ", keyboard on " + (c.focus.empty() ? "its start" : c.focus));
        auto open = opener(c.dialog);
        ASSERT_TRUE(open);
        // What the button does when it is pressed, the answer and the message boxes it asks.
        std::string want, got;
        for (int way = 0; way < 2; ++way) {
            boxes_.clear();
            Opened d = open();
            ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
            auto in_dialog = [&] {
                const std::string f = in_->text("focus");
                return !f.empty() && in_->text("winfo", "toplevel", f) == d.win.path();
            };
            ASSERT_TRUE(pump_until(in_dialog)) << "focus on " << in_->text("focus");
            const std::string pressed = find(d.win.path(), c.pressed);
            ASSERT_FALSE(pressed.empty());
            if (way == 0) {
                in_->call({pressed, "invoke"});
            } else {
                const std::string default_path = find(d.win.path(), c.default_button);
                // The keyboard starts on the default button once the dialog's controls are up.
                pump_until([&] { return in_->text("focus") != d.win.path(); }, 2s);
                if (c.starts_on_it) EXPECT_EQ(in_->text("focus"), default_path);
                else EXPECT_NE(in_->text("focus"), default_path);
                std::string target;
                if (c.focus == "entry") {
                    auto* fix = static_cast<ui::ManualFixDialog*>(d.owner.get());
                    target = fix->rows[0].entry.entry_path();
                } else if (c.focus == "check box") {
                    std::function<std::string(const std::string&)> box = [&](const std::string& w) {
                        for (const auto& k : in_->children(w)) {
                            if (in_->text("winfo", "class", k) == "TCheckbutton") return k;
                            if (std::string f = box(k); !f.empty()) return f;
                        }
                        return std::string();
                    };
                    target = box(d.win.path());
                } else if (!c.focus.empty()) {
                    target = find(d.win.path(), c.focus);
                }
                if (!target.empty()) {
                    in_->call({"focus", target});
                    ASSERT_TRUE(pump_until([&] { return in_->text("focus") == target; })) << in_->text("focus");
                }
                platform::run_process("xdotool", {"key", "Return"}, {.timeout = 10s});
            }
            // The dialog closes, or (the date-fix form with no date) asks first and stays.
            pump_until([&] { return !d.win.exists() || !boxes_.empty(); });
            pump_for(100ms);
            std::string& answer = way == 0 ? want : got;
            answer = d.answer() + ", " + std::to_string(boxes_.size()) + " boxes" + (d.win.exists() ? ", open" : "");
            if (d.win.exists()) d.win.destroy();
            pump_for(50ms);
        }
        EXPECT_EQ(got, want);
    }
}

// The date-fix rows stand as the folder tree lists folders and names, whatever order the run
// found the copies in: here the order they were made in, which sorts them wrongly.
TEST_F(Dialogs, TheDateFixRowsFollowTheFolderTreesOrder) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        test::TempDir out;
        std::vector<std::string> made;
        for (const char* name : {"Trip/IMG_4.jpg", "Trip/IMG_6.jpg", "Camera/shot_abc2.jpg", "Trip/IMG_5.jpg",
                                 "Camera/shot_abc1.jpg"}) {
            const fs::path p = out.path() / name;
            fs::create_directories(p.parent_path());
            test::write_file(p, "x");
            made.push_back(p.string());
        }
        ui::ManualFixDialog d(root, made, colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        d.build_all_rows();
        in_->update();
        // What the window shows from its top down: folder labels and file names.
        std::vector<std::pair<int, std::string>> shown;
        for (const auto& g : d.groups) shown.emplace_back(g.label.root_y(), fs::path(g.folder).filename().string());
        for (const auto& r : d.rows) shown.emplace_back(r.name_btn.root_y(), r.name_btn.text());
        std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> names;
        for (const auto& [y, text] : shown) names.push_back(text);
        EXPECT_EQ(names, (std::vector<std::string>{"Camera", "shot_abc1.jpg", "shot_abc2.jpg", "Trip", "IMG_4.jpg",
                                                   "IMG_5.jpg", "IMG_6.jpg"}));
        shot("date_fix_rows_order", s);
        d.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}

// Return on a button that is not the default presses that button only, with the real key: the
// summary's feedback button leaves the dialog open and its log unsaved.
TEST_F(Dialogs, ReturnOnAnotherButtonPressesThatOneOnly) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        test::TempDir folder;
        int opened = 0;
        ui::SummaryDialog d(root, "Line of the summary\n", "Line of the summary\n", folder.path().string(), "",
                            colors(), ui::summary_headline(false, false), [&](const std::string&) { ++opened; });
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        ASSERT_TRUE(focus_arrives_in(d.win.path())) << "focus on " << in_->text("focus");
        in_->call({"focus", d.btn_feedback.path()});
        ASSERT_TRUE(pump_until([&] { return in_->text("focus") == d.btn_feedback.path(); })) << in_->text("focus");
        platform::run_process("xdotool", {"key", "Return"}, {.timeout = 10s});
        // Both presses, were there two, come from the one key event.
        ASSERT_TRUE(pump_until([&] { return opened > 0; }));
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(d.win.exists()) << "OK was pressed too";
        EXPECT_TRUE(boxes_.empty()) << "the log was saved: " << boxes_.front().title;
        EXPECT_TRUE(fs::is_empty(folder.path()));
        shot("return_on_feedback_button", s);
        if (d.win.exists()) d.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}

// A long path in the summary, under "Input folders" or after "ZelvoFolder:", wraps after one of
// its separators, never inside a name; the text itself (what a copy takes) stays as it was, and
// a figure such as "MiB/s" is not a path.
TEST_F(Dialogs, TheSummaryWrapsALongPathAtItsSeparators) {
    for (const ScreenSize& s : {ScreenSize{1366, 768, 96}, ScreenSize{1920, 1080, 96}, ScreenSize{2560, 1440, 144}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        open_screen(s);
        if (IsSkipped()) return;
        std::string input = "/home/someone/Pictures/Phone_backup_2024/WhatsApp/Media/WhatsApp_Images/Sent";
        while (input.size() < 300) input += "/received_from_the_family_group";
        std::string output = "/media/someone/USB_DISK/ZelvoFolder_for_the_whole_family";
        while (output.size() < 260) output += "/the_holidays_at_the_seaside";
        const std::string speed = "Conversion Speed (Throughput): 26.01 MiB/s";
        const std::string text = speed + "\n\nInput folders: \n    " + input + "\n" + std::string(51, '-') +
                                 "\nZelvoFolder: " + output + "\n" + std::string(51, '-') + "\n";
        test::TempDir folder;
        ui::SummaryDialog d(root, text, text, folder.path().string(), "", colors());
        ASSERT_TRUE(test::wait_until_managed(*in_, d.win.path()));
        pump_for(200ms);
        const std::string t = d.textbox.text_path();
        EXPECT_EQ(d.textbox.get("1.0", "end - 1c"), text) << "the text as it was given";
        struct Line {
            std::string number, whole;
        } lines[] = {{"1", speed}, {"4", "    " + input}, {"6", "ZelvoFolder: " + output}};
        for (const auto& l : lines) {
            SCOPED_TRACE("line " + l.number);
            const int wrapped = std::stoi(in_->text(t, "count", "-displaylines", l.number + ".0", l.number + ".end"));
            if (l.number == "1") {
                EXPECT_EQ(wrapped, 0);
                EXPECT_EQ(in_->text(t, "dump", "-image", "1.0", "1.end"), "") << "no place to break in a figure";
                continue;
            }
            ASSERT_GE(wrapped, 2) << "long enough to wrap more than once";
            for (int k = 1; k <= wrapped; ++k) {
                const std::string at = in_->text(t, "index", l.number + ".0 + " + std::to_string(k) +
                                                                " display lines display linestart");
                // The text before the display line: it ends where the path was broken.
                const std::string before = in_->text(t, "get", l.number + ".0", at);
                ASSERT_FALSE(before.empty()) << at;
                const char last = before.back();
                EXPECT_TRUE(last == '/' || (last == ' ' && before == "ZelvoFolder: "))
                    << "display line " << k << " begins after \"" << before.substr(before.size() - std::min<std::size_t>(before.size(), 20)) << "\"";
            }
        }
        shot("summary_long_path", s);
        d.win.destroy();
        pump_for(50ms);
        TearDown();
    }
}
