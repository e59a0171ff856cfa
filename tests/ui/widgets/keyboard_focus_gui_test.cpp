// Keyboard use of the widget set: which controls Tab reaches, Return on buttons, dialogs taking
// and giving back the focus, the drop-down list of an option menu and the disabled look.
#include "gui_fixture.h"

#include "base/image_library.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "ui/widgets/detail.h"

#include <vips/vips8>

#include <cstdlib>
#include <filesystem>

using namespace zelvo;
using namespace zelvo::ui;

namespace {

class Keyboard : public test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (!in_) return;
        in().call({"focus", "-force", "."});
        in().update();
    }
    std::string focused() { return in().text("focus"); }
    // Tab as the user presses it, on whatever has the focus now.
    void tab() {
        std::string at = focused();
        in().call({"event", "generate", at.empty() ? "." : at, "<Key-Tab>"});
        in().update();
    }
    // The controls Tab visits from the main window, in order, until it comes round again.
    std::vector<std::string> tab_round() {
        std::vector<std::string> seen;
        in().call({"focus", "."});
        for (int i = 0; i < 20; ++i) {
            tab();
            std::string f = focused();
            if (f.empty() || (!seen.empty() && f == seen.front())) break;
            seen.push_back(f);
        }
        return seen;
    }
    // The colour of the pixel at (x, y) of a window, as drawn on the screen.
    raster::Rgba pixel(const Widget& w, int x, int y) {
        in().update();
        if (!image_library_ready()) return {0, 0, 0, 0};
        // A new name each time: libvips keeps loaded files by name.
        std::filesystem::path file = shots_dir_.path() / ("pixel_" + std::to_string(++shots_) + ".png");
        const char* display = std::getenv("DISPLAY");
        auto r = platform::run_process(
            "import", {"-display", display ? display : ":0", "-window", in().text("winfo", "id", w.path()), file.string()},
            {.timeout = std::chrono::seconds(20)});
        if (!r.ok()) {
            ADD_FAILURE() << "import: " << r.error << r.err;
            return {0, 0, 0, 0};
        }
        auto img = vips::VImage::new_from_file(file.string().c_str(), vips::VImage::option()->set("access", "sequential"));
        std::vector<double> p = img.getpoint(x, y);
        if (p.empty()) return {0, 0, 0, 0};
        if (p.size() < 3) p = {p[0], p[0], p[0]};  // a grey picture may be saved with one band
        return {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]), static_cast<std::uint8_t>(p[2]), 255};
    }
    test::TempDir shots_dir_;
    int shots_ = 0;
};

TEST_F(Keyboard, TabSkipsDisabledAndHiddenControls) {
    Frame shown(root, {});
    shown.pack();
    Frame hidden(root, {});  // never packed: its controls are not viewable
    Button first(shown, {.text = "First"});
    Button off(shown, {.text = "Off", .state = State::Disabled});
    OptionMenu menu(shown, {.values = {"a", "b"}});
    OptionMenu menu_off(shown, {.values = {"a", "b"}, .state = State::Disabled});
    RadioButton radio(shown, {.text = "Radio", .value = "r"});
    RadioButton radio_off(shown, {.text = "Radio off", .value = "s", .state = State::Disabled});
    CheckBox check(shown, {.text = "Check"});
    CheckBox check_off(shown, {.text = "Check off", .state = State::Disabled});
    Entry entry(shown, {});
    Entry entry_off(shown, {.state = State::Disabled});
    Button beneath(hidden, {.text = "Beneath"});
    for (Widget* w : std::initializer_list<Widget*>{&first, &off, &menu, &menu_off, &radio, &radio_off, &check,
                                                     &check_off, &entry, &entry_off})
        w->pack();
    beneath.pack();
    in().update();

    EXPECT_EQ(tab_round(),
              (std::vector<std::string>{first.path(), menu.path(), radio.path(), check.path(), entry.path()}));

    // Enabled later, a control joins the round; disabled, it leaves it.
    off.set_state(State::Normal);
    menu.set_state(State::Disabled);
    EXPECT_EQ(tab_round(),
              (std::vector<std::string>{first.path(), off.path(), radio.path(), check.path(), entry.path()}));
}

TEST_F(Keyboard, ReturnAndSpacePressTheFocusedButtonButNotADisabledOne) {
    int presses = 0;
    Button b(root, {.text = "Press", .command = [&] { ++presses; }});
    b.pack();
    in().update();
    b.focus();
    in().update();
    for (const char* key : {"<Key-Return>", "<Key-KP_Enter>", "<Key-space>"}) {
        b.event_generate(key);
        in().update();
    }
    EXPECT_EQ(presses, 3);
    b.set_state(State::Disabled);
    b.event_generate("<Key-Return>");
    in().update();
    EXPECT_EQ(presses, 3);
}

TEST_F(Keyboard, FocusFirstFindsTheFirstEnabledControlElseTheContainer) {
    Frame page(root, {});
    page.pack();
    Label(page, {.text = "A label takes no focus"}).pack();
    Button off(page, {.text = "Off", .state = State::Disabled});
    off.pack();
    Frame inner(page, {});
    inner.pack();
    CheckBox box(inner, {.text = "Inner"});
    box.pack();
    in().update();
    EXPECT_TRUE(page.focus_first());
    EXPECT_EQ(focused(), box.path());
    EXPECT_TRUE(page.has_focus());

    box.set_state(State::Disabled);
    EXPECT_FALSE(page.focus_first());
    EXPECT_EQ(focused(), page.path());
}

TEST_F(Keyboard, DialogsTakeTheFocusAndGiveItBack) {
    Button main_button(root, {.text = "Main"});
    main_button.pack();
    in().update();
    main_button.focus();
    in().update();
    ASSERT_EQ(focused(), main_button.path());

    Toplevel dialog(root, {.title = "Question", .width = 300, .height = 120});
    dialog.grab();  // the grab's own <Map> binding must not displace the focus handling
    Label(dialog, {.text = "Enable?"}).pack();
    Button yes(dialog, {.text = "Yes", .command = [&] { dialog.destroy(); }});
    yes.pack();
    ASSERT_TRUE(pump_until([&] { return dialog.is_viewable(); }));
    ASSERT_TRUE(pump_until([&] { return focused() == yes.path(); }, 5000)) << "focus: " << focused();

    yes.event_generate("<Key-Return>");
    ASSERT_TRUE(pump_until([&] { return !dialog.exists(); }));
    EXPECT_TRUE(pump_until([&] { return focused() == main_button.path(); }, 5000)) << "focus: " << focused();

    // A borderless window (a tooltip) leaves the focus where it is.
    Toplevel tip(root, {});
    tip.set_override_redirect(true);
    Button inside(tip, {.text = "tip"});
    inside.pack();
    ASSERT_TRUE(pump_until([&] { return tip.is_viewable(); }));
    in().update();
    EXPECT_EQ(focused(), main_button.path());
}

TEST_F(Keyboard, DropDownListIsAsWideAsTheControlAndMarksTheCurrentValue) {
    StringVar var("720 (Recommended)", &in());
    int writes = 0;
    var.trace_write([&] { ++writes; });
    OptionMenu menu(root, {.values = {"480", "720 (Recommended)", "1080"}, .variable = var, .width = 320});
    menu.pack();
    in().update();
    ASSERT_GE(menu.width(), 320);
    in().call({"tk_popup", menu.menu_path(), menu.root_x(), menu.root_y() + menu.height()});
    in().update();
    const std::string mark = in().text(menu.menu_path(), "entrycget", 1, "-variable");
    EXPECT_EQ(in().get_var(mark).str(), "1");
    const int list_width = static_cast<int>(in().call({"winfo", "reqwidth", menu.menu_path()}).value.as_int().value_or(0));
    EXPECT_GE(list_width, menu.width());
    EXPECT_LT(list_width, menu.width() + 20);
    in().call({"event", "generate", menu.menu_path(), "<Escape>"});
    in().call({menu.menu_path(), "unpost"});
    EXPECT_EQ(writes, 0) << "opening the list writes nothing";

    // A value that is not in the list marks nothing.
    menu.set("something else");
    in().call({"uplevel", "#0", in().call({menu.menu_path(), "cget", "-postcommand"}).value});
    EXPECT_EQ(in().get_var(mark).str(), "-1");
}

TEST_F(Keyboard, DisabledAccentControlsTurnGrey) {
    const auto grey = detail::rgba(in(), theme().button_fg_disabled);
    const auto accent = detail::rgba(in(), "#0067C0");
    Button button(root, {.text = "", .width = 120, .height = 40, .fg_color = "#0067C0"});
    OptionMenu menu(root, {.values = {""}, .width = 160, .height = 40, .fg_color = "#0067C0",
                           .button_color = "#0067C0"});
    button.pack({.pady = 10});
    menu.pack({.pady = 10});
    in().update();
    auto near = [](raster::Rgba a, raster::Rgba b) {
        return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
    };
    // Sampled left of the middle: the label and the arrow are elsewhere.
    EXPECT_TRUE(near(pixel(button, 12, 20), accent));
    EXPECT_TRUE(near(pixel(menu, 12, 20), accent));
    button.set_state(State::Disabled);
    menu.set_state(State::Disabled);
    EXPECT_TRUE(near(pixel(button, 12, 20), grey));
    EXPECT_TRUE(near(pixel(menu, 12, 20), grey));
}

}  // namespace
