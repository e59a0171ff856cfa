/*
 * Drives the whole main window, from its first page to its closing. Every test calls make_app()
 * first, as the helpers and checks reach into `app`; most then switch pages by name with
 * show_frame(). Results are read from the app's own fields and from Tk, so a page that is recorded
 * as current but not displayed is noticed. Tk works out sizes and visibility late, so update()
 * runs before most of them are read.
 */
#include "ui/shell/zelvorant_app.h"

#include <gtest/gtest.h>

#include "shell_gui_fixture.h"
#include "support/log_capture.h"
#include "ui/shell/header_nav.h"
#include "ui/shell/display_fitting.h"
#include "ui/widgets/windows.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

struct NavLabel {
    std::string text;
    bool bold = false;
    std::string color;
};

}  // namespace

class MainWindowGui : public ShellGuiTest {
protected:
    // Goes two levels down, through the header's children to the labels inside them. Tk's order is
    // kept, because the header test compares entry i with NAV_ITEMS[i].
    std::vector<NavLabel> nav_labels() {
        std::vector<NavLabel> out;
        for (const auto& nav : interp->children(app->header.path())) {
            for (const auto& w : interp->children(nav)) {
                NavLabel l;
                l.text = interp->text(w, "cget", "-text");
                auto font = interp->call({w, "cget", "-font"});
                // The option may hold a font's name or a description, so Tk is asked what it
                // resolves to.
                l.bold = interp->text("font", "actual", font.value, "-weight") == "bold";
                l.color = interp->text(w, "cget", "-foreground");
                out.push_back(l);
            }
        }
        return out;
    }
    bool header_shown() {
        interp->update();
        return app->header.is_mapped();
    }
};

TEST_F(MainWindowGui, StartsOnTheWelcomePageWithoutHeader) {
    // Must exist before make_app(), since the display check writes its lines while the app is
    // being built.
    LogCapture log;
    make_app();
    EXPECT_EQ(interp->text("wm", "title", "."), "Zelvorant");
    EXPECT_EQ(app->frames.size(), 5u);
    EXPECT_EQ(page_on_top(), "Step0Welcome");
    EXPECT_FALSE(header_shown());
    EXPECT_EQ(app->ffmpeg_path, paths.ffmpeg);
    // Compares addresses: the app has to refer to the entry in the table, not to a copy of it.
    EXPECT_EQ(&app->colors, &WIN11_COLORS.at("light"));
    // The fitting has told what it found.
    int display_lines = 0;
    // rfind() with position 0 can only match at the start, which makes this a test for the prefix.
    for (const auto& m : log.messages())
        if (m.rfind("Display Check - ", 0) == 0) ++display_lines;
    EXPECT_GE(display_lines, 3);
}

TEST_F(MainWindowGui, HeaderMarksTheProductAndTheCurrentStep) {
    make_app();
    struct Case { const char* page; std::vector<std::string> bold; } cases[] = {
        {"Step1SelectInputs", {"Zelvorant", " Step 1 "}},
        {"Step2SelectOutput", {"Zelvorant", " Step 2 "}},
        {"Step3Settings", {"Zelvorant", " Step 3 "}},
        {"Step4Progress", {"Zelvorant", " Processing"}},
    };
    for (auto& c : cases) {
        app->show_frame(c.page);
        // If the labels were added again without removing the old ones, there would be 16 instead
        // of 8.
        app->show_frame(c.page);  // twice: still one set of labels
        EXPECT_EQ(page_on_top(), c.page);
        EXPECT_TRUE(header_shown()) << c.page;
        auto labels = nav_labels();
        ASSERT_EQ(labels.size(), 8u) << c.page;
        std::vector<std::string> bold;
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].text, ui::NAV_ITEMS[i].text);
            if (labels[i].bold) bold.push_back(labels[i].text);
        }
        // The bold texts are gathered in label order, so this also fails when an extra step is
        // marked.
        EXPECT_EQ(bold, c.bold) << c.page;
    }
    // Unknown page names do not reach the header; the indicator itself marks only the product.
    app->update_header_nav("Nowhere");
    int marked = 0;
    // Each bold label adds 1, as a bool counts as 0 or 1.
    for (auto& l : nav_labels()) marked += l.bold;
    EXPECT_EQ(marked, 1);

    app->show_frame("Step0Welcome");
    EXPECT_FALSE(header_shown());
    EXPECT_EQ(page_on_top(), "Step0Welcome");
}

TEST_F(MainWindowGui, ShowingPagesKeepsTheSharedState) {
    make_app();
    app->input_folders = {"/photos/a", "/photos/b"};
    app->output_folder = "/out";
    app->show_frame("Step3Settings");
    app->show_frame("Step2SelectOutput");
    app->show_frame("Step1SelectInputs");
    EXPECT_EQ(app->input_folders, (std::vector<std::string>{"/photos/a", "/photos/b"}));
    EXPECT_EQ(app->output_folder, "/out");

    // The processing page resets the run state when shown.
    app->cancel_requested = true;
    app->paused = true;
    app->missing_date_action = "skip";
    app->failed_injection_files.add("/out/x.jpg");
    app->show_frame("Step4Progress");
    EXPECT_FALSE(app->cancel_requested);
    EXPECT_FALSE(app->paused);
    EXPECT_FALSE(app->missing_date_action.has_value());
    EXPECT_EQ(app->failed_injection_files.size(), 0u);
}

TEST_F(MainWindowGui, ClosingDuringWorkCancelsAndWaitsForIt) {
    make_app();
    // Work counts as running for as long as this object is held; work.reset() below ends it.
    auto work = app->hold_work();
    EXPECT_EQ(app->active_work(), 1);
    // Calls the command Tk has registered for the window's close button, so no window manager is
    // needed.
    std::string handler = interp->text("wm", "protocol", ".", "WM_DELETE_WINDOW");
    ASSERT_FALSE(handler.empty());
    interp->call({handler});
    // Gives a window that closes too early the time to do so.
    pump(300);
    EXPECT_TRUE(interp->window_exists("."));
    EXPECT_TRUE(app->cancel_requested);

    work.reset();
    // No second close request is made: the first one has to take effect once the work ends.
    EXPECT_TRUE(pump_until([&] { return !interp->window_exists("."); }, 10000));
}

TEST_F(MainWindowGui, ClosingWhenIdleEndsAtOnce) {
    make_app();
    std::string handler = interp->text("wm", "protocol", ".", "WM_DELETE_WINDOW");
    interp->call({handler});
    // There is no pump() before this, so the handler itself has to destroy the window.
    EXPECT_FALSE(interp->window_exists("."));
}

TEST_F(MainWindowGui, EveryPageFitsTheWindow) {
    make_app();
    // The window fits the screen it was fitted to.
    interp->update();
    EXPECT_LE(app->window().width(), interp->screen_width());
    EXPECT_LE(app->window().height(), interp->screen_height());
    app->input_folders = {"/home/user/Pictures/Phone backup/DCIM/Camera"};
    app->output_folder = "/home/user/ZelvoFolder";
    for (const char* name : {"Step0Welcome", "Step1SelectInputs", "Step2SelectOutput", "Step3Settings", "Step4Progress"}) {
        app->show_frame(name);
        interp->update();
        // Compares the size the page asks for. Its actual size is limited by the window and would
        // hide content that does not fit.
        EXPECT_LE(app->frames.at(name)->frame().req_height(), app->page_area_height()) << name;
        EXPECT_LE(app->frames.at(name)->frame().req_width(), app->window().width()) << name;
        screenshot(std::string("page_") + name);
    }
}

TEST_F(MainWindowGui, OnlyThePageOnTopIsShownAndTheWindowKeepsItsCompactSize) {
    make_app();
    interp->update();
    const auto minsize = interp->call({"wm", "minsize", "."}).value.elements();
    ASSERT_EQ(minsize.size(), 2u);
    // A real minimum, never larger than the window as it opens.
    EXPECT_GT(minsize[0].as_int().value_or(0), ui::window_px(500));
    EXPECT_LE(minsize[0].as_int().value_or(0), ui::window_px(ui::BASE_WINDOW_WIDTH));
    EXPECT_GT(minsize[1].as_int().value_or(0), ui::window_px(400));
    EXPECT_LE(minsize[1].as_int().value_or(0), ui::window_px(ui::BASE_WINDOW_HEIGHT));

    for (const char* name : {"Step3Settings", "Step1SelectInputs", "Step0Welcome"}) {
        app->show_frame(name);
        interp->update();
        EXPECT_EQ(page_on_top(), name);
        // In Tk a window covered by another one still counts as viewable. This therefore demands
        // that the other pages are really taken off, not just covered.
        for (const auto& [other, page] : app->frames)
            EXPECT_EQ(page->frame().is_viewable(), other == name) << other << " while " << name << " is shown";
    }
}
