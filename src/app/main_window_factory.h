// What the entry needs of the main window, and the one place that builds it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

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

// Builds the main window with its pages and shows it. Errors reach the caller as exceptions.
std::unique_ptr<MainWindow> create_main_window();

}  // namespace zelvo
