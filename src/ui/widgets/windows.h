// The main window and top-level windows.
#pragma once

#include "ui/widgets/widget.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::tk {
class Photo;
}

namespace zelvo::ui {

struct WindowOptions {
    std::string title;
    int width = 0, height = 0;  // units scaled by the window scaling; 0 = natural size
    std::string bg_color;       // "" = the theme's window background
    bool resizable = true;
};

class Window : public Widget {
public:
    void set_title(const std::string& title);
    std::string title() const;
    // Size in units (multiplied by the window scaling); a position in pixels when given.
    void set_geometry(int width, int height);
    void set_geometry(int width, int height, int x, int y);
    void set_min_size(int width, int height);
    void set_resizable(bool width, bool height);
    void set_bg_color(const std::string& color);
    // Runs instead of destroying the window when the user closes it from its title bar.
    // An empty callable restores the default (the window is destroyed).
    void on_close(std::function<void()> fn);
    // Window icon from the bytes of a PNG file (wm iconphoto); false when it cannot be decoded.
    bool set_icon_png(std::string_view png_bytes);
    void set_icon(const std::shared_ptr<tk::Photo>& photo);

    // Position of the window's top-left corner on the screen, in pixels.
    void set_position(int x, int y);
    // No frame, no title bar, not managed by the window manager (tooltips).
    void set_override_redirect(bool on);

    void withdraw();
    void deiconify();
    void lift();
    void set_topmost(bool on);

    // What a dialog does when it opens: it belongs to the window it was made in (the window
    // manager keeps it above that window while that one is shown), opens centred over it (on
    // the screen while it is hidden) and inside the screen's work area, Escape does what its
    // close box does, and it takes all input of the application (modal).
    void make_modal();
    // The button drawn as the dialog's default (filled with the accent colour): Return and the
    // keypad's Enter press it wherever the keyboard is in the window, except on another button,
    // which they press instead. With `first_focus` the keyboard starts on it when the window
    // first appears; without, on the window's first control (a form that is filled in first).
    void set_default_button(const Widget& button, bool first_focus = true);
    // Centres the window over the window it was made in (the main window: on the screen) and
    // keeps it inside the screen's work area, shrunk when it is larger.
    void place_centred();

    // Modal use: all input to this window; wait() returns once the window is destroyed while
    // events, timers and posted callables keep running.
    void grab();
    void release_grab();
    void wait();

    // Direct child top-level windows (standard message boxes and menus left out).
    std::vector<std::string> popup_windows() const;
};

// The Tk root window ".". One per interpreter.
class MainWindow : public Window {
public:
    MainWindow() = default;
    explicit MainWindow(tk::Interp& in, const WindowOptions& o = {});
    // A handle on the interpreter's main window as made above; an invalid handle when none was.
    static MainWindow of(tk::Interp& in);
    // Runs the event loop until the window is destroyed.
    void mainloop();
};

// A top-level window, a child of `master`'s window.
class Toplevel : public Window {
public:
    Toplevel() = default;
    explicit Toplevel(const Widget& master, const WindowOptions& o = {});
};

}  // namespace zelvo::ui
