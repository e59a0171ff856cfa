// The wizard window as the program's entry sees it: an interpreter of its own and the main window
// on it, behind a small interface that the entry drives.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/shell/app_handle.h"

namespace zelvo {

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Runs `callback` once on the GUI thread, `delay` from now, inside the event loop.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // Sets the window's icon from the .ico file; errors are ignored and the icon stays as it was.
    virtual void apply_icon_file(const std::string& ico_path) = 0;
    // Hides the window without destroying it.
    virtual void withdraw() = 0;
    // The event loop; returns once the window has been closed.
    virtual void mainloop() = 0;
};

}  // namespace zelvo

namespace zelvo::ui {

// Starts Tk and builds `ZelvorantApp` with the given update check; errors reach the caller as
// exceptions.
std::unique_ptr<zelvo::MainWindow> make_zelvorant_main_window(UpdateCheckFn update_check);

}  // namespace zelvo::ui
