/*
 * Asks how to treat one media file without a 'Create Date' and keeps the answer in `result` as
 * "inject", "ignore" or "skip", with `remember` telling whether it should hold for the other files
 * too. Both are plain members, set while the window is open, so they can be read after it is gone.
 * A button stores its answer through set_res, which also destroys the window. The constructor ends
 * with fit_height, which needs the finished layout to see whether the message fits and otherwise
 * enlarges the window or makes the message scroll.
 */
#include "ui/review/missing_date_dialog.h"

#include <algorithm>
#include <cmath>

#include "base/helpers.h"
#include "tk/interp.h"
#include "ui/shell/popup_icon.h"
#include "ui/shell/tooltip.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

namespace {

// In units; window_px turns them into pixels wherever they are compared with the screen or a
// measured height.
constexpr int WIDTH = 700, HEIGHT = 400;
// Room left on the screen for a title bar and a task bar when the window has to grow.
constexpr int SCREEN_MARGIN_PX = 80;

}  // namespace

MissingDateDecisionDialog::MissingDateDecisionDialog(const Widget& master, const std::string& filename,
                                                     const Palette& colors) {
    win = Toplevel(master, {.title = "Zelvorant: Warning - Missing 'Create Date' Metadata",
                            .width = WIDTH,
                            .height = HEIGHT,
                            .resizable = false});
    make_modal_dialog(win, colors.bg);
    // The answer that stands if the window goes without any of the three buttons being pressed.
    result = "ignore";
    remember = false;

    content_ = Frame(win, {.fg_color = colors.bg, .corner_radius = 10});
    Frame& content = content_;
    content.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});

    // The answers are packed before the texts: should the window ever be too small for the
    // message, the message gives way, never the check box or the buttons.
    chk_var = BoolVar(false, &win.interp());
    chk = CheckBox(content, {.text = "Don't ask me again - apply to all files missing 'Create Date' metadata",
                             .variable = chk_var,
                             .text_color = colors.text,
                             .command = [this] { on_check(); }});
    chk.pack({.side = Side::Bottom, .pady = 20});
    // Packed to the bottom after the check box, so it lies above it. The buttons are added further
    // down, but their place is reserved from here on.
    Frame row(content, {.fg_color = std::string(TRANSPARENT)});
    row.pack({.side = Side::Bottom, .pady = Pad(0, 10)});

    Label(content, {.text = "\u26A0\uFE0F File Missing 'Create Date' Metadata!",
                    .font = {"Segoe UI", 16, BOLD},
                    .text_color = colors.text})
        .pack({.pady = Pad(10, 15)});
    // Kept as a member because fit_height may have to create the label a second time. Control
    // characters in the file name are escaped, so a line break in it adds no line to the message.
    message_options_ = {.text = "This media file does not have 'Create Date' metadata:\n\n" + escape_controls(filename) +
                                "\n\nFiles without metadata are usually files shared through social media (e.g. "
                                "Messenger, WhatsApp, etc). Without a valid 'Create Date', these files may appear out "
                                "of order in your phone's gallery.\nZelvorant can help you fix this file.\n\nHow "
                                "would you like to proceed?",
                        .text_color = colors.text,
                        .anchor = "w",
                        .justify = "left",
                        .wraplength = 630,
                        .width = 630};
    message = Label(content, message_options_);
    message.pack({.padx = 10, .pady = 10});
    spacer_ = Frame(content, {.height = 20, .fg_color = std::string(TRANSPARENT)});
    spacer_.pack();

    btn_inject = Button(row, {.text = "DateFix Auto (Recommended)",
                              .width = 200,
                              .font = {"", 0, BOLD},
                              .fg_color = colors.accent,
                              .command = [this] { set_res("inject"); }});
    btn_inject.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_inject,
                    "DateFix tries to automatically extract a valid date from the filename (e.g., 20260426, "
                    "2026-04-26, etc.) \nor parent folder name (e.g. 20260426, 2026-04, etc). \nZelvorant will still "
                    "allow you to manually select a date timestamp later if auto-injection fails.");
    btn_ignore = Button(row, ButtonOptions{.text = "Skip DateFix Auto", .width = 200, .command = [this] {
                                               set_res("ignore");
                                           }}.styled(BTN_SECONDARY));
    btn_ignore.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_ignore,
                    "'Create Date' timestamp will not be automatically injected for this file. \nZelvorant will "
                    "still allow you to manually select a date timestamp later.");
    btn_skip = Button(row, ButtonOptions{.text = "Skip File", .width = 120, .command = [this] {
                                             set_res("skip");
                                         }}.styled(BTN_SECONDARY));
    btn_skip.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_skip,
                    "The ZelvoFolder will not contain this file. \nDo not delete the original version of this file "
                    "from your phone. ");
    win.set_default_button(btn_inject);

    fit_height();
}

// After a button press the window is already destroyed; this covers a dialog that is deleted while
// still open.
MissingDateDecisionDialog::~MissingDateDecisionDialog() {
    if (win.exists()) win.destroy();
}

// Works in pixels. At a scale of 1 on a screen 768 high, the room is 688: a layout needing 520
// gets a window of 520 and is done, while one needing 900 gets 688 and a scrolling message. A
// layout that fits into 400 changes nothing.
void MissingDateDecisionDialog::fit_height() {
    if (!win.exists()) return;
    tk::Interp& in = win.interp();
    // Tk computes requested sizes when idle; without this the height read below would not yet
    // include the widgets just packed.
    in.update_idletasks();
    const int set_px = window_px(HEIGHT);
    const int need_px = win.req_height();
    if (need_px <= set_px) return;
    // Never less than the set height: on a screen 450 high the subtraction gives 370, and 400 is
    // used.
    const int room_px = std::max(set_px, in.screen_height() - SCREEN_MARGIN_PX);
    const int height_px = std::min(need_px, room_px);
    // Only the size is given, so the window's position is not set here. Being closed to resizing
    // binds the user, not this call.
    in.call({"wm", "geometry", win.path(), std::to_string(window_px(WIDTH)) + "x" + std::to_string(height_px)});
    if (need_px <= room_px) return;

    // Even the screen is too low: the message moves into a scrolling area that takes the room
    // the heading and the answers leave.
    message.destroy();
    // The spacer goes as well, because it must be packed after the scrolling area to stay between
    // the message and the answers.
    spacer_.destroy();
    message_scroll_ = ScrollableFrame(content_, {.width = 650, .height = 100, .fg_color = std::string(TRANSPARENT)});
    message_scroll_.pack({.fill = Fill::Both, .expand = true, .padx = 10, .pady = 10});
    // Narrower by the scroll bar's width, so no line runs under it.
    LabelOptions narrower = message_options_;
    narrower.wraplength = narrower.width = 600;
    // A Tk widget cannot change its parent, so the message is created anew inside the scrolling
    // area.
    message = Label(message_scroll_, narrower);
    message.pack({.anchor = "w"});
    spacer_ = Frame(content_, {.height = 20, .fg_color = std::string(TRANSPARENT)});
    spacer_.pack();
}

// The answer is stored first, as destroying the window ends the dialog.
void MissingDateDecisionDialog::set_res(const std::string& res) {
    result = res;
    win.destroy();
}

// Copied at each click, so `remember` is up to date whichever button follows and does not depend
// on the check box still existing.
void MissingDateDecisionDialog::on_check() { remember = chk_var.get(); }

}  // namespace zelvo::ui
