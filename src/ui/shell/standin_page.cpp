/*
 * Lays out a title above a navigation bar whose buttons ask the controller to show another page by
 * name. The page does no work of its own between the two.
 */
#include "ui/shell/standin_page.h"

#include "ui/shell/zelvorant_app.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

StandinPage::StandinPage(const Widget& parent, ZelvorantApp& app, const std::string& title_text,
                         const std::string& back_to, const std::string& next_text, const std::string& next_to)
    : Page(parent, app) {
    Frame& f = frame();
    f.grid_columnconfigure(0, {.weight = 1});
    // Row 1 stays empty and takes the spare height, which holds the title at the top and the
    // buttons at the bottom.
    f.grid_rowconfigure(1, {.weight = 1});
    title = Label(f, {.text = title_text, .font = {"Segoe UI", 24, BOLD}, .text_color = app.colors.text, .anchor = "w"});
    title.grid({.row = 0, .column = 0, .sticky = "w", .pady = Pad(0, 10)});

    Frame nav(f, {.fg_color = std::string(TRANSPARENT)});
    nav.grid({.row = 2, .column = 0, .sticky = "ew", .pady = Pad(10, 0)});
    if (!back_to.empty()) {
        // The target name is captured by value because the click comes long after the
        // constructor's reference parameters have ended.
        btn_back = Button(nav, ButtonOptions{.text = "Back", .command = [this, back_to] { controller().show_frame(back_to); }}
                                   .styled(BTN_SECONDARY));
        btn_back.pack({.side = Side::Left});
    }
    if (!next_to.empty()) {
        btn_next = Button(nav, {.text = next_text,
                                .width = 200,
                                .height = 45,
                                .font = {"Segoe UI", 15, BOLD},
                                .fg_color = app.colors.accent,
                                .command = [this, next_to] { controller().show_frame(next_to); }});
        btn_next.pack({.side = Side::Right});
    }
}

}  // namespace zelvo::ui
