#include "tk/modal.h"

#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

#include <memory>

namespace zelvo::tk {

namespace {

constexpr const char* KEYBOARD_HINT = "keyboard_to_grab";

// The window holding the grab when it is a window of ours that the keyboard should follow; ""
// otherwise. Drop-down lists and menus grab while they are open and hand the keyboard back
// themselves.
std::string grab_holder(Interp& in) {
    const std::string holder = in.text("grab", "current");
    if (holder.empty() || !in.window_exists(holder) || in.text("winfo", "viewable", holder) != "1") return "";
    if (in.text("winfo", "toplevel", holder) != holder || in.text("winfo", "class", holder) == "Menu") return "";
    if (in.text("grab", "status", holder) != "local") return "";
    return holder;
}

// `clicked`: the user pressed a button on a window of ours outside the grab's window, so the
// keyboard belongs back with it even where Tk tells of no focus at all (the window manager gave
// the keyboard to a window the grab shuts out, and Tk ignores that window's focus).
void return_keyboard(Interp& in, bool clicked) {
    const std::string holder = grab_holder(in);
    if (holder.empty()) return;
    const std::string now = in.text("focus");
    // No focus and no click: another application has the keyboard, which is not ours to take.
    if (now.empty() && !clicked) return;
    if (!now.empty() && in.window_exists(now) && in.text("winfo", "toplevel", now) == holder) return;
    std::string back = in.text("focus", "-lastfor", holder);
    if (back.empty() || !in.window_exists(back) || in.text("winfo", "toplevel", back) != holder ||
        in.text("winfo", "viewable", back) != "1")
        back = holder;
    in.call({"focus", "-force", back});
}

int number(Interp& in, const char* what, const std::string& path) {
    auto r = in.call({"winfo", what, path});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

}  // namespace

void keep_keyboard_with_grab(Interp& in) {
    if (!in.has_tk() || in.text("bind", "all", "<FocusIn>").find(KEYBOARD_HINT) != std::string::npos) return;
    // One look once the focus has settled, however many windows a click moved it through.
    auto pending = std::make_shared<bool>(false);
    const std::string on_focus = in.create_command(KEYBOARD_HINT, [&in, pending](const Args&) {
        if (*pending) return;
        *pending = true;
        in.after_idle([&in, pending] {
            *pending = false;
            return_keyboard(in, false);
        });
    });
    in.call({"bind", "all", "<FocusIn>", "+" + on_focus});
    // The grab sends a press outside its window to that window, with the pointer's place.
    const std::string on_press = in.create_command(KEYBOARD_HINT, [&in](const Args& a) {
        if (a.size() < 2) return;
        const std::string holder = grab_holder(in);
        if (holder.empty()) return;
        const long long px = a[0].as_int().value_or(0), py = a[1].as_int().value_or(0);
        const int x = number(in, "rootx", holder), y = number(in, "rooty", holder);
        if (px >= x && py >= y && px < x + number(in, "width", holder) && py < y + number(in, "height", holder)) return;
        // Now, and again once the window manager has handed the keyboard to the window clicked.
        in.after_idle([&in] { return_keyboard(in, true); });
        in.after(100, [&in] { return_keyboard(in, true); });
    });
    in.call({"bind", "all", "<ButtonPress>", "+" + on_press + " %X %Y"});
}

bool grab_set(Interp& in, const std::string& path) {
    keep_keyboard_with_grab(in);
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
