// What a thread other than the GUI thread may keep of the main window: a way to have work done on
// the GUI thread for as long as the window exists. A window that has gone meanwhile simply skips
// the work, so a thread that outlives it never reaches a destroyed window.
#pragma once

#include <functional>
#include <memory>

namespace zelvo::ui {

class ZelvorantApp;

class AppHandle {
public:
    AppHandle() = default;
    // Made on the GUI thread, from the window and the flag its destructor clears.
    AppHandle(ZelvorantApp* app, std::weak_ptr<bool> alive) : app_(app), alive_(std::move(alive)) {}

    // Any thread: runs `fn` with the window on the GUI thread `ms` milliseconds after it gets
    // there, unless the window is gone by then. False when it could not be queued at all.
    bool after(int ms, std::function<void(ZelvorantApp&)> fn) const;

private:
    ZelvorantApp* app_ = nullptr;
    std::weak_ptr<bool> alive_;
};

// The body of the update-check thread. It touches no widget: anything for the window goes
// through the handle.
using UpdateCheckFn = std::function<void(const AppHandle& app)>;

}  // namespace zelvo::ui
