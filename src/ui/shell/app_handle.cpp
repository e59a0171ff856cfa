#include "ui/shell/app_handle.h"

#include "tk/post.h"

namespace zelvo::ui {

bool AppHandle::after(int ms, std::function<void(ZelvorantApp&)> fn) const {
    if (!app_ || !fn) return false;
    return tk::post_to_gui_after(ms, [app = app_, alive = alive_, fn = std::move(fn)] {
        // Read on the GUI thread, the only one that destroys the window.
        auto flag = alive.lock();
        if (flag && *flag) fn(*app);
    });
}

}  // namespace zelvo::ui
