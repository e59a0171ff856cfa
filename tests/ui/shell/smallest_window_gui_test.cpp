// The main window at its smallest, under a real window manager, on three screens: every control
// of every page stays whole and visible, and the window opens at the size it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "shell_gui_fixture.h"
#include "support/log_capture.h"
#include "support/managed_display.h"
#include "support/window_manager_wait.h"
#include "ui/widgets/theme.h"

using namespace zelvo;
using namespace zelvo::test;
namespace fs = std::filesystem;

namespace {

struct Screen {
    int width, height, dpi;
    int window_width, window_height;  // the window the program opens there
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(dpi) + "dpi"; }
};

const Screen SCREENS[] = {
    {1366, 768, 96, 870, 653},
    {1920, 1080, 96, 1000, 750},
    {2560, 1440, 144, 1500, 1125},
};

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool holds(const Box& b) const { return b.x >= x && b.y >= y && b.x + b.w <= x + w && b.y + b.h <= y + h; }
};

class SmallestWindow : public ShellGuiTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        // Tk keeps its connection to a display for the life of the process: each display stays.
        static std::vector<std::unique_ptr<ManagedDisplay>> displays;
        const Screen& s = GetParam();
        displays.push_back(std::make_unique<ManagedDisplay>(s.width, s.height, s.dpi));
        if (!displays.back()->ok()) ZELVO_NO_DISPLAY() << "no managed display: " << displays.back()->error();
        display_ = displays.back().get();
        env_ = std::make_unique<DisplayEnv>(display_->name());
        ShellGuiTest::SetUp();
    }
    void TearDown() override {
        ShellGuiTest::TearDown();
        ui::set_widget_scaling(1.0);
        ui::set_window_scaling(1.0);
        env_.reset();
    }

    // The window as the window manager has shown it, handled until its size has settled.
    void show_window() {
        ASSERT_TRUE(wait_until_managed(*interp, "."));
        pump(300);
    }
    void resize_to(int w, int h) {
        interp->call({"wm", "geometry", ".", std::to_string(w) + "x" + std::to_string(h)});
        ASSERT_TRUE(pump_until([&] {
            return interp->text("winfo", "width", ".") == std::to_string(w) &&
                   interp->text("winfo", "height", ".") == std::to_string(h);
        }, 5000)) << "the window did not take " << w << "x" << h;
        pump(200);
    }
    std::pair<int, int> min_size() {
        auto e = interp->call({"wm", "minsize", "."}).value.elements();
        return {e.at(0).as_int().value_or(0), e.at(1).as_int().value_or(0)};
    }

    int num(const std::string& w, const char* what) { return std::atoi(interp->text("winfo", what, w).c_str()); }
    Box box(const std::string& w) { return {num(w, "rootx"), num(w, "rooty"), num(w, "width"), num(w, "height")}; }

    // Controls below `root` that are hidden, squeezed below the size they ask for, or reach past
    // any window that holds them (which cuts them off).
    std::vector<std::string> cut_controls(const std::string& root) {
        std::vector<std::string> out;
        for (const auto& w : descendants(root)) {
            const std::string cls = interp->text("winfo", "class", w);
            if (cls != "TButton" && cls != "TMenubutton" && cls != "TRadiobutton" && cls != "TCheckbutton" &&
                cls != "TLabel" && cls != "Treeview" && cls != "Listbox" && cls != "Text" && cls != "TProgressbar")
                continue;
            std::string text = interp->text(w, "cget", "-text");
            // A label without text is a spacer or a picture that gives way.
            if (cls == "TLabel" && text.empty()) continue;
            const std::string name = cls + " " + w + " \"" + text + "\"";
            if (interp->text("winfo", "ismapped", w) != "1") {
                out.push_back(name + " not shown");
                continue;
            }
            const Box b = box(w);
            // Lists and text boxes scroll: they need room for a few lines, not all they ask for.
            const bool scrolls = cls == "Treeview" || cls == "Listbox" || cls == "Text";
            const int need_w = scrolls ? ui::px(100) : num(w, "reqwidth");
            const int need_h = scrolls ? ui::px(40) : num(w, "reqheight");
            if (b.w < need_w || b.h < need_h) {
                std::ostringstream why;
                why << name << " is " << b.w << "x" << b.h << ", needs " << need_w << "x" << need_h;
                out.push_back(why.str());
                continue;
            }
            for (std::string a = interp->text("winfo", "parent", w); !a.empty();
                 a = interp->text("winfo", "parent", a)) {
                if (!box(a).holds(b)) {
                    out.push_back(name + " reaches past " + a);
                    break;
                }
                if (a == ".") break;
            }
        }
        return out;
    }

    void shot(const std::string& name) {
        const char* dir = std::getenv("ZELVO_SHOTS");
        if (!dir) return;
        fs::create_directories(dir);
        interp->update();
        pump(200);
        platform::run_process("import", {"-display", display_->name(), "-window", "root",
                                         std::string(dir) + "/" + name + "_" + GetParam().name() + ".png"},
                              {.timeout = std::chrono::seconds(20)});
    }

    // Everything a page shows when the user reaches it: input folders, an output folder, settings.
    void fill_state() {
        const fs::path camera = data.path() / "Phone backup 2021" / "DCIM" / "Camera";
        const fs::path trip = data.path() / "Trip to the coast 2019-07-14";
        fs::create_directories(camera);
        fs::create_directories(trip);
        app->input_folders = {camera.string(), trip.string()};
        app->output_folder = (data.path() / "ZelvoFolder").string();
        auto s = std::make_shared<RunSettings>();
        s->img_s = "1080";
        s->vid_s = "720";
        s->vid_f = "Mixed (+mp4)";
        app->settings = s;
    }

    ManagedDisplay* display_ = nullptr;
    std::unique_ptr<DisplayEnv> env_;
    TempDir data;
};

const char* const PAGES[] = {"Step0Welcome", "Step1SelectInputs", "Step2SelectOutput", "Step3Settings",
                             "Step4Progress"};

TEST_P(SmallestWindow, EveryControlOfEveryPageStaysWholeAndVisible) {
    make_app();
    if (IsSkipped()) return;
    fill_state();
    show_window();
    // Each page as the user first reaches it, with its content.
    for (const char* page : PAGES) app->show_frame(page);
    pump(300);
    const auto [min_w, min_h] = min_size();
    // The smallest window fits the screen the window was fitted to, and the window can still be
    // made smaller than it opens: the welcome picture and the folder list give way.
    EXPECT_LE(min_w, GetParam().window_width);
    EXPECT_LT(min_h, GetParam().window_height);
    resize_to(min_w, min_h);
    for (const char* page : PAGES) {
        SCOPED_TRACE(page);
        app->show_frame(page);
        pump(300);
        EXPECT_EQ(num(".", "width"), min_w);
        EXPECT_EQ(num(".", "height"), min_h);
        const std::vector<std::string> none;
        EXPECT_EQ(cut_controls(app->frames.at(page)->frame().path()), none);
        if (std::string(page) == "Step0Welcome" || std::string(page) == "Step3Settings") shot(std::string(page) + "_smallest");
    }
}

TEST_P(SmallestWindow, OpensAtTheSizeItReports) {
    LogCapture log;
    make_app();
    if (IsSkipped()) return;
    show_window();
    const Screen& s = GetParam();
    EXPECT_EQ(num(".", "width"), s.window_width);
    EXPECT_EQ(num(".", "height"), s.window_height);
    if (s.window_width == 1000 * s.dpi / 96) {
        // Not shrunk: the window is as large as the log says it is meant to be.
        const std::string line = "Display Check - Intended Window Size: " + std::to_string(s.window_width) + "x" +
                                 std::to_string(s.window_height);
        bool found = false;
        for (const auto& m : log.messages()) found = found || m == line;
        EXPECT_TRUE(found) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallestWindow, ::testing::ValuesIn(SCREENS),
                         [](const ::testing::TestParamInfo<Screen>& i) { return i.param.name(); });

}  // namespace
