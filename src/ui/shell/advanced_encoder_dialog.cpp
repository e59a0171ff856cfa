/*
 * Asks one yes-or-no question in a modal window and keeps the answer in result. The constructor
 * only builds the window; on_yes and on_no run later from its buttons, and each sets the answer
 * before it closes the window.
 */
#include "ui/shell/advanced_encoder_dialog.h"

#include "ui/shell/popup_icon.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

// The commands capture this object's address, so it has to stay where it is until the window has
// closed.
AdvancedEncoderDialog::AdvancedEncoderDialog(const Widget& master, const Palette& colors) {
    win = Toplevel(master, {.title = "Zelvorant: Advanced Encoders Detected", .width = 550, .height = 300,
                            .resizable = false});
    make_modal_dialog(win, colors.bg);
    result = false;

    Frame content(win, {.fg_color = colors.bg, .corner_radius = 10});
    content.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});

    Label(content, {.text = "FFmpeg with Advanced Video Encoders Detected", .font = {"Segoe UI", 18, BOLD},
                    .text_color = colors.text})
        .pack({.pady = 10});
    Label(content, {.text = "Libx264 will be enabled by default to support more video file types.\n\n"
                            "Would you also like to enable hardware encoders (NVIDIA, AMD, Intel)?\n"
                            " They can improve speed and quality, but are not fully tested with Zelvorant.",
                    .font = {"Segoe UI", 14, NORMAL},
                    .text_color = colors.text,
                    .justify = "center",
                    .wraplength = 480})
        .pack({.pady = Pad(5, 20)});

    Frame buttons(content, {.fg_color = std::string(TRANSPARENT)});
    buttons.pack({.pady = 10});
    Button yes(buttons, {.text = "Yes, Enable", .width = 150, .font = {"Segoe UI", 14, BOLD}, .fg_color = colors.accent,
                         .command = [this] { on_yes(); }});
    yes.pack({.side = Side::Left, .padx = 10});
    // The default button and the default answer differ: this button sets true, while result stays
    // false if the window is closed without a choice.
    win.set_default_button(yes);
    Button(buttons, ButtonOptions{.text = "No, Keep Default", .width = 150, .command = [this] { on_no(); }}
                        .styled(BTN_SECONDARY))
        .pack({.side = Side::Left, .padx = 10});
}

// The answer is stored before destroy, which releases a caller waiting on the window.
void AdvancedEncoderDialog::on_yes() {
    result = true;
    win.destroy();
}

// Sets false explicitly, so the answer does not depend on what result held before.
void AdvancedEncoderDialog::on_no() {
    result = false;
    win.destroy();
}

}  // namespace zelvo::ui
