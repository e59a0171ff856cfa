#include "ui/widgets/windows.h"

#include "tk/modal.h"
#include "tk/photo.h"
#include "tk/screen.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

struct WindowKind {
    std::shared_ptr<tk::Photo> icon;
    bool shown = false;
    bool dialog = false;         // make_modal() was called
    std::string owner;           // the top-level window it was made in ("" for the main window)
    int width_px = 0, height_px = 0;  // the size last asked for, in pixels; 0 = natural
    std::string default_button;       // pressed by Return; "" = none
    bool default_first = false;       // the keyboard starts on it
};

int int_of(tk::Interp& in, std::initializer_list<tk::Obj> words) {
    auto r = in.call(words);
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

bool viewable(tk::Interp& in, const std::string& path) {
    return !path.empty() && in.window_exists(path) && in.text("winfo", "viewable", path) == "1";
}

std::optional<std::pair<int, int>> decoration(tk::Interp& in, const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto off = tk::frame_offset(in, path);
    if (!off) return std::nullopt;
    return std::make_pair(off->left, off->top);
}

// Whether the shown window and its frame lie inside the work area.
bool inside_work_area(tk::Interp& in, const std::string& path) {
    const tk::ScreenArea wa = tk::work_area(in);
    const auto deco = decoration(in, path).value_or(std::make_pair(0, 0));
    const int x = int_of(in, {"winfo", "rootx", path}) - deco.first, y = int_of(in, {"winfo", "rooty", path}) - deco.second;
    const int w = int_of(in, {"winfo", "width", path}) + 2 * deco.first;
    const int h = int_of(in, {"winfo", "height", path}) + deco.second + deco.first;
    return x >= wa.x && y >= wa.y && x + w <= wa.right() && y + h <= wa.bottom();
}

void apply(Window& w, tk::Interp& in, const std::string& path, const WindowOptions& o) {
    if (!o.title.empty()) w.set_title(o.title);
    if (o.width > 0 && o.height > 0) w.set_geometry(o.width, o.height);
    if (!o.resizable) in.call({"wm", "resizable", path, 0, 0});
}

void place_window(tk::Interp* in, const std::string& path, const WindowKind* k);

}  // namespace

void Window::set_title(const std::string& title) {
    LIVE(in);
    in->call({"wm", "title", s_->path, detail::shown(title)});
}

std::string Window::title() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->text("wm", "title", s_->path) : std::string();
}

void Window::set_geometry(int width, int height) {
    LIVE(in);
    if (auto* k = s_->kind_as<WindowKind>()) k->width_px = window_px(width), k->height_px = window_px(height);
    in->call({"wm", "geometry", s_->path, std::to_string(window_px(width)) + "x" + std::to_string(window_px(height))});
}

void Window::set_geometry(int width, int height, int x, int y) {
    LIVE(in);
    if (auto* k = s_->kind_as<WindowKind>()) k->width_px = window_px(width), k->height_px = window_px(height);
    in->call({"wm", "geometry", s_->path,
              std::to_string(window_px(width)) + "x" + std::to_string(window_px(height)) + "+" + std::to_string(x) +
                  "+" + std::to_string(y)});
}

void Window::set_min_size(int width, int height) {
    LIVE(in);
    in->call({"wm", "minsize", s_->path, window_px(width), window_px(height)});
}

void Window::set_resizable(bool width, bool height) {
    LIVE(in);
    in->call({"wm", "resizable", s_->path, Obj::boolean(width), Obj::boolean(height)});
}

void Window::set_bg_color(const std::string& color) {
    LIVE(in);
    std::string c = color.empty() ? theme().window_bg : color;
    in->call({s_->path, "configure", "-background", c});
    s_->surface = c;
}

void Window::on_close(std::function<void()> fn) {
    LIVE(in);
    if (!fn) {
        in->call({"wm", "protocol", s_->path, "WM_DELETE_WINDOW", ""});
        return;
    }
    std::string cmd = detail::own_command(*s_, "close", [fn = std::move(fn)](const tk::Args&) { fn(); });
    in->call({"wm", "protocol", s_->path, "WM_DELETE_WINDOW", Obj::list({cmd})});
}

bool Window::set_icon_png(std::string_view png_bytes) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    auto photo = tk::Photo::from_encoded(*in, png_bytes);
    if (!photo) return false;
    set_icon(photo);
    return true;
}

void Window::set_icon(const std::shared_ptr<tk::Photo>& photo) {
    LIVE(in);
    if (!photo) return;
    s_->kind_as<WindowKind>()->icon = photo;
    in->call({"wm", "iconphoto", s_->path, photo->name()});
}

void Window::set_position(int x, int y) {
    LIVE(in);
    in->call({"wm", "geometry", s_->path, "+" + std::to_string(x) + "+" + std::to_string(y)});
}

void Window::set_override_redirect(bool on) {
    LIVE(in);
    in->call({"wm", "overrideredirect", s_->path, Obj::boolean(on)});
}

void Window::withdraw() {
    LIVE(in);
    in->call({"wm", "withdraw", s_->path});
}
void Window::deiconify() {
    LIVE(in);
    in->call({"wm", "deiconify", s_->path});
}
void Window::lift() {
    LIVE(in);
    in->call({"raise", s_->path});
}
void Window::set_topmost(bool on) {
    LIVE(in);
    in->call({"wm", "attributes", s_->path, "-topmost", Obj::boolean(on)});
}
namespace {

void place_window(tk::Interp* in, const std::string& path, const WindowKind* k) {
    const bool mapped = in->text("winfo", "ismapped", path) == "1";
    int w = k ? k->width_px : 0, h = k ? k->height_px : 0;
    if (mapped) {
        w = int_of(*in, {"winfo", "width", path}), h = int_of(*in, {"winfo", "height", path});
    } else if (w <= 0 || h <= 0) {
        w = int_of(*in, {"winfo", "reqwidth", path}), h = int_of(*in, {"winfo", "reqheight", path});
    }
    const std::string owner = k && k->owner != path ? k->owner : std::string();
    // Before it is shown, the frame the window manager will draw is taken to be the owner's.
    auto deco = mapped ? decoration(*in, path) : std::nullopt;
    if (!deco) deco = decoration(*in, owner);
    const auto [dx, dy] = deco.value_or(std::make_pair(0, 0));

    const tk::ScreenArea wa = tk::work_area(*in);
    // The frame's outer size; a window larger than the work area is shrunk to it.
    int ow = w + 2 * dx, oh = h + dy + dx;
    bool resized = false;
    if (ow > wa.width) w -= ow - wa.width, ow = wa.width, resized = true;
    if (oh > wa.height) h -= oh - wa.height, oh = wa.height, resized = true;
    int x, y;
    if (viewable(*in, owner)) {
        x = int_of(*in, {"winfo", "rootx", owner}) + int_of(*in, {"winfo", "width", owner}) / 2 - w / 2 - dx;
        y = int_of(*in, {"winfo", "rooty", owner}) + int_of(*in, {"winfo", "height", owner}) / 2 - h / 2 - dy;
    } else {
        x = wa.x + (wa.width - ow) / 2;
        y = wa.y + (wa.height - oh) / 2;
    }
    x = std::clamp(x, wa.x, std::max(wa.x, wa.right() - ow));
    y = std::clamp(y, wa.y, std::max(wa.y, wa.bottom() - oh));
    std::string geometry = "+" + std::to_string(x) + "+" + std::to_string(y);
    if (resized) geometry = std::to_string(std::max(1, w)) + "x" + std::to_string(std::max(1, h)) + geometry;
    in->call({"wm", "geometry", path, geometry});
}

}  // namespace

void Window::place_centred() {
    LIVE(in);
    place_window(in, s_->path, s_->kind_as<WindowKind>());
}

void Window::make_modal() {
    LIVE(in);
    auto* k = s_->kind_as<WindowKind>();
    const std::string path = s_->path;
    if (k) {
        k->dialog = true;
        // Tk withdraws a transient window along with its master: a dialog of a window not yet
        // shown stays on its own.
        if (k->owner != path && viewable(*in, k->owner)) in->call({"wm", "transient", path, k->owner});
    }
    place_centred();
    tk::Interp& interp = *in;
    std::string escape = detail::own_command(*s_, "escape", [path, &interp](const tk::Args&) {
        if (!interp.window_exists(path)) return;
        const std::string handler = interp.text("wm", "protocol", path, "WM_DELETE_WINDOW");
        if (handler.empty())
            interp.destroy(path);
        else
            interp.call({"uplevel", "#0", handler});
    });
    // Keys typed into any control of the window reach the window's own binding.
    in->call({"bind", path, "<Escape>", Obj::list({escape})});
    grab();
}

void Window::set_default_button(const Widget& button, bool first_focus) {
    LIVE(in);
    auto* k = s_->kind_as<WindowKind>();
    if (!k) return;
    k->default_button = button.path();
    k->default_first = first_focus;
    tk::Interp& interp = *in;
    const std::string target = button.path();
    std::string press = detail::own_command(*s_, "default_button", [target, &interp](const tk::Args& a) {
        // A button with the keyboard has pressed itself by its own binding.
        if (!a.empty() && interp.window_exists(a[0].str()) && interp.text("winfo", "class", a[0].str()) == "TButton")
            return;
        if (!interp.window_exists(target) || interp.text("winfo", "viewable", target) != "1") return;
        if (interp.call({target, "instate", "disabled"}).value.as_bool().value_or(false)) return;
        interp.call({"ttk::button::activate", target});
    });
    // Keys typed into any control of the window reach the window's own binding.
    for (const char* key : {"<Key-Return>", "<Key-KP_Enter>"}) in->call({"bind", s_->path, key, Obj::list({press, "%W"})});
}

void Window::grab() {
    LIVE(in);
    tk::grab_set(*in, s_->path);
}
void Window::release_grab() {
    LIVE(in);
    tk::grab_release(*in, s_->path);
}
void Window::wait() {
    LIVE(in);
    tk::wait_window(*in, s_->path);
}

std::vector<std::string> Window::popup_windows() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? tk::popup_windows(*in, s_->path) : std::vector<std::string>{};
}

MainWindow::MainWindow(tk::Interp& in, const WindowOptions& o) {
    if (!in.has_tk() || !in.window_exists(".")) throw std::logic_error("Tk main window is not available");
    std::string bg = o.bg_color.empty() ? theme().window_bg : o.bg_color;
    in.call({".", "configure", "-background", bg});
    // ttk widgets without a style of ours (tree views, plain labels) sit on the window colour.
    in.call({"ttk::style", "configure", ".", "-background", bg});
    s_ = detail::register_window(in, ".", bg);
    s_->kind = std::make_shared<WindowKind>();
    apply(*this, in, ".", o);
}

MainWindow MainWindow::of(tk::Interp& in) {
    MainWindow m;
    auto& states = detail::registry(in).states;
    if (auto it = states.find("."); it != states.end()) m.s_ = it->second;
    return m;
}

void MainWindow::mainloop() {
    LIVE(in);
    in->run();
}

Toplevel::Toplevel(const Widget& master, const WindowOptions& o) {
    tk::Interp& in = detail::interp_of(master);
    std::string path = detail::child_path(master);
    std::string bg = o.bg_color.empty() ? theme().window_bg : o.bg_color;
    auto r = in.call({"toplevel", path, "-background", bg, "-class", "Toplevel"});
    if (!r.ok) throw std::runtime_error("cannot create window: " + r.text());
    s_ = detail::register_window(in, path, bg);
    auto kind = std::make_shared<WindowKind>();
    s_->kind = kind;
    kind->owner = in.text("winfo", "toplevel", master.path());
    apply(*this, in, path, o);

    // A dialog takes the focus when it first appears (drawn, so its controls are viewable) and
    // gives it back when it closes. The bindings sit on a tag of the window's own, so bindings
    // on the window itself (the grab's) leave them alone; tooltips and other borderless windows
    // never take the focus. The focus goes back to the master's window, where Tk keeps the last
    // control that had it.
    const std::string owner = kind->owner;
    std::string tag = "ZelvoDialog" + path;
    in.call({"bindtags", path, Obj::list({tag, path, "Toplevel", "all"})});
    std::weak_ptr<WindowKind> weak = kind;
    std::string on_shown = detail::own_command(*s_, "dialog_shown", [weak, path, &in](const tk::Args&) {
        auto k = weak.lock();
        if (!k || k->shown || in.text("winfo", "viewable", path) != "1") return;
        k->shown = true;
        if (in.text("wm", "overrideredirect", path) == "1") return;
        // A dialog whose size was not known before it was drawn, or that the window manager
        // put partly off the screen, is placed again now that its size is known.
        if (k->dialog && ((k->width_px <= 0 || k->height_px <= 0) || !inside_work_area(in, path))) {
            place_window(&in, path, k.get());
        }
        // A modal dialog takes all input: its window gets the keyboard even where the window
        // manager would leave it with the main window.
        if (k->dialog)
            in.call({"focus", "-force", path});
        else
            in.call({"focus", path});
        // Its controls are mapped when the event loop is next idle.
        auto first_focus = std::make_shared<std::function<void(int)>>();
        *first_focus = [weak, path, &in, again = std::weak_ptr<std::function<void(int)>>(first_focus)](int tries) {
            auto k = weak.lock();
            if (!k || !in.window_exists(path)) return;
            const std::string now = in.text("focus");
            if (now != path && !now.empty()) return;
            // On the default button, where Return goes anyway, the focus ring shows what it does;
            // it may be mapped a moment after the window's first controls.
            if (k->default_first && in.window_exists(k->default_button)) {
                if (viewable(in, k->default_button)) {
                    in.call({"focus", k->default_button});
                    return;
                }
                if (auto retry = again.lock(); retry && tries < 50) {
                    in.after(20, [retry, tries] { (*retry)(tries + 1); });
                    return;
                }
            }
            auto next = in.call({"tk_focusNext", path});
            const std::string found = next.ok ? next.text() : std::string();
            if (found.rfind(path + ".", 0) == 0) in.call({"focus", found});
        };
        in.after_idle([first_focus] { (*first_focus)(0); });
    });
    std::string on_destroy = detail::own_command(*s_, "dialog_destroy", [owner, tag, &in](const tk::Args&) {
        // By now Tk has taken the focus from the dying window; it goes back once the loop is idle
        // (with no window manager to hand it over, nothing else would).
        in.after_idle([&in, tag, owner] {
            in.call({"bind", tag, "<Expose>", ""});
            in.call({"bind", tag, "<Destroy>", ""});
            if (owner.empty() || !in.window_exists(owner) || !in.text("focus").empty()) return;
            std::string back = in.text("focus", "-lastfor", owner);
            if (back.empty() || in.text("winfo", "viewable", back) != "1") back = owner;
            if (in.text("winfo", "viewable", back) == "1") in.call({"focus", "-force", back});
        });
    });
    in.call({"bind", tag, "<Expose>", Obj::list({on_shown})});
    in.call({"bind", tag, "<Destroy>", Obj::list({on_destroy})});
}

}  // namespace zelvo::ui
