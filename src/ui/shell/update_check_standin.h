// Stand-in for the update check until it exists: the check finishes at once and offers nothing.
#pragma once

#include <functional>

namespace zelvo::ui {

class ZelvorantApp;

// The body of the update-check thread. It must not touch widgets: anything for the window goes
// through tk::post_to_gui.
using UpdateCheckFn = std::function<void(ZelvorantApp& app)>;

UpdateCheckFn default_update_check();

}  // namespace zelvo::ui
