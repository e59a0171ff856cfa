/*
 * Builds a window with a moving bar, two status lines and a Cancel button, all wired up in the
 * constructor. The owner then calls update_status as counts come in. The popup starts no scan and
 * keeps no clock of its own, so the elapsed time must be handed to it.
 */
#include "ui/selection/scanning_popup.h"

#include <cmath>
#include <string>

#include "ui/shell/popup_icon.h"
#include "ui/widgets/frames.h"

namespace zelvo::ui {

ScanningPopup::ScanningPopup(const Widget& master, const Palette& colors, std::function<void()> cancel_command) {
    win = Toplevel(master, {.title = "Zelvorant: Scanning Input Folders", .width = 500, .height = 250,
                            .resizable = false});
    make_modal_dialog(win, colors.bg);
    // The title bar's close button gets a copy of the command. The original is moved into the
    // Cancel button below, so this line must come before that move.
    win.on_close(cancel_command);

    Frame content(win, {.fg_color = colors.bg, .corner_radius = 10});
    content.pack({.fill = Fill::Both, .expand = true, .padx = 20, .pady = 20});
    Label(content, {.text = "Zelvorant is scanning your input folders.\nPlease wait.",
                    .font = {"Segoe UI", 16, BOLD},
                    .text_color = colors.text})
        .pack({.pady = Pad(0, 15)});
    progress = ProgressBar(content, {.width = 400, .progress_color = colors.accent, .indeterminate = true});
    progress.pack({.pady = Pad(0, 10)});
    progress.start();
    lbl_status = Label(content, {.text = "Files found: 0", .font = {"Segoe UI", 12, NORMAL}, .text_color = "gray60"});
    lbl_status.pack();
    lbl_time = Label(content, {.text = "Time Elapsed: 0s", .font = {"Segoe UI", 12, NORMAL}, .text_color = "gray60"});
    lbl_time.pack();
    Button(content, ButtonOptions{.text = "Cancel", .width = 120, .command = std::move(cancel_command)}
                        .styled(BTN_SECONDARY))
        .pack({.pady = Pad(15, 0)});
}

void ScanningPopup::update_status(std::int64_t count, double elapsed) {
    try {
        if (!win.exists()) return;
        lbl_status.set_text("Files found: " + std::to_string(count));
        // Rounds down, so 3.9 seconds shows as 3s.
        lbl_time.set_text("Time Elapsed: " + std::to_string(static_cast<long long>(std::floor(elapsed))) + "s");
    } catch (...) {
        // A window on its way out: there is nothing left to show the count in.
    }
}

}  // namespace zelvo::ui
