#include "support/window_manager_wait.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

#include <tcl.h>
#include <tk.h>
#include <X11/Xatom.h>  // last: their macros would break the headers above
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelvo::test {

namespace {

// Errors on the connections the waits open are windows that vanished under a query: not taken.
// Xlib has one error handler for the whole process; errors on other connections (Tk's) go on to
// the handler that was there before.
std::mutex quiet_mutex;
std::vector<Display*> quiet_displays;
XErrorHandler earlier_handler = nullptr;

int quiet_or_earlier(Display* d, XErrorEvent* e) {
    {
        std::lock_guard lock(quiet_mutex);
        if (std::find(quiet_displays.begin(), quiet_displays.end(), d) != quiet_displays.end()) return 0;
    }
    return earlier_handler ? earlier_handler(d, e) : 0;
}

// A connection of its own to the display, told of every change to the windows it watches.
class Doorbell {
public:
    explicit Doorbell(Display* shared) : d_(XOpenDisplay(DisplayString(shared))) {
        if (!d_) return;
        std::lock_guard lock(quiet_mutex);
        static const bool installed = [] {
            earlier_handler = XSetErrorHandler(quiet_or_earlier);
            return true;
        }();
        (void)installed;
        quiet_displays.push_back(d_);
    }
    ~Doorbell() {
        if (!d_) return;
        XCloseDisplay(d_);
        std::lock_guard lock(quiet_mutex);
        quiet_displays.erase(std::find(quiet_displays.begin(), quiet_displays.end(), d_));
    }
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    Display* display() const { return d_; }
    // Told from now on of `w` being moved into another window, mapped, or given a property.
    void watch(::Window w) {
        XSelectInput(d_, w, StructureNotifyMask | PropertyChangeMask);
        XSync(d_, False);
    }
    // Throws away what has come; true when anything had.
    bool drain() {
        bool any = false;
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            any = true;
        }
        return any;
    }

private:
    Display* d_;
};

// Tk's wrapper of a top-level window: the parent of its own window, or none while there is none.
::Window wrapper_of(Display* d, ::Window client) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, client, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent && parent != root ? parent : 0;
}

// Whether the window manager took `wrapper`: moved it into its frame (not a child of the root)
// and marked it "normal" in WM_STATE, as it does once the window is shown.
bool taken(Display* d, ::Window wrapper) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, wrapper, &root, &parent, &kids, &n)) return false;
    if (kids) XFree(kids);
    if (!parent || parent == root) return false;
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool normal = XGetWindowProperty(d, wrapper, wm_state, 0, 2, False, wm_state, &type, &format, &items, &after,
                                           &data) == Success &&
                        type == wm_state && format == 32 && items >= 1 && data &&
                        reinterpret_cast<unsigned long*>(data)[0] == NormalState;
    if (data) XFree(data);
    return normal;
}

// Tk's own view: the window exists and Tk has seen it shown.
bool shown_by_tk(tk::Interp& in, const std::string& path) {
    return in.window_exists(path) && in.text("winfo", "viewable", path) == "1";
}

::Window client_of(tk::Interp& in, const std::string& path) {
    return std::strtoul(in.text("winfo", "id", path).c_str(), nullptr, 0);
}

int ignore_error(ClientData, XErrorEvent*) { return 0; }

// What Tk and the X server say of the window, for a wait that ran out.
std::string what_is_seen(tk::Interp& in, Display* d, const std::string& path) {
    if (!in.window_exists(path)) return path + " does not exist";
    std::string out = path + ": Tk viewable " + in.text("winfo", "viewable", path) + ", mapped " +
                      in.text("winfo", "ismapped", path) + ", wm state " + in.text("wm", "state", path);
    const ::Window client = client_of(in, path);
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, client, &root, &parent, &kids, &n)) return out + "; its window is gone";
    if (kids) XFree(kids);
    out += "; window " + std::to_string(client) + " in " + (parent == root ? "the root" : std::to_string(parent));
    if (parent == root) return out;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, parent, &a))
        out += " (map state " + std::to_string(a.map_state) + ", override " + std::to_string(a.override_redirect) + ")";
    const ::Window wrapper = parent;
    kids = nullptr;
    if (!XQueryTree(d, wrapper, &root, &parent, &kids, &n)) return out + "; wrapper gone";
    if (kids) XFree(kids);
    out += " in " + (parent == root ? std::string("the root") : std::to_string(parent));
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, wrapper, wm_state, 0, 2, False, wm_state, &type, &format, &items, &after, &data) ==
            Success &&
        data && items >= 1)
        out += ", WM_STATE " + std::to_string(reinterpret_cast<unsigned long*>(data)[0]);
    else
        out += ", no WM_STATE";
    if (data) XFree(data);
    return out;
}

}  // namespace

bool window_managed(tk::Interp& in, const std::string& path) {
    if (!shown_by_tk(in, path)) return false;
    Display* d = Tk_Display(Tk_MainWindow(in.raw()));
    const Tk_ErrorHandler quiet = Tk_CreateErrorHandler(d, -1, -1, -1, ignore_error, nullptr);
    const ::Window wrapper = wrapper_of(d, client_of(in, path));
    const bool managed = wrapper && taken(d, wrapper);
    Tk_DeleteErrorHandler(quiet);
    return managed;
}

bool wait_until_managed(tk::Interp& in, const std::string& path, std::chrono::milliseconds limit) {
    // Tk's events end a wait while Tk has not shown the window; then the window manager's steps
    // (into its frame, WM_STATE set) ring a connection of our own, whatever Tk listens to. The
    // timer only ends a wait that nothing else would.
    Doorbell bell(Tk_Display(Tk_MainWindow(in.raw())));
    if (!bell.display()) return false;
    const int fd = ConnectionNumber(bell.display());
    Tcl_CreateFileHandler(fd, TCL_READABLE, [](ClientData, int) {}, nullptr);
    bool expired = false;
    const Tcl_TimerToken net = Tcl_CreateTimerHandler(
        static_cast<int>(limit.count()), [](ClientData flag) { *static_cast<bool*>(flag) = true; }, &expired);
    ::Window watched = 0;
    bool managed = false;
    while (!expired) {
        if (shown_by_tk(in, path)) {
            const ::Window wrapper = wrapper_of(bell.display(), client_of(in, path));
            // Watched before it is looked at: a change after the look rings.
            if (wrapper && wrapper != watched) bell.watch(watched = wrapper);
            if (wrapper && taken(bell.display(), wrapper)) {
                managed = true;
                break;
            }
        }
        // What the connection has read already would not make it readable again.
        if (bell.drain()) continue;
        in.do_one_event(true);
    }
    Tcl_DeleteTimerHandler(net);
    Tcl_DeleteFileHandler(fd);
    if (!managed) std::cerr << "not taken by the window manager: " << what_is_seen(in, bell.display(), path) << "\n";
    return managed;
}

}  // namespace zelvo::test
