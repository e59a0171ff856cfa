#include "ui/shell/popup_icon.h"

#include <filesystem>

#include "ui/shell/app_icon.h"
#include "ui/shell/window_icon.h"
#include "tk/interp.h"
#include "ui/widgets/windows.h"

namespace zelvo {

void set_popup_icon(const ui::Window& window) {
    try {
        auto path = icon_file_path();
        std::error_code ec;
        if (!path || !std::filesystem::is_regular_file(*path, ec) || !window.exists()) return;
        ui::Window target = window;  // a handle: safe to use after the window is gone
        window.interp().after(200, [target, icon = *path]() mutable {
            if (target.exists()) apply_window_icon(target, icon);
        });
    } catch (...) {
        // The dialog keeps the widget set's icon.
    }
}

void make_modal_dialog(ui::Window& window, const std::string& bg) {
    window.grab();
    window.set_bg_color(bg);
    set_popup_icon(window);
}

}  // namespace zelvo
