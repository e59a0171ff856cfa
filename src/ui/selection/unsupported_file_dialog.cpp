/*
 * Builds a modal window that lists the files and records a yes-or-no answer. The constructor lays
 * out the whole window and returns while it is still open; both buttons then lead to finish, which
 * sets the result and closes it. The answer stays in the object, so it can be read after the
 * window is gone.
 */
#include "ui/selection/unsupported_file_dialog.h"

#include "ui/shell/popup_icon.h"
#include "ui/shell/tooltip.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

// The count appears only in the message and the list is shown as given, so the caller must pass
// two values that describe the same files. The button commands hold this object's address, so it
// must neither move nor be destroyed while the window is open.
UnsupportedFileWarningDialog::UnsupportedFileWarningDialog(const Widget& master, const std::string& file_list_str,
                                                           std::int64_t file_count, const Palette& colors) {
    win = Toplevel(master, {.title = "Zelvorant: Warning - Unsupported File Types", .width = 650, .height = 550,
                            .resizable = false});
    make_modal_dialog(win, colors.bg);
    result = false;

    Frame content(win, {.fg_color = colors.bg, .corner_radius = 10});
    content.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});
    Label(content, {.text = "\u26A0\uFE0F Unsupported File Types Found! ", .font = {"Segoe UI", 16, BOLD},
                    .text_color = colors.text})
        .pack({.pady = 10});
    // Full width with the text at the left: a label's width here is only a minimum, padded on
    // both sides.
    const LabelOptions message{.text_color = colors.text, .anchor = "w", .justify = "left", .wraplength = 580};
    // With 10 on each side, the 580 wide text takes 600 of the 610 that remain of the window's 650
    // after the content frame's margins of 20.
    const int message_padx = 10;
    LabelOptions main_text = message;
    main_text.text = std::to_string(file_count) +
                     " unsupported file(s) found in your input folders.\nZelvorant cannot convert or resize these "
                     "file types.\n\nYou can choose to copy these files to your ZelvoFolder to maintain your folder "
                     "structure, or skip them.";
    msg_main = Label(content, main_text);
    msg_main.pack({.fill = Fill::X, .padx = message_padx, .pady = 5});
    LabelOptions details = message;
    details.text = "If copied, these files will be transferred exactly as they are (no resizing, no metadata "
                   "changes).\n\nFiles Found:";
    msg_details = Label(content, details);
    msg_details.pack({.fill = Fill::X, .padx = message_padx, .pady = Pad(20, 0)});

    // The buttons are packed before the list, so a short window takes its lines from the list
    // and never hides the buttons.
    Frame button_frame(content, {.fg_color = std::string(TRANSPARENT)});
    button_frame.pack({.side = Side::Bottom, .pady = Pad(10, 20)});

    textbox = TextBox(content, {.width = 580, .height = 250, .font = {"Consolas", 12, NORMAL}, .fg_color = colors.surface,
                                .text_color = colors.text});
    textbox.pack({.pady = Pad(0, 10)});
    // The list goes in before the box is locked, since a disabled Tk text widget ignores
    // insertions made by the program as well.
    textbox.insert("1.0", file_list_str);
    textbox.set_read_only(true);
    // Tk's Tab order follows the stacking order, and this box, created after the button frame,
    // would otherwise come after it.
    textbox.lower();  // Tab reaches the list before the buttons

    btn_continue = Button(button_frame, ButtonOptions{.text = "Copy", .width = 180, .command = [this] { finish(true); }}
                                            .styled(BTN_SECONDARY));
    btn_continue.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_continue, "These files will be copied to the ZelvoFolder without modification");
    btn_abort = Button(button_frame, ButtonOptions{.text = "Skip", .width = 150, .command = [this] { finish(false); }}
                                         .styled(BTN_SECONDARY));
    btn_abort.pack({.side = Side::Left, .padx = 10});
    ToolTip::attach(btn_abort, "These files will not be included in the ZelvoFolder");
}

// Destroying the window ends the caller's wait, so the answer has to be stored first.
void UnsupportedFileWarningDialog::finish(bool res) {
    result = res;
    win.destroy();
}

}  // namespace zelvo::ui
