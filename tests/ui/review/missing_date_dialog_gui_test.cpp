/*
 * Drives the missing-date dialog through a live Tk interpreter and checks the answers it gives,
 * its texts and its layout. One test answers from inside the modal wait by way of the fixture's
 * ask, so the outcome is read from an object whose window is already gone. The other two build the
 * dialog directly, run the event loop once so that sizes are real, and close it by a button.
 * Widget lookup and geometry checks go through the fixture's helpers, in Tk paths and screen
 * coordinates.
 */
#include "ui/review/missing_date_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "ui/shell/display_fitting.h"
#include "ui/widgets/gui_fixture.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

const Palette& colors() { return WIN11_COLORS.at("light"); }

// Passed to the dialog as text; these tests create no file at this path.
const std::string PATH = "/home/user/ZelvoFolder/Camera/IMG_20260426_101010.jpg";

}  // namespace

class MissingDateDialog : public GuiTest {
protected:
    // Opens the dialog, lets `act` answer it from inside the wait as a user would, and returns
    // the object once its window is gone.
    std::unique_ptr<ui::MissingDateDecisionDialog> ask(const std::function<void(ui::MissingDateDecisionDialog&)>& act,
                                                       const std::string& file = PATH) {
        auto d = std::make_unique<ui::MissingDateDecisionDialog>(root, file, colors());
        // Queued before the wait starts, so it runs once the wait turns the event loop. Capturing
        // act by reference and the dialog as a raw pointer holds because this function does not
        // return until the wait ends.
        in().after(0, [&act, p = d.get()] { act(*p); });
        d->win.wait();
        EXPECT_FALSE(in().window_exists(d->win.path()));
        return d;
    }
    // Acts as the title bar's close button would. With no WM_DELETE_WINDOW handler Tk's default is
    // to destroy the window, so destroying it here has the same effect. The expectation does not
    // stop the test, so a handler that does turn up is still run.
    void close_by_frame(const ui::Window& w) {
        const std::string handler = in().text("wm", "protocol", w.path(), "WM_DELETE_WINDOW");
        EXPECT_EQ(handler, "") << "no handler of its own";
        if (handler.empty())
            in().destroy(w.path());
        else
            in().call({handler});
    }
    // Searches depth first below root_path, not root_path itself, for a widget whose -text equals
    // the whole string. Widgets without a -text option make cget fail; they are passed over but
    // their children are still searched. An empty result means not found.
    std::string find_text(const std::string& root_path, const std::string& text) {
        for (const auto& c : in().children(root_path)) {
            auto t = in().call({c, "cget", "-text"});
            if (t.ok && t.text() == text) return c;
            if (auto sub = find_text(c, text); !sub.empty()) return sub;
        }
        return "";
    }
    // Compares screen coordinates, so it works however deeply the widget is nested. Touching an
    // edge of the window counts as inside.
    bool inside(const ui::Widget& w, const ui::Window& win) {
        return w.root_y() >= win.root_y() && w.root_y() + w.height() <= win.root_y() + win.height() &&
               w.root_x() >= win.root_x() && w.root_x() + w.width() <= win.root_x() + win.width();
    }
};

TEST_F(MissingDateDialog, EachAnswerWithAndWithoutTheBox) {
    struct Case {
        const char* button;
        // Two clicks cancel out: {"ignore", 2} must end with remember false, {"ignore", 1} with
        // true.
        int ticks;  // how often the box is clicked first
        std::string result;
        bool remember;
    } cases[] = {
        {"skip", 0, "skip", false},   {"inject", 1, "inject", true}, {"ignore", 2, "ignore", false},
        {"ignore", 1, "ignore", true}, {"inject", 0, "inject", false}, {"close", 0, "ignore", false},
        {"close", 1, "ignore", true},  {"close", 2, "ignore", false},
    };
    for (const auto& c : cases) {
        auto d = ask([&](ui::MissingDateDecisionDialog& dlg) {
            // These are the values before any click, which is why closing by the frame must give
            // "ignore".
            EXPECT_EQ(dlg.result, "ignore");
            EXPECT_FALSE(dlg.remember);
            EXPECT_EQ(in().text("grab", "current"), dlg.win.path()) << "modal";
            for (int i = 0; i < c.ticks; ++i) {
                dlg.chk.toggle();
                EXPECT_TRUE(in().window_exists(dlg.win.path())) << "the box alone never closes it";
            }
            const std::string b = c.button;
            if (b == "inject") dlg.btn_inject.invoke();
            if (b == "ignore") dlg.btn_ignore.invoke();
            if (b == "skip") dlg.btn_skip.invoke();
            if (b == "close") close_by_frame(dlg.win);
        });
        // Read after the window is destroyed, so the answer has to live in the object and not in
        // its widgets.
        EXPECT_EQ(d->result, c.result) << c.button << " " << c.ticks;
        EXPECT_EQ(d->remember, c.remember) << c.button << " " << c.ticks;
    }
}

TEST_F(MissingDateDialog, TextsTooltipsAndSize) {
    auto d = std::make_unique<ui::MissingDateDecisionDialog>(root, PATH, colors());
    // Without this pass of the event loop the window would not have its final size yet.
    in().update();
    EXPECT_EQ(d->win.title(), "Zelvorant: Warning - Missing 'Create Date' Metadata");
    // 700 x 400, a little taller only when the fonts at hand need it.
    EXPECT_EQ(d->win.width(), 700);
    EXPECT_GE(d->win.height(), 400);
    EXPECT_LE(d->win.height(), 420);
    EXPECT_EQ(in().text("wm", "resizable", d->win.path()), "0 0");
    EXPECT_FALSE(find_text(d->win.path(), "\u26A0\uFE0F File Missing 'Create Date' Metadata!").empty());
    EXPECT_EQ(d->message.text(),
              "This media file does not have 'Create Date' metadata:\n\n" + PATH +
                  "\n\nFiles without metadata are usually files shared through social media (e.g. Messenger, WhatsApp, "
                  "etc). Without a valid 'Create Date', these files may appear out of order in your phone's gallery."
                  "\nZelvorant can help you fix this file.\n\nHow would you like to proceed?");
    EXPECT_EQ(in().text(d->btn_inject.path(), "cget", "-text"), "DateFix Auto (Recommended)");
    EXPECT_EQ(in().text(d->btn_ignore.path(), "cget", "-text"), "Skip DateFix Auto");
    EXPECT_EQ(in().text(d->btn_skip.path(), "cget", "-text"), "Skip File");

    const std::pair<ui::Button*, std::string> tips[] = {
        {&d->btn_inject,
         "DateFix tries to automatically extract a valid date from the filename (e.g., 20260426, 2026-04-26, etc.) \nor "
         "parent folder name (e.g. 20260426, 2026-04, etc). \nZelvorant will still allow you to manually select a date "
         "timestamp later if auto-injection fails."},
        {&d->btn_ignore,
         "'Create Date' timestamp will not be automatically injected for this file. \nZelvorant will still allow you to "
         "manually select a date timestamp later."},
        {&d->btn_skip,
         "The ZelvoFolder will not contain this file. \nDo not delete the original version of this file from your "
         "phone. "},
    };
    for (const auto& [button, text] : tips) {
        // A made-up pointer entry, so the real pointer need not move. One update must be enough
        // for the tip to show, and one more after the leave for it to go.
        in().call({"event", "generate", button->path(), "<Enter>", "-x", 3, "-y", 3});
        in().update();
        // Starts at the root window, so the tip is found wherever it hangs in the widget tree. The
        // match is exact, trailing blanks included.
        EXPECT_FALSE(find_text(".", text).empty()) << text;
        in().call({"event", "generate", button->path(), "<Leave>"});
        in().update();
        EXPECT_TRUE(find_text(".", text).empty());
    }
    d->btn_skip.invoke();
}

// However long the path, the check box and the answers stay inside the window, at the sizes the
// main window draws with on a 96 dpi screen and on a 144 dpi one that is too small for it.
TEST_F(MissingDateDialog, LongPathsKeepTheAnswersInside) {
    const double fitted = ui::compute_display_fit(1366, 768, {1.5}).drawing_factor();
    // size() counts UTF-8 bytes: 43 to begin with and 47 for each folder, so five folders give 278
    // and the loop stops; the file name makes it 302.
    std::string three_lines = "/home/user/ZelvoFolder/WhatsApp Images/Sent";
    while (three_lines.size() < 260) three_lines += "/Holiday \u5199\u771F \U0001F3D6 2026 with the whole family";
    three_lines += "/IMG-20260426-WA0001.jpg";
    // 400 letters in a row leave word wrapping no blank to break at.
    const std::string no_blanks = "/" + std::string(400, 'x') + "/VID_1.mp4";
    std::string very_long, taller_than_the_screen;
    // 30 folders make 890 bytes; the 200 below make 6090, enough to force scrolling.
    for (int i = 0; i < 30; ++i) very_long += "/a folder name that goes on " + std::to_string(i);
    for (int i = 0; i < 200; ++i) taller_than_the_screen += "/a folder name that goes on " + std::to_string(i);
    for (double scale : {1.0, fitted, 1.5}) {
        for (const std::string& path : {three_lines, no_blanks, very_long, taller_than_the_screen}) {
            // Both factors are set before the dialog is built, so that it is laid out at this
            // scale.
            ui::set_widget_scaling(scale);
            ui::set_window_scaling(scale);
            auto d = std::make_unique<ui::MissingDateDecisionDialog>(root, path, colors());
            in().update();
            SCOPED_TRACE("scale " + std::to_string(scale) + " path of " + std::to_string(path.size()) + " bytes");
            EXPECT_NE(d->message.text().find(path), std::string::npos) << "shown whole";
            EXPECT_GE(d->win.height(), ui::window_px(400));
            EXPECT_LE(d->win.height(), in().screen_height());
            // The casts give the list a single element type, since the check box and the buttons
            // differ.
            for (const ui::Widget* w : {static_cast<ui::Widget*>(&d->chk), static_cast<ui::Widget*>(&d->btn_inject),
                                        static_cast<ui::Widget*>(&d->btn_ignore), static_cast<ui::Widget*>(&d->btn_skip)})
                EXPECT_TRUE(inside(*w, d->win)) << w->path();
            // The message is either all in view or scrolls.
            if (path == taller_than_the_screen) EXPECT_TRUE(d->message_scrolls());
            // The two paths in between may do either, depending on the fonts and the scale.
            if (path == three_lines) EXPECT_FALSE(d->message_scrolls());
            // A scrolling message may reach past the window, so its bounds count only when it does
            // not scroll.
            if (!d->message_scrolls()) EXPECT_TRUE(inside(d->message, d->win));
            // Screenshots are taken only when the variable is set, and while the dialog is still
            // open. A scale of 1.5 prints as "1.500000" and is cut to "1.50" in the file name.
            if (const char* dir = std::getenv("ZELVO_SHOTS"); dir && path != no_blanks) {
                std::filesystem::create_directories(dir);
                platform::run_process("import", {"-window", "root",
                                                 std::string(dir) + "/missing_date_" + std::to_string(in().screen_width()) +
                                                     "x" + std::to_string(in().screen_height()) + "_scale" +
                                                     std::to_string(scale).substr(0, 4) + "_" +
                                                     (path == three_lines ? "3lines" : "long") + ".png"});
            }
            // Closes this dialog before the next round opens another at a new path or scale.
            d->btn_ignore.invoke();
            EXPECT_EQ(d->result, "ignore");
        }
    }
}
