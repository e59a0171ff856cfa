// An X display of a given size and resolution with a real window manager (openbox) on it, for
// tests of how windows are placed and stacked. Xvfb alone has no window manager: nothing there
// decorates, places, or keeps a dialog above its window.
#pragma once

#include <string>
#include <sys/types.h>

namespace zelvo::test {

class ManagedDisplay {
public:
    // Starts Xvfb with one screen of width x height pixels at `dpi`, then openbox on it, and
    // waits until openbox has begun to take windows. ok() tells whether both came up.
    ManagedDisplay(int width, int height, int dpi);
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    // Starts openbox and waits until it takes windows or ends; false, with the reason in
    // error_, when it does not.
    bool wait_for_window_manager();

    pid_t xvfb_ = -1, wm_ = -1;
    std::string name_, error_;
    bool ok_ = false;
};

// Sets DISPLAY for as long as it lives, then puts the old value back.
class DisplayEnv {
public:
    explicit DisplayEnv(const std::string& display);
    ~DisplayEnv();
    DisplayEnv(const DisplayEnv&) = delete;
    DisplayEnv& operator=(const DisplayEnv&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace zelvo::test
