#include "support/window_manager_wait.h"

#include <cstdlib>

#include <tcl.h>
#include <tk.h>
#include <X11/Xatom.h>  // last: their macros would break the headers above
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelvo::test {

namespace {

// A window that vanishes under a query is simply not managed.
int ignore_error(ClientData, XErrorEvent*) { return 0; }

class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* d) : handler_(Tk_CreateErrorHandler(d, -1, -1, -1, ignore_error, nullptr)) {}
    ~IgnoredErrors() { Tk_DeleteErrorHandler(handler_); }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Tk_ErrorHandler handler_;
};

::Window parent_of(Display* d, ::Window w, ::Window* root = nullptr) {
    ::Window root_w = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root_w, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (root) *root = root_w;
    return parent;
}

bool normal_state(Display* d, ::Window w) {
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool normal = XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &items, &after,
                                           &data) == Success &&
                        type == wm_state && format == 32 && items >= 1 && data &&
                        reinterpret_cast<unsigned long*>(data)[0] == NormalState;
    if (data) XFree(data);
    return normal;
}

}  // namespace

bool window_managed(tk::Interp& in, const std::string& path) {
    if (!in.window_exists(path) || in.text("winfo", "viewable", path) != "1") return false;
    Display* d = Tk_Display(Tk_MainWindow(in.raw()));
    IgnoredErrors quiet(d);
    XSync(d, False);
    const ::Window client = std::strtoul(in.text("winfo", "id", path).c_str(), nullptr, 0);
    // Tk hands the window manager a wrapper around the top-level's own window; the manager puts
    // the wrapper into its frame, a child of the root.
    ::Window root = 0;
    const ::Window wrapper = parent_of(d, client, &root);
    if (!wrapper || wrapper == root) return false;
    const ::Window frame = parent_of(d, wrapper);
    return frame && frame != root && normal_state(d, wrapper);
}

bool wait_until_managed(tk::Interp& in, const std::string& path, std::chrono::milliseconds limit) {
    // Tk follows each top-level's wrapper for changes of structure and properties, so every step
    // of the window manager taking it (into its frame, WM_STATE set, shown) is an event that ends
    // a wait for one; the timer only ends a wait that nothing else would.
    bool expired = false;
    const Tcl_TimerToken net = Tcl_CreateTimerHandler(
        static_cast<int>(limit.count()), [](ClientData flag) { *static_cast<bool*>(flag) = true; }, &expired);
    bool managed = false;
    while (!(managed = window_managed(in, path)) && !expired) in.do_one_event(true);
    Tcl_DeleteTimerHandler(net);
    return managed;
}

}  // namespace zelvo::test
