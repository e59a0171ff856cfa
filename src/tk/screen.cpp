#include "tk/screen.h"

#include <cstdio>
#include <cstdlib>

// <windows.h> before Tk's headers: Tk's X11 stand-ins otherwise clash with the system's types.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <tcl.h>
#include <tk.h>

#ifndef _WIN32
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "tk/interp.h"

namespace zelvo::tk {

namespace {

// The reported area, when it lies inside the screen and is not empty.
bool plausible(const ScreenArea& a, int screen_w, int screen_h) {
    return a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.right() <= screen_w && a.bottom() <= screen_h;
}

}  // namespace

ScreenArea work_area(Interp& in) {
    ScreenArea screen{0, 0, in.screen_width(), in.screen_height()};
    if (!in.has_tk()) return screen;
    ScreenArea got;
#ifdef _WIN32
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return screen;
    got = {r.left, r.top, r.right - r.left, r.bottom - r.top};
#else
    Tk_Window main = Tk_MainWindow(in.raw());
    if (!main) return screen;
    Display* d = Tk_Display(main);
    const Atom workarea = XInternAtom(d, "_NET_WORKAREA", True);
    if (workarea == None) return screen;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The first desktop's area; every desktop has the same panels in practice.
    if (XGetWindowProperty(d, RootWindow(d, Tk_ScreenNumber(main)), workarea, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success)
        return screen;
    if (data && format == 32 && count == 4) {
        const long* v = reinterpret_cast<const long*>(data);
        got = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    }
    if (data) XFree(data);
#endif
    return plausible(got, screen.width, screen.height) ? got : screen;
}

std::optional<FrameOffset> frame_offset(Interp& in, const std::string& path) {
    if (!in.has_tk() || !in.window_exists(path) || in.text("winfo", "viewable", path) != "1") return std::nullopt;
    auto num = [&](const char* what) {
        auto r = in.call({"winfo", what, path});
        return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
    };
    int frame_x = 0, frame_y = 0;
#ifdef _WIN32
    // Tk places and reports the outer frame with `wm geometry`.
    int w = 0, h = 0;
    if (std::sscanf(in.text("wm", "geometry", path).c_str(), "%dx%d+%d+%d", &w, &h, &frame_x, &frame_y) != 4)
        return std::nullopt;
#else
    // The window manager's frame is the window's ancestor that is a child of the root window.
    Tk_Window main = Tk_MainWindow(in.raw());
    if (!main) return std::nullopt;
    Display* d = Tk_Display(main);
    Window w = static_cast<Window>(std::strtoul(in.text("winfo", "id", path).c_str(), nullptr, 0));
    const Window root = RootWindow(d, Tk_ScreenNumber(main));
    for (int depth = 0; w && depth < 16; ++depth) {
        Window root_w = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root_w, &parent, &kids, &n)) return std::nullopt;
        if (kids) XFree(kids);
        if (parent == root) break;
        w = parent;
    }
    XWindowAttributes a{};
    if (!w || !XGetWindowAttributes(d, w, &a)) return std::nullopt;
    frame_x = a.x, frame_y = a.y;
#endif
    const FrameOffset off{num("rootx") - frame_x, num("rooty") - frame_y};
    if (off.left < 0 || off.top < 0 || off.left > 200 || off.top > 200) return std::nullopt;
    return off;
}

}  // namespace zelvo::tk
