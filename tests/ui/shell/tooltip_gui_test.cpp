/*
 * Opens tooltips and popup icons on a real display and reads the outcome back from Tk and from the
 * X server. The Popups fixture gives each test a fresh interpreter and main window and sends
 * made-up Enter and Leave events. TooltipOnScreen repeats its test on every managed screen and
 * moves the real pointer with xdotool. Boxes and icons only come up while Tk handles events, so
 * the tests run the event loop themselves, either for a fixed time or until a condition holds.
 */
#include "ui/shell/tooltip.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ui/shell/app_icon.h"
#include "ui/shell/popup_icon.h"
#include "assets/assets.h"
#include "base/image_library.h"
#include "platform/process.h"
#include "support/display_required.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tk/interp.h"
#include "ui/widgets/widgets.h"

#include <vips/vips8>

#include "tk/fonts.h"
#include "ui/shell/managed_screens.h"

#include <X11/Xlib.h>  // last: its macros would break the headers above

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// Width of the first icon image on a window's frame, read with Xlib loaded at run time.
long icon_width(unsigned long window) {
    // The handle is static, so the library is loaded once and stays loaded. A result of -1 means
    // that the library or the display could not be opened, 0 that the window has no icon.
    static void* lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib) return -1;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, int)>(dlsym(lib, "XInternAtom"));
    auto get = reinterpret_cast<int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                                        unsigned long*, unsigned char**)>(dlsym(lib, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XFree"));
    // A null name makes Xlib take the display from the DISPLAY variable. This connection is
    // separate from the one Tk uses.
    Display* d = open(nullptr);
    if (!d) return -1;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long width = 0;
    // The property starts with width and height, followed by the pixels, so reading two items from
    // offset 0 is enough. Without the property n stays 0. Xlib hands out 32-bit items as an array
    // of long, even where long has 64 bits, hence the cast to long*.
    if (get(d, window, atom(d, "_NET_WM_ICON", 0), 0, 2, 0, AnyPropertyType, &type, &format, &n, &after, &data) == 0 && data && n == 2)
        width = reinterpret_cast<long*>(data)[0];
    if (data) xfree(data);
    close(d);
    return width;
}

// The X window that carries a top-level window's properties, found by its title.
unsigned long wrapper_of(const std::string& title) {
    // xdotool takes the title as a regular expression, so it must hold no special characters; the
    // anchors keep "dialog" from matching longer titles. Only the first id printed is read, and
    // empty output gives 0, which callers take as "not there yet".
    auto r = platform::run_process("xdotool", {"search", "--name", "^" + title + "$"}, {std::chrono::seconds(5)});
    return std::strtoul(r.out.c_str(), nullptr, 10);
}

class Popups : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The icon file lives in this test's own temporary folder.
        static test::TempDir tmp;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        ASSERT_TRUE(image_library_ready());  // the icon's PNG is decoded by libvips
    }
    void SetUp() override {
        auto started = tk::Interp::create();
        if (!started.interp) ZELVO_NO_DISPLAY() << started.error;
        in = std::move(started.interp);
        main = ui::MainWindow(*in, {.title = "tooltip test"});
    }
    // Runs events until `done` holds or `limit` has passed; a slow machine (or a sanitizer build)
    // gets the time it needs without slowing a fast one.
    template <class Pred>
    bool pump_until(Pred done, std::chrono::milliseconds limit = 10s) {
        // The condition is tested before any event runs and then about every 20 ms. That spacing
        // matters because some conditions start a process or open a display connection each time.
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            pump(20ms);
        }
        return true;
    }
    // Runs for the whole time given, for checks that something does not happen. The short sleep
    // keeps the loop from using a full processor core.
    void pump(std::chrono::milliseconds d) {
        auto until = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < until) {
            in->do_one_event(false);
            std::this_thread::sleep_for(2ms);
        }
    }
    // A label alone in a window whose top edge is at `top` on the screen.
    ui::Label label_at(int top, const std::string& text = "widget") {
        // This handle ends with the function while its window stays open, as the tests go on using
        // the label inside it. Windows are closed by an explicit destroy().
        ui::Toplevel win(main, {});
        // Only the position is set, so the window takes its size from the label.
        in->call({"wm", "geometry", win.path(), "+300+" + std::to_string(top)});
        ui::Label label(win, {.text = text});
        label.pack();
        // Without this the layout is still pending, and height() and root_y() would not yet hold
        // real values for the caller.
        in->update();
        return label;
    }
    // A tip's window is a direct child of its widget, so counting the Toplevel children counts the
    // open tips.
    std::vector<std::string> tooltip_windows(const ui::Widget& w) {
        std::vector<std::string> out;
        for (auto& c : in->children(w.path()))
            if (in->text("winfo", "class", c) == "Toplevel") out.push_back(c);
        return out;
    }

    // Declared before `main`, so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<tk::Interp> in;
    ui::MainWindow main;
};

}  // namespace

// Tests both sides of the limit. On a screen 1080 high, a widget ending at 875 gets its box below,
// at 880; one ending at 876 gets it above.
TEST_F(Popups, TooltipStandsBelowTheWidgetUnlessTooNearTheScreensBottom) {
    const int screen_h = in->screen_height();
    // The label's height depends on the font, so it is measured first. The top edge can then be
    // chosen to put the bottom edge on an exact row.
    ui::Label probe = label_at(100);
    const int h = probe.height();
    ASSERT_GT(h, 0);
    struct Case { int bottom; bool above; } cases[] = {{screen_h - 205, false}, {screen_h - 204, true}};
    for (auto& c : cases) {
        ui::Label label = label_at(c.bottom - h);
        // The limit is one pixel sharp, so a window that was moved even slightly would test the
        // wrong side.
        ASSERT_EQ(label.root_y() + label.height(), c.bottom);
        auto tip = ToolTip::attach(label, "first line\nsecond, longer line");
        label.event_generate("<Enter>");
        in->update();
        ASSERT_FALSE(tip->window().empty());
        // With this flag the window manager neither decorates nor places the box, so the exact
        // positions below can be expected.
        EXPECT_EQ(in->text("wm", "overrideredirect", tip->window()), "1");
        EXPECT_EQ(std::stoi(in->text("winfo", "rootx", tip->window())), label.root_x() + 25);
        const int tip_h = std::stoi(in->text("winfo", "height", tip->window()));
        // Above the widget, the box's own height counts too: its lower edge ends 5 pixels over the
        // widget's top.
        int expected_y = c.above ? label.root_y() - 5 - tip_h : c.bottom + 5;
        EXPECT_EQ(std::stoi(in->text("winfo", "rooty", tip->window())), expected_y) << c.bottom;

        std::string text = tip->window() + ".text";
        EXPECT_EQ(in->text(text, "cget", "-text"), "first line\nsecond, longer line");
        EXPECT_EQ(in->text(text, "cget", "-justify"), "left");
        EXPECT_EQ(in->text(text, "cget", "-background"), "#ffffe0");
        EXPECT_EQ(in->text(text, "cget", "-relief"), "solid");
        EXPECT_EQ(in->text(text, "cget", "-borderwidth"), "1");
    }
}

// The usual offset of 25 pixels does not fit here. On a screen 1920 wide, the label at about 1860
// would start the box near 1885, far too late for this long text, so it has to move left.
TEST_F(Popups, TooltipStaysOnTheScreen) {
    const int screen_w = in->screen_width(), screen_h = in->screen_height();
    const std::string text = "Opens a brief feedback form in your web browser. Your input shapes the future of Zelvorant!";
    // At the right edge, and at the bottom edge where a tall box cannot go below.
    struct Case { int x, y; } cases[] = {{screen_w - 60, 300}, {300, screen_h - 40}, {screen_w - 60, screen_h - 40}};
    for (const auto& c : cases) {
        ui::Toplevel win(main, {});
        in->call({"wm", "geometry", win.path(), "+" + std::to_string(c.x) + "+" + std::to_string(c.y)});
        ui::Label label(win, {.text = "OK"});
        label.pack();
        in->update();
        auto tip = ToolTip::attach(label, text);
        label.event_generate("<Enter>");
        in->update();
        ASSERT_FALSE(tip->window().empty());
        const int x = std::stoi(in->text("winfo", "rootx", tip->window()));
        const int y = std::stoi(in->text("winfo", "rooty", tip->window()));
        const int w = std::stoi(in->text("winfo", "width", tip->window()));
        const int h = std::stoi(in->text("winfo", "height", tip->window()));
        EXPECT_GE(x, 0);
        EXPECT_LE(x + w, screen_w) << c.x;
        EXPECT_GE(y, 0);
        EXPECT_LE(y + h, screen_h) << c.y;
        // Above or below the widget, never over it.
        EXPECT_TRUE(y + h <= label.root_y() || y >= label.root_y() + label.height()) << c.y;
        tip->close();
        win.destroy();
    }
}

// The result of attach() is dropped, so the tip has to stay alive without a holder. The label's
// own handler is bound before it, which shows that attach() adds its handler and does not replace
// the existing one.
TEST_F(Popups, ASecondEnterLeavesNoOrphanAndLeaveClosesTheTip) {
    ui::Label label = label_at(300);
    int own_enters = 0;
    label.bind("<Enter>", [&](const ui::Event&) { ++own_enters; });
    ToolTip::attach(label, "help");
    label.event_generate("<Enter>");
    label.event_generate("<Enter>");
    in->update();
    EXPECT_EQ(tooltip_windows(label).size(), 1u);
    EXPECT_EQ(own_enters, 2) << "the widget's own handlers keep working";
    label.event_generate("<Leave>");
    in->update();
    EXPECT_TRUE(tooltip_windows(label).empty());
    label.event_generate("<Leave>");  // nothing to close: no error
}

TEST_F(Popups, PopupIconIsAppliedLaterWhenTheFileExists) {
    test::LogCapture log;
    auto path = icon_file_path();
    ASSERT_TRUE(path);
    // If the file is not there, remove() just returns false.
    std::filesystem::remove(*path);

    ui::Toplevel without(main, {.title = "no icon file"});
    set_popup_icon(without);
    // Longer than the 200 ms delay, so the attempt to set the icon has already been made when the
    // width is read.
    pump(300ms);
    in->update();
    EXPECT_EQ(icon_width(wrapper_of("no icon file")), 0);

    std::string error;
    ASSERT_TRUE(write_icon_file(*path, *base64_decode(LOGO_B64), error)) << error;
    ui::Toplevel dialog(main, {.title = "dialog"});
    unsigned long frame = 0;
    // The frame is looked up before the icon is requested. Waiting for xdotool afterwards could
    // use up the 200 ms, and the check for 0 would then come too late.
    ASSERT_TRUE(pump_until([&] { return (frame = wrapper_of("dialog")) != 0; }));
    set_popup_icon(dialog);
    EXPECT_EQ(icon_width(frame), 0) << "not before 200 ms";
    EXPECT_TRUE(pump_until([&] { return icon_width(frame) != 0; }));
    EXPECT_EQ(icon_width(frame), 256);

    // Closed before the icon comes, and an icon file that is no icon: nothing happens.
    ui::Toplevel quick(main, {.title = "closed at once"});
    set_popup_icon(quick);
    // The request is still pending when its window goes, so the delayed step must cope with a
    // window that no longer exists.
    quick.destroy();
    test::write_file(*path, "not an icon");
    ui::Toplevel broken(main, {.title = "broken icon"});
    set_popup_icon(broken);
    pump(400ms);
    EXPECT_TRUE(broken.exists());
    // The message after << is only evaluated when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
    std::filesystem::remove(*path);
}

namespace {

// A tooltip on a real screen under the window manager, brought up by the real pointer.
class TooltipOnScreen : public ::testing::TestWithParam<test::ManagedScreen> {
protected:
    // Tk connects to the display as the interpreter starts, so the screen has to be up first.
    void SetUp() override {
        screen_ = std::make_unique<test::OnManagedScreen>(GetParam());
        if (!screen_->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << screen_->error();
        auto started = tk::Interp::create();
        if (!started.interp) ZELVO_NO_DISPLAY() << started.error;
        in = std::move(started.interp);
        main = ui::MainWindow(*in, {.title = "tooltip test"});
    }
    // Takes things down in reverse order, so that Tk lets go of the display before the screen
    // ends. It also runs after a SetUp() that stopped early, where resetting empty pointers does
    // nothing.
    void TearDown() override {
        main = {};
        in.reset();
        screen_.reset();
    }
    bool pump_until(const std::function<bool()>& done) {
        // Only a distant net: each wait ends on the event it waits for.
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            // Sleeps only when no event was handled, so a full queue is worked off without pauses.
            if (!in->do_one_event(false)) std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    int num(const std::string& what, const std::string& w) { return std::stoi(in->text("winfo", what, w)); }

    std::unique_ptr<test::OnManagedScreen> screen_;
    std::unique_ptr<tk::Interp> in;
    ui::MainWindow main;
};

// A folder path of `chars` characters, as deep phone backups have them.
std::string long_path(std::size_t chars) {
    static const char* parts[] = {"DCIM", "Camera roll 2019", "Holidays at the seaside with the whole family",
                                  "Day 3 - boat trip", "Edited"};
    std::string path = "/media/user/Phone backup";
    // Adds the parts in turn until the path is long enough, then cuts it to the exact length, even
    // in the middle of a name. For 30 characters, the 24 of the start grow to 29 and then 46, and
    // the cut leaves "/media/user/Phone backup/DCIM/".
    for (std::size_t i = 0; path.size() < chars; ++i) path += "/" + std::string(parts[i % 5]);
    path.resize(chars);
    return path;
}

// Starts with one empty line, so empty text gives one line and a final line break gives an empty
// last one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

}  // namespace

TEST_P(TooltipOnScreen, ANameWiderThanTheScreenWrapsAtItsSeparatorsAndShowsWhole) {
    const int screen_w = in->screen_width(), screen_h = in->screen_height();
    // This has to be the font the tooltip draws with, as the widths measured with it are compared
    // with the real label further down.
    const tk::Obj font = tk::Obj::list({tk::Obj(tk::resolve_family(*in, "Segoe UI")), tk::Obj(11), tk::Obj("normal")});
    // 300 characters, and more on a screen where that would still fit on one line.
    std::size_t chars = 300;
    while (tk::measure_text(*in, font, long_path(chars)) <= screen_w * 3 / 2) chars += 100;
    // By now the name is wider than one and a half screens, for instance over 2880 pixels on a
    // screen 1920 wide, so it cannot fit on one line.
    const std::string name = long_path(chars);

    // Near the top left, and near the bottom right where the box has to go above and leftwards.
    struct Case { int x, y; } cases[] = {{40, 100}, {screen_w - 260, screen_h - 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ui::Toplevel win(main, {});
        // The fixed size of 200x40 keeps the window from growing with its text, so the label
        // really is cut off.
        in->call({"wm", "geometry", win.path(), "200x40+" + std::to_string(c.x) + "+" + std::to_string(c.y)});
        ui::Label label(win, {.text = name});
        label.pack({.fill = ui::Fill::Both, .expand = true});
        // The text is asked for through this function, which gives an empty string when the label
        // shows its whole text. It refers to `label` and `name`, so both must outlive the tip's
        // use of it.
        auto tip = ToolTip::attach_when_cut(label, [&] { return text_cut_off(label) ? name : std::string(); });
        ASSERT_TRUE(pump_until([&] { return label.is_viewable(); }));
        in->update();
        // The label's position on the screen is only valid once the window manager has placed the
        // window, hence the wait before this.
        platform::run_process("xdotool", {"mousemove", std::to_string(label.root_x() + 20),
                                          std::to_string(label.root_y() + label.height() / 2)},
                              {std::chrono::seconds(10)});
        // window() is tested first because Tk cannot be asked about an empty path. The box must
        // also be viewable before its size and place are read.
        ASSERT_TRUE(pump_until([&] { return !tip->window().empty() && in->text("winfo", "viewable", tip->window()) == "1"; }));
        in->update();

        const std::string tw = tip->window(), text_label = tw + ".text";
        const int x = num("rootx", tw), y = num("rooty", tw), w = num("width", tw), h = num("height", tw);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + w, screen_w);
        EXPECT_LE(y + h, screen_h);
        EXPECT_EQ(w, num("reqwidth", tw)) << "the box is as wide as its lines";
        EXPECT_TRUE(y + h <= label.root_y() || y >= label.root_y() + label.height()) << "beside the widget";

        const std::vector<std::string> lines = lines_of(in->text(text_label, "cget", "-text"));
        // The wrap may only add line breaks, so the lines joined without them must give the name
        // back exactly.
        std::string whole;
        for (const auto& l : lines) whole += l;
        EXPECT_EQ(whole, name) << "every character shown, none added";
        EXPECT_GE(lines.size(), 2u);
        const int room = num("width", text_label);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(tk::measure_text(*in, font, lines[i]), room) << "line " << i << " whole: " << lines[i];
            // The last line is left out, since the name ends wherever its length was cut.
            if (i + 1 < lines.size()) EXPECT_EQ(lines[i].back(), '/') << "line " << i << " ends at a separator: " << lines[i];
        }
        // One picture per screen is enough. Its size is part of the file name, so runs on screens
        // of different sizes do not overwrite each other.
        if (c.x == 40) {
            std::filesystem::create_directories("screenshots");
            const std::string file = "screenshots/tooltip_wrapped_" + std::to_string(screen_w) + "x" +
                                     std::to_string(screen_h) + ".png";
            auto shot = platform::run_process("import", {"-window", "root", file}, {std::chrono::seconds(20)});
            EXPECT_TRUE(shot.ok()) << shot.error << shot.err;
        }
        // The corner lies outside both windows, so the label gets a real Leave event, and the next
        // case starts with the pointer off its label.
        platform::run_process("xdotool", {"mousemove", "0", "0"}, {std::chrono::seconds(10)});
        ASSERT_TRUE(pump_until([&] { return tip->window().empty(); }));
        win.destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, TooltipOnScreen, ::testing::ValuesIn(test::MANAGED_SCREENS), test::managed_screen_name);
