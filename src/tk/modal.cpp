#include "tk/modal.h"

#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

namespace zelvo::tk {

bool grab_set(Interp& in, const std::string& path) {
    if (in.call({"grab", "set", path}).ok) return true;
    // A window is grabbable only once it is viewable; new windows are mapped by the event
    // loop, so the grab is taken at the first map instead. Nothing waits here.
    std::string cmd;
    cmd = in.create_command("grab_on_map", [&in, path](const Args&) {
        if (in.window_exists(path)) in.call({"grab", "set", path});
    });
    in.call({"bind", path, "<Map>", Obj::list({cmd})});
    return false;
}

void grab_release(Interp& in, const std::string& path) { in.call({"grab", "release", path}); }

void wait_window(Interp& in, const std::string& path) {
    while (!in.quitting() && Tk_GetNumMainWindows() > 0 && in.window_exists(path)) in.do_one_event(true);
}

std::vector<std::string> popup_windows(Interp& in, const std::string& parent) {
    std::vector<std::string> out;
    for (const std::string& child : in.children(parent)) {
        std::string tail = child.substr(child.rfind('.') + 1);
        // Tk's own dialogs (.__tk__messagebox, .__tk_filedialog, ...) are not popups of ours.
        if (tail.rfind("__tk", 0) == 0) continue;
        if (in.text("winfo", "class", child) == "Menu") continue;
        if (in.text("winfo", "toplevel", child) == child) out.push_back(child);
    }
    return out;
}

bool has_popup_window(Interp& in, const std::string& parent) { return !popup_windows(in, parent).empty(); }

}  // namespace zelvo::tk
