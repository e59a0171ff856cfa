/*
 * Builds the settings page once in the constructor and refills it from the app's state in on_show.
 * Three string variables hold the chosen sizes and format: the option menus write them, and a
 * trace on each write runs update_ui, which turns the choices and the app's input totals into
 * descriptions, the format menu's state and the estimate. The two tooltips compare what the folder
 * summary displays with the app's full paths. Starting a run rechecks the output folder, stores
 * the run settings in the app and then switches to the progress page.
 */
#include "ui/shell/step3_settings.h"

#include <algorithm>
#include <cstdlib>

#include "base/helpers.h"
#include "media/engine/output_file.h"
#include "media/engine/zelvo_folder.h"
#include "tk/message_box.h"
#include "tk/fonts.h"
#include "tk/interp.h"
#include "ui/shell/page_factories.h"
#include "ui/shell/run_settings_builder.h"
#include "ui/shell/settings_choices.h"
#include "ui/shell/zelvorant_app.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

namespace {

// The page is laid out once, tighter on a screen less than 900 pixels high.
struct Spacing {
    Font title_font;
    Font card_heading_font;
    // Gap between the blocks of the page.
    int outer;
    // Padding above and below a card's heading, not a font size.
    int card_heading;
    int desc;
    int input_list_height;
};

// A height of 899 gives the size 18 title and a folder list of 80, while 900 already gives size 24
// and 100. The values follow the member order of Spacing, so a new member must go into both lists
// at the same place.
Spacing spacing_for(int screen_height) {
    if (screen_height < 900) return {{"Segoe UI", 18, BOLD}, {"Segoe UI", 14, BOLD}, 2, 5, 2, 80};
    return {{"Segoe UI", 24, BOLD}, {"Segoe UI", 16, BOLD}, 10, 15, 5, 100};
}

constexpr int CARD_PADX = 20;
constexpr int SUMMARY_PADX = 15;
constexpr int SUMMARY_MIN_HEIGHT = 50;  // two lines of the folder list

// The label starts empty and update_ui fills it. Its fixed wraplength makes a long text grow
// downwards, not sideways, so a new description can change the height the page needs.
Label description_label(const Widget& parent, int pady) {
    Label l(parent, {.text = "", .text_color = "gray60", .anchor = "w", .justify = "left", .wraplength = 430});
    l.pack({.fill = Fill::X, .padx = CARD_PADX, .pady = pady, .anchor = "w"});
    return l;
}

}  // namespace

Step3Settings::Step3Settings(const Widget& parent, ZelvorantApp& app) : Page(parent, app) {
    Frame& f = frame();
    const Palette& colors = app.colors;
    const Spacing sp = spacing_for(app.interp().screen_height());

    img_size = StringVar(DEFAULT_IMAGE_SIZE);
    vid_size = StringVar(DEFAULT_VIDEO_SIZE);
    vid_fmt = StringVar(DEFAULT_VIDEO_FORMAT);
    // The traces are added after the defaults are assigned, so those assignments cannot run
    // update_ui before its labels exist. Each handler holds `this`: the page must stay at its
    // address as long as the variables can be written.
    for (StringVar* v : {&img_size, &vid_size, &vid_fmt}) v->trace_write([this] { update_ui(); });

    // Equal weights in one uniform group keep the two cards the same width whatever their contents
    // ask for. Row 1, the summary card, takes all spare height.
    f.grid_columnconfigure(0, {.weight = 1, .uniform = "cards"});
    f.grid_columnconfigure(1, {.weight = 1, .uniform = "cards"});
    f.grid_rowconfigure(1, {.weight = 1});

    Label(f, {.text = "Step 3: Select Resize Targets and Formats", .font = sp.title_font, .text_color = colors.text,
              .anchor = "w"})
        .grid({.row = 0, .column = 0, .columnspan = 2, .sticky = "w", .pady = Pad(0, sp.outer)});

    // Summary card.
    Frame summary(f, {.fg_color = colors.surface, .corner_radius = 10});
    summary.grid({.row = 1, .column = 0, .columnspan = 2, .sticky = "nsew", .pady = sp.outer});
    // Packed before the title and the list because the packer hands out space in packing order:
    // when the card gets short, the list shrinks and the output line stays visible.
    Frame out_line(summary, {.fg_color = std::string(TRANSPARENT)});
    out_line.pack({.side = Side::Bottom, .fill = Fill::X, .padx = SUMMARY_PADX, .pady = sp.outer});
    Label(out_line, {.text = "ZelvoFolder:", .font = {"Segoe UI", 12, BOLD}, .text_color = colors.text})
        .pack({.side = Side::Left});
    output_summary_lbl = Label(out_line, {.text = "", .text_color = "gray60", .anchor = "w"});
    output_summary_lbl.pack({.side = Side::Left, .fill = Fill::X, .expand = true, .padx = Pad(5, 0)});
    input_title_lbl = Label(summary, {.text = "Input Folders:", .font = {"Segoe UI", 12, BOLD},
                                      .text_color = colors.text, .anchor = "w", .justify = "left"});
    input_title_lbl.pack({.fill = Fill::X, .padx = SUMMARY_PADX, .pady = Pad(sp.outer, 0), .anchor = "w"});
    // With wrapping off each folder takes one display line, which input_tip_row relies on when it
    // measures a line. A path that is too long is cut at the right edge.
    input_summary_lbl = TextBox(summary, {.height = sp.input_list_height, .fg_color = std::string(TRANSPARENT),
                                          .text_color = "gray60", .wrap = "none"});
    input_summary_lbl.pack({.fill = Fill::Both, .expand = true, .padx = SUMMARY_PADX, .pady = Pad(2, 0)});
    // input_tip_row hands x and y straight to the inner text window's index command, so the motion
    // events have to come from that window; bind_text is used for this.
    input_tip = ToolTip::attach_rows(
        input_summary_lbl, [this](int x, int y) { return input_tip_row(x, y); },
        [box = input_summary_lbl](const std::string& sequence, std::function<void(const Event&)> handler) mutable {
            box.bind_text(sequence, std::move(handler));
        });
    output_tip = ToolTip::attach_when_cut(output_summary_lbl, [this]() -> std::string {
        // value_or returns a temporary, and the const reference keeps it alive until the lambda
        // ends.
        const std::string& folder = controller().output_folder.value_or("");
        // on_show puts an escaped and shortened path in the label, so a difference from the raw
        // path already means that something is not shown as it is. Only when both are equal does
        // the width decide.
        if (output_summary_lbl.text() == folder && !text_cut_off(output_summary_lbl)) return "";
        return escape_controls(folder);
    });

    // Image card.
    Frame img_card(f, {.fg_color = colors.surface, .corner_radius = 10});
    img_card.grid({.row = 2, .column = 0, .sticky = "nsew", .padx = Pad(0, 10), .pady = sp.outer});
    Label(img_card, {.text = "Image Settings", .font = sp.card_heading_font, .text_color = colors.text})
        .pack({.pady = sp.card_heading});
    img_size_menu = create_opt(img_card, "Size (Min Edge):", img_size, IMAGE_SIZE_VALUES, sp.desc).second;
    lbl_img_desc = description_label(img_card, sp.desc);
    Frame fmt_block(img_card, {.fg_color = std::string(TRANSPARENT)});
    fmt_block.pack({.fill = Fill::X, .pady = sp.desc});
    Label(fmt_block, {.text = "Format:", .text_color = colors.text, .anchor = "w"})
        .pack({.fill = Fill::X, .padx = CARD_PADX, .anchor = "w"});
    Label(fmt_block, {.text = "To reduce file size and maximise compatibility, all image files will be converted to "
                              "JPG format.",
                      .font = {"Segoe UI", 13, NORMAL},
                      .text_color = "black",
                      .anchor = "w",
                      .justify = "left",
                      .wraplength = 400})
        .pack({.fill = Fill::X, .padx = CARD_PADX, .pady = Pad(0, sp.desc), .anchor = "w"});

    // Video card.
    Frame vid_card(f, {.fg_color = colors.surface, .corner_radius = 10});
    vid_card.grid({.row = 2, .column = 1, .sticky = "nsew", .padx = Pad(10, 0), .pady = sp.outer});
    Label(vid_card, {.text = "Video Settings", .font = sp.card_heading_font, .text_color = colors.text})
        .pack({.pady = sp.card_heading});
    vid_size_menu = create_opt(vid_card, "Size (Min Edge):", vid_size, VIDEO_SIZE_VALUES, sp.desc).second;
    lbl_vid_desc = description_label(vid_card, sp.desc);
    // Of the three menus, this is the one update_ui enables and disables.
    vid_fmt_menu = create_opt(vid_card, "Format:", vid_fmt, VIDEO_FORMAT_VALUES, sp.desc).second;
    lbl_vid_fmt_desc = description_label(vid_card, sp.desc);

    lbl_estimation = Label(f, {.text = "", .font = {"Segoe UI", 12, NORMAL}, .text_color = colors.text});
    lbl_estimation.grid({.row = 3, .column = 0, .columnspan = 2, .pady = Pad(sp.outer, sp.desc)});

    Frame nav(f, {.fg_color = std::string(TRANSPARENT)});
    nav.grid({.row = 4, .column = 0, .columnspan = 2, .sticky = "ew", .pady = Pad(sp.outer, 0)});
    // Going back loses no choice: the values stay in the page's variables, and on_show replaces
    // only a format that is not valid.
    btn_back = Button(nav, ButtonOptions{.text = "Back", .command = [this] { controller().show_frame("Step2SelectOutput"); }}
                               .styled(BTN_SECONDARY));
    btn_back.pack({.side = Side::Left});
    btn_start = Button(nav, {.text = "Start Processing",
                             .width = 200,
                             .height = 45,
                             .font = {"Segoe UI", 15, BOLD},
                             .fg_color = colors.accent,
                             .command = [this] { start_process(); }});
    btn_start.pack({.side = Side::Right});
}

// The menu and the page share the variable, so picking an entry fires the trace that refreshes the
// page. `pad_y` is used twice: with 5 there are 5 pixels above and below the frame and 5 more
// between caption and menu.
std::pair<Frame, OptionMenu> Step3Settings::create_opt(const Widget& p, const std::string& t, const StringVar& v,
                                                       const std::vector<std::string>& vals, int pad_y) {
    const Palette& colors = controller().colors;
    Frame box(p, {.fg_color = std::string(TRANSPARENT)});
    box.pack({.fill = Fill::X, .pady = pad_y});
    Label(box, {.text = t, .text_color = colors.text, .anchor = "w"})
        .pack({.fill = Fill::X, .padx = CARD_PADX, .anchor = "w"});
    OptionMenu menu(box, {.values = vals,
                          .variable = v,
                          .fg_color = colors.accent,
                          .button_color = colors.accent,
                          .button_hover_color = colors.accent_hover});
    menu.pack({.fill = Fill::X, .padx = CARD_PADX, .pady = Pad(pad_y, 0)});
    return {box, menu};
}

// Rebuilds the summary from nothing, so folders removed since the last visit leave no lines
// behind.
void Step3Settings::on_show() {
    ZelvorantApp& app = controller();
    input_title_lbl.set_text(std::to_string(app.input_folders.size()) + " Input Folders:");

    std::string listing;
    // The list must keep one line per folder in the app's order, because input_tip_row takes line
    // n for input_folders[n - 1]. Escaping comes before shortening, so the limit of 120 applies to
    // the text as displayed.
    for (size_t i = 0; i < app.input_folders.size(); ++i) {
        if (i) listing += "\n";
        listing += truncate_path(escape_controls(app.input_folders[i]), 120);
    }
    // A disabled Tk text box ignores inserts and deletes made by the program as well, so it is
    // unlocked for the refill and locked again afterwards.
    input_summary_lbl.set_read_only(false);
    input_summary_lbl.clear();
    input_summary_lbl.insert("1.0", listing);
    input_summary_lbl.set_read_only(true);

    output_summary_lbl.set_text(truncate_path(escape_controls(app.output_folder.value_or("")), 120));

    // This write already runs update_ui through the trace. The call after it is still needed when
    // the format was valid, since the input totals may have changed without any variable being
    // written.
    if (!is_video_format(vid_fmt.get())) vid_fmt.set(DEFAULT_VIDEO_FORMAT);
    update_ui();
}

// Goes from the point to a text line, from there to a folder, and then checks whether the line
// shows the whole path. An empty text in the result tells attach_rows to show no box.
std::optional<TipRow> Step3Settings::input_tip_row(int x, int y) const {
    tk::Interp& in = input_summary_lbl.interp();
    const std::string& text = input_summary_lbl.text_path();
    // The answer has the form line.column. For "3.17" atol stops at the dot and gives 3, which is
    // folders[2]; an empty answer gives 0 and is turned away by the range check.
    const std::string index = in.text(text, "index", "@" + std::to_string(x) + "," + std::to_string(y));
    const std::size_t line = static_cast<std::size_t>(std::atol(index.c_str()));
    const auto& folders = controller().input_folders;
    if (line < 1 || line > folders.size()) return std::nullopt;
    const std::string start = std::to_string(line) + ".0";
    // dlineinfo gives x, y, width, height and baseline, or nothing for a line scrolled out of
    // view.
    const auto info = in.call({text, "dlineinfo", start}).value.elements();
    if (info.size() != 5) return std::nullopt;
    const int line_x = static_cast<int>(info[0].as_int().value_or(0)), line_y = static_cast<int>(info[1].as_int().value_or(0));
    const int line_h = static_cast<int>(info[3].as_int().value_or(0));
    // Tk answers "@x,y" with the nearest character, so a point in the blank area under the list
    // still yields the last line. A line at 40 with height 16 accepts y from 40 to 55.
    if (y < line_y || y >= line_y + line_h) return std::nullopt;
    const std::string& full = folders[line - 1];
    const std::string shown = input_summary_lbl.get(start, std::to_string(line) + ".end");
    const int right = static_cast<int>(in.call({"winfo", "width", text}).value.as_int().value_or(0)) -
                      static_cast<int>(in.call({text, "cget", "-padx"}).value.as_int().value_or(0));
    // A line counts as cut when its text was shortened or when it runs past the edge: starting at
    // 2 and 500 wide, it ends at 502, beyond a right limit of 479.
    const bool cut =
        shown != escape_controls(full) || line_x + tk::measure_text(in, in.call({text, "cget", "-font"}).value, tk::display_text(shown)) > right;
    const int root_x = static_cast<int>(in.call({"winfo", "rootx", text}).value.as_int().value_or(0));
    const int root_y = static_cast<int>(in.call({"winfo", "rooty", text}).value.as_int().value_or(0));
    // The key joins line number and path, so a folder listed twice gives two rows, and a refilled
    // list gives a new key for the same line. Adding the window's root position turns its
    // coordinates into screen ones.
    return TipRow{std::to_string(line) + "\n" + full, cut ? escape_controls(full) : "", root_x + line_x, root_y + line_y,
                  root_y + line_y + line_h};
}

// Replaces the list's requested height by at most px(SUMMARY_MIN_HEIGHT). A page asking for 700
// with a list of 100 needs 650 where px(50) is 50; a list that asks for less keeps its own height.
int Step3Settings::min_height() {
    const int list = input_summary_lbl.req_height();
    return frame().req_height() - list + std::min(list, px(SUMMARY_MIN_HEIGHT));
}

// The totals are read at the moment of the call, so a total that changes later shows only when
// update_ui runs again.
void Step3Settings::update_ui() {
    ZelvorantApp& app = controller();
    const SettingsView v = describe_settings(img_size.get(), vid_size.get(), vid_fmt.get(),
                                             app.total_input_img_size.load(), app.total_input_vid_size.load());
    lbl_img_desc.set_text(v.img_desc);
    lbl_vid_desc.set_text(v.vid_desc);
    // Disabling the menu leaves vid_fmt untouched, and start_process still passes its value on.
    vid_fmt_menu.set_state(v.format_menu_enabled ? State::Normal : State::Disabled);
    lbl_vid_fmt_desc.set_text(v.fmt_desc);
    lbl_estimation.set_text(v.estimation_text);
    // A longer description may need a taller window.
    app.keep_pages_whole();
}

void Step3Settings::start_process() {
    ZelvorantApp& app = controller();
    // The folder may have changed hands since the output page: another run into it, its rights.
    // One that is gone is made and checked by the run itself.
    if (app.output_folder && entry_exists(*app.output_folder)) {
        // A refusal returns before anything is stored, so the page and the app's previous settings
        // stay as they were and the user can go back to pick another folder.
        if (auto refusal = zelvo_folder_refusal(*app.output_folder)) {
            tk::show_warning("Zelvorant: Warning - Invalid ZelvoFolder",
                             "Please select a different location for your ZelvoFolder.\n" + escape_controls(*refusal));
            return;
        }
    }
    // Stored before the page switch, so the settings are complete by the time the next page is
    // shown.
    app.settings = build_run_settings(img_size.get(), vid_size.get(), vid_fmt.get(), app.ffmpeg_path,
                                      app.conflict_skipped_files, app.use_advanced_encoders);
    app.show_frame("Step4Progress");
}

std::unique_ptr<Page> make_step3_settings(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step3Settings>(parent, controller);
}

}  // namespace zelvo::ui
