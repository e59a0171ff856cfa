/*
 * Drives Tk windows from C++ and keeps track of what belongs to each one. A WidgetState is
 * registered per window path in the interpreter's Registry, and Widget methods reach Tk through
 * its live(), so geometry, focus and event calls on a destroyed window do nothing or return zero
 * or empty values. When Tk reports the destruction, the state is marked dead and its commands and
 * owners are queued for release at idle time. The same Registry caches colours, images, Ttk
 * elements and styles by key, so that equal widgets share them.
 */
#include "ui/widgets/widget.h"

#include "tk/guard.h"
#include "tk/modal.h"
#include "ui/widgets/detail.h"

#include <tk.h>

#include <cstdio>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace detail {

// The generation check keeps a state from reaching a later interpreter that happens to have a
// window with the same path.
tk::Interp* WidgetState::live() const { return alive ? tk::Interp::current(gen) : nullptr; }

Registry& registry(tk::Interp& in) { return in.data<Registry>(); }

namespace {

// Allocated with the event handler and deleted by on_structure at DestroyNotify. It holds a path
// rather than a state pointer, so the handler doesn't keep the state alive.
struct DestroyWatch {
    std::uint64_t gen;
    std::string path;
};

void release_pending(tk::Interp& in) {
    Registry& reg = registry(in);
    // Cleared before the owners go: a destructor that destroys another window may queue more
    // items, and these then schedule a pass of their own. The swap keeps such additions away from
    // the vector being cleared.
    reg.release_scheduled = false;
    std::vector<std::shared_ptr<void>> batch;
    batch.swap(reg.releasing);
    batch.clear();  // owners' destructors run here, outside any of their callbacks
}

void on_structure(ClientData cd, XEvent* ev) {
    if (ev->type != DestroyNotify) return;
    auto* watch = static_cast<DestroyWatch*>(cd);
    if (tk::Interp* in = tk::Interp::current(watch->gen)) {
        Registry& reg = registry(*in);
        auto it = reg.states.find(watch->path);
        if (it != reg.states.end()) {
            std::shared_ptr<WidgetState> s = it->second;
            reg.states.erase(it);
            s->alive = false;
            // Commands and kept owners may belong to the very callback that destroyed the
            // window: let them go when the loop is next idle.
            auto cmds = std::make_shared<std::vector<std::string>>(std::move(s->commands));
            // A shared_ptr made from a null pointer still runs its deleter, so this entry is a
            // deferred action: dropping it in release_pending deletes the window's commands,
            // provided the same interpreter still exists.
            reg.releasing.push_back(std::shared_ptr<void>(nullptr, [cmds, gen = watch->gen](void*) {
                if (tk::Interp* cur = tk::Interp::current(gen))
                    for (const auto& c : *cmds) cur->delete_command(c);
            }));
            for (auto& k : s->kept) reg.releasing.push_back(std::move(k));
            s->kept.clear();
            reg.releasing.push_back(std::move(s->kind));
            // One idle pass serves the whole batch: destroying a frame with ten registered
            // children queues the items of eleven windows but schedules one release.
            if (!reg.release_scheduled) {
                reg.release_scheduled = true;
                in->after_idle([in] { release_pending(*in); });
            }
        }
    }
    delete watch;
}

}  // namespace

// Starts tracking an existing Tk window. If the path names no window, the returned state is
// already dead and isn't entered in the registry. `content`, the window that receives children,
// starts as the window itself.
std::shared_ptr<WidgetState> register_window(tk::Interp& in, const std::string& path, const std::string& surface) {
    auto s = std::make_shared<WidgetState>();
    s->in = &in;
    s->gen = in.generation();
    s->path = path;
    s->content = path;
    s->surface = surface;
    Tk_Window main = Tk_MainWindow(in.raw());
    Tk_Window win = main ? Tk_NameToWindow(in.raw(), path.c_str(), main) : nullptr;
    if (win) {
        Tk_CreateEventHandler(win, StructureNotifyMask, &on_structure, new DestroyWatch{in.generation(), path});
        registry(in).states[path] = s;
    } else {
        s->alive = false;
    }
    return s;
}

tk::Interp& interp_of(const Widget& parent) {
    const auto& s = WidgetAccess::state(parent);
    tk::Interp* in = s ? s->live() : nullptr;
    if (!in) throw std::logic_error("widget parent is not a live window");
    return *in;
}

// Names come from one counter for the interpreter: with the counter at 7, a child of "." is ".z7"
// and a child of ".z3" is ".z3.z7". The path is built on the parent's content window, which may
// differ from its outer one.
std::string child_path(const Widget& parent) {
    tk::Interp& in = interp_of(parent);
    const std::string& base = WidgetAccess::state(parent)->content;
    std::string name = "z" + std::to_string(registry(in).next_name++);
    return base == "." ? "." + name : base + "." + name;
}

std::string parent_surface(const Widget& parent) {
    const auto& s = WidgetAccess::state(parent);
    return s ? s->surface : theme().window_bg;
}

// Records the command with the state so that it is deleted after the window goes. It uses `in`
// without a check, so the state must be live here.
std::string own_command(WidgetState& s, std::string_view hint, tk::VoidCommandFn fn) {
    std::string name = s.in->create_command(hint, std::move(fn));
    s.commands.push_back(name);
    return name;
}

std::string shown(std::string_view text) { return tk::display_text(text); }

tk::Obj font_value(tk::Interp& in, const Font& font) {
    return tk::font_obj(in, font, widget_scaling(), theme().family, theme().font_size);
}

// The transparent test comes after the fallback, so a default of "transparent" also resolves to
// the surface colour.
std::string pick_color(const std::string& value, const std::string& fallback, const std::string& surface) {
    const std::string& v = value.empty() ? fallback : value;
    return v == TRANSPARENT ? surface : v;
}

// Tk gives each channel as 0 to 65535, and the shift keeps the high byte: 65535 becomes 255. A
// name Tk rejects comes out as opaque black, and that result is cached too.
raster::Rgba rgba(tk::Interp& in, const std::string& color) {
    Registry& reg = registry(in);
    auto it = reg.colors.find(color);
    if (it != reg.colors.end()) return it->second;
    raster::Rgba c{0, 0, 0, 255};
    auto r = in.call({"winfo", "rgb", ".", color});
    if (r.ok) {
        auto parts = r.value.elements();
        if (parts.size() == 3) {
            c.r = static_cast<std::uint8_t>(parts[0].as_int().value_or(0) >> 8);
            c.g = static_cast<std::uint8_t>(parts[1].as_int().value_or(0) >> 8);
            c.b = static_cast<std::uint8_t>(parts[2].as_int().value_or(0) >> 8);
        }
    }
    reg.colors[color] = c;
    return c;
}

// Compares weighted brightness on a scale of 0 to 255. White text on #2F7CC2 is 255 against about
// 113, so true; #1A1A1A on #DBDBDB is 26 against 219, so false.
bool text_on_accent(tk::Interp& in, const std::string& text, const std::string& fill) {
    auto lum = [](raster::Rgba c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    return lum(rgba(in, text)) > lum(rgba(in, fill));
}

std::string hex(raster::Rgba c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// A cached key returns without calling `draw`, so the key must cover everything that changes the
// pixels, size included. The registry keeps the photo alive for later callers. If no photo can be
// made, the result is empty and nothing is cached, so the next call tries again.
std::string image(tk::Interp& in, const std::string& key, const std::function<raster::Canvas()>& draw) {
    Registry& reg = registry(in);
    auto it = reg.images.find(key);
    if (it != reg.images.end()) return it->second->name();
    raster::Canvas c = draw();
    auto photo = tk::Photo::blank(in, c.width(), c.height());
    if (!photo) return {};
    photo->put_rgba(c.pixels().data(), c.width(), c.height());
    reg.images[key] = photo;
    return photo->name();
}

// The key must stand for all the other arguments, because a hit ignores them. Ttk takes the first
// state entry that matches, so the order of `state_images` decides which picture wins when several
// states hold.
std::string image_element(tk::Interp& in, const std::string& key, const std::string& default_image,
                          const std::vector<std::pair<std::string, std::string>>& state_images, const Obj& border,
                          const Obj& padding, const std::string& sticky, const std::string& part) {
    Registry& reg = registry(in);
    // Elements and styles share one map, so the prefix keeps equal keys of the two kinds apart.
    std::string k = "element:" + key;
    auto it = reg.styles.find(k);
    if (it != reg.styles.end()) return it->second;
    std::string name = "Zimg" + std::to_string(reg.next_style++) + "." + part;
    std::vector<Obj> spec{default_image};
    for (const auto& [state, img] : state_images) {
        spec.emplace_back(state);
        spec.emplace_back(img);
    }
    std::vector<Obj> words{"ttk::style", "element", "create", name, "image", Obj::list(spec), "-border", border};
    if (padding) {
        words.emplace_back("-padding");
        words.push_back(padding);
    }
    words.emplace_back("-sticky");
    words.emplace_back(sticky);
    in.call(words);
    reg.styles[k] = name;
    return name;
}

std::string style(tk::Interp& in, const std::string& key, const std::string& base,
                  const std::function<void(const std::string& name)>& define) {
    Registry& reg = registry(in);
    std::string k = "style:" + base + ":" + key;
    auto it = reg.styles.find(k);
    if (it != reg.styles.end()) return it->second;
    // Ttk looks up options missing from a dotted name in the part after the dot, so "Z12.TButton"
    // inherits from TButton and `define` needs to set only the differences.
    std::string name = "Z" + std::to_string(reg.next_style++) + "." + base;
    define(name);
    reg.styles[k] = name;
    return name;
}

int radius_or_default(int radius) { return radius < 0 ? theme().corner_radius : radius; }

Obj node(const std::string& element, std::vector<Obj> options, const Obj& children) {
    if (children) {
        options.emplace_back("-children");
        options.push_back(children);
    }
    options.insert(options.begin(), Obj(element));
    return Obj::list(options);
}

// A Ttk layout is one flat list, not a list of entries: {A -sticky ew} and {B} become {A -sticky
// ew B}. The result can serve as a node's `children`.
Obj spec(const std::vector<Obj>& nodes) {
    std::vector<Obj> flat;
    for (const Obj& n : nodes)
        for (const Obj& e : n.elements()) flat.push_back(e);
    return Obj::list(flat);
}

}  // namespace detail

using detail::WidgetAccess;

namespace {

// Tk reads a two-item list as the space before and after. Each side is rounded by itself: at
// scaling 1.5, 5 and 0 units become 8 and 0 pixels.
Obj pad_obj(const Pad& p) { return Obj::list({px(p.before), px(p.after)}); }

const char* side_name(Side s) {
    switch (s) {
    case Side::Top: return "top";
    case Side::Bottom: return "bottom";
    case Side::Left: return "left";
    case Side::Right: return "right";
    }
    return "top";
}

const char* fill_name(Fill f) {
    switch (f) {
    case Fill::Neither: return "none";
    case Fill::X: return "x";
    case Fill::Y: return "y";
    case Fill::Both: return "both";
    }
    return "none";
}

}  // namespace

static const std::string EMPTY;

const std::string& Widget::path() const { return s_ ? s_->path : EMPTY; }
const std::string& Widget::content_path() const { return s_ ? s_->content : EMPTY; }

tk::Interp& Widget::interp() const { return detail::interp_of(*this); }

bool Widget::exists() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in && in->window_exists(s_->path);
}

// The state isn't changed here; Tk's DestroyNotify reaches on_structure, which marks it dead.
void Widget::destroy() {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) in->destroy(s_->path);
}

void Widget::destroy_children() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return;
    for (const std::string& c : in->children(s_->content)) in->destroy(c);
}

std::vector<std::string> Widget::child_paths() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->children(s_->content) : std::vector<std::string>{};
}

Widget& Widget::pack(const PackOptions& o) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) {
        // stack_pack sees the request first; when it returns true, Tk's packer isn't called.
        if (detail::stack_pack(*in, s_->path, o)) return *this;
        std::vector<Obj> w{"pack", s_->path, "-side", side_name(o.side), "-fill", fill_name(o.fill), "-expand",
                           Obj::boolean(o.expand), "-padx", pad_obj(o.padx), "-pady", pad_obj(o.pady),
                           "-ipadx", px(o.ipadx.before), "-ipady", px(o.ipady.before)};
        if (!o.anchor.empty()) {
            w.emplace_back("-anchor");
            w.emplace_back(o.anchor);
        }
        in->call(w);
    }
    return *this;
}

Widget& Widget::grid(const GridOptions& o) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) {
        if (detail::stack_grid(*in, s_->path, o)) return *this;
        in->call({"grid", s_->path, "-row", o.row, "-column", o.column, "-rowspan", o.rowspan, "-columnspan",
                  o.columnspan, "-sticky", o.sticky, "-padx", pad_obj(o.padx), "-pady", pad_obj(o.pady), "-ipadx",
                  px(o.ipadx.before), "-ipady", px(o.ipady.before)});
    }
    return *this;
}

Widget& Widget::place(const PlaceOptions& o) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) {
        // x and y are scaled units, while the rel values are fractions of the parent and stay
        // unscaled. Sizes are sent only when set.
        std::vector<Obj> w{"place", s_->path, "-x", px(o.x), "-y", px(o.y), "-relx", o.relx, "-rely", o.rely,
                           "-anchor", o.anchor};
        if (o.width) w.insert(w.end(), {"-width", px(*o.width)});
        if (o.height) w.insert(w.end(), {"-height", px(*o.height)});
        if (o.relwidth) w.insert(w.end(), {"-relwidth", *o.relwidth});
        if (o.relheight) w.insert(w.end(), {"-relheight", *o.relheight});
        in->call(w);
    }
    return *this;
}

void Widget::pack_forget() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in && !detail::stack_forget(*in, s_->path, false)) in->call({"pack", "forget", s_->path});
}
void Widget::grid_forget() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in && !detail::stack_forget(*in, s_->path, false)) in->call({"grid", "forget", s_->path});
}
// Unlike grid_forget, this makes Tk remember the cell and options, which lets the bare `grid`
// command in grid_restore bring the window back in the same place.
void Widget::grid_remove() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in && !detail::stack_forget(*in, s_->path, true)) in->call({"grid", "remove", s_->path});
}
void Widget::grid_restore() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in && !detail::stack_restore(*in, s_->path)) in->call({"grid", s_->path});
}

#define ZELVO_SIMPLE(method, ...)                                         \
    void Widget::method() {                                               \
        if (tk::Interp* in = s_ ? s_->live() : nullptr) in->call({__VA_ARGS__}); \
    }
ZELVO_SIMPLE(place_forget, "place", "forget", s_->path)
ZELVO_SIMPLE(raise, "raise", s_->path)
ZELVO_SIMPLE(lower, "lower", s_->path)
ZELVO_SIMPLE(focus, "focus", s_->path)
ZELVO_SIMPLE(focus_force, "focus", "-force", s_->path)
#undef ZELVO_SIMPLE

bool Widget::focus_first() {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    // Tk's own traversal order, so the first Tab after this goes to the next control in line.
    auto next = in->call({"tk_focusNext", s_->path});
    const std::string found = next.ok ? next.text() : std::string();
    // The trailing dot stops ".z1" from matching ".z10". For the root the prefix is ".", which
    // fits every path, and the comparison below rules out the root itself.
    const std::string inside = s_->path == "." ? "." : s_->path + ".";
    if (found != s_->path && found.rfind(inside, 0) == 0) {
        in->call({"focus", found});
        return true;
    }
    in->call({"focus", s_->path});
    return false;
}

bool Widget::has_focus() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    const std::string f = in->text("focus");
    // True for the window or anything inside it. Tk gives an empty string when no window of the
    // application has the focus.
    return !f.empty() && (f == s_->path || s_->path == "." || f.rfind(s_->path + ".", 0) == 0);
}

// All four options are sent on each call, so a field left at its default overwrites an earlier
// setting of that row or column.
static void rowcol(detail::WidgetState* s, const char* what, int index, const RowColumnOptions& o) {
    if (tk::Interp* in = s ? s->live() : nullptr)
        in->call({"grid", what, s->content, index, "-weight", o.weight, "-uniform", o.uniform, "-minsize",
                  px(o.minsize), "-pad", px(o.pad)});
}

void Widget::grid_columnconfigure(int column, const RowColumnOptions& o) { rowcol(s_.get(), "columnconfigure", column, o); }
void Widget::grid_rowconfigure(int row, const RowColumnOptions& o) { rowcol(s_.get(), "rowconfigure", row, o); }

void Widget::pack_propagate(bool on) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) in->call({"pack", "propagate", s_->content, Obj::boolean(on)});
}
void Widget::grid_propagate(bool on) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) in->call({"grid", "propagate", s_->content, Obj::boolean(on)});
}

namespace detail {

namespace {

Event event_of(const tk::Args& a) {
    Event e;
    if (a.size() >= 10) {
        e.widget = a[0].str();
        e.x = static_cast<int>(a[1].as_int().value_or(0));
        e.y = static_cast<int>(a[2].as_int().value_or(0));
        e.x_root = static_cast<int>(a[3].as_int().value_or(0));
        e.y_root = static_cast<int>(a[4].as_int().value_or(0));
        e.width = static_cast<int>(a[5].as_int().value_or(0));
        e.height = static_cast<int>(a[6].as_int().value_or(0));
        e.delta = static_cast<int>(a[7].as_int().value_or(0));
        e.keysym = a[8].str();
        // X11 wheel buttons carry no delta: button 4 is up, 5 is down.
        std::string button = a[9].str();
        if (e.delta == 0 && button == "4") e.delta = 1;
        if (e.delta == 0 && button == "5") e.delta = -1;
    }
    return e;
}

// Tk substitutes the % fields itself, each as one list element.
constexpr const char* EVENT_FIELDS = " %W %x %y %X %Y %w %h %D %K %b";

}  // namespace

void bind_window(WidgetState& s, const std::string& window, const std::string& sequence,
                 std::function<void(const Event&)> fn) {
    tk::Interp* in = s.live();
    if (!in) return;
    std::string cmd = own_command(s, "bind", [fn = std::move(fn)](const tk::Args& a) { fn(event_of(a)); });
    // The plus sign adds to the window's existing binding instead of replacing it, so several
    // functions can share a sequence.
    in->call({"bind", window, sequence, "+" + cmd + EVENT_FIELDS});
}

void bind_window_or_stop(WidgetState& s, const std::string& window, const std::string& sequence,
                         std::function<bool(const Event&)> fn) {
    tk::Interp* in = s.live();
    if (!in) return;
    std::string cmd = s.in->create_command("bind", [fn = std::move(fn)](const tk::Args& a) {
        return tk::Obj(fn(event_of(a)) ? 1 : 0);
    });
    s.commands.push_back(cmd);
    // When `fn` returns true the script runs `break`, which stops the scripts appended after it
    // and the bindings of later bind tags, such as the widget class.
    in->call({"bind", window, sequence, "+if {[" + cmd + EVENT_FIELDS + "] == 1} break"});
}

}  // namespace detail

void Widget::bind(const std::string& sequence, std::function<void(const Event&)> fn) {
    if (s_) detail::bind_window(*s_, s_->path, sequence, std::move(fn));
}

void Widget::bind_or_stop(const std::string& sequence, std::function<bool(const Event&)> fn) {
    if (s_) detail::bind_window_or_stop(*s_, s_->path, sequence, std::move(fn));
}

// An empty script removes the whole binding, including every function added for that sequence.
// Their commands stay registered until the window is destroyed.
void Widget::unbind(const std::string& sequence) {
    if (tk::Interp* in = s_ ? s_->live() : nullptr) in->call({"bind", s_->path, sequence, ""});
}

void Widget::event_generate(const std::string& sequence, int x, int y) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return;
    std::vector<Obj> w{"event", "generate", s_->path, sequence};
    if (x >= 0) w.insert(w.end(), {"-x", x});
    if (y >= 0) w.insert(w.end(), {"-y", y});
    in->call(w);
}

// Zero stands for a dead window, a failed call or a non-number alike. Sizes read before Tk has
// laid the window out come back as 1.
static int winfo_int(detail::WidgetState* s, const char* what) {
    tk::Interp* in = s ? s->live() : nullptr;
    if (!in) return 0;
    auto r = in->call({"winfo", what, s->path});
    return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
}

int Widget::width() const { return winfo_int(s_.get(), "width"); }
int Widget::height() const { return winfo_int(s_.get(), "height"); }
int Widget::req_width() const { return winfo_int(s_.get(), "reqwidth"); }
int Widget::req_height() const { return winfo_int(s_.get(), "reqheight"); }
int Widget::root_x() const { return winfo_int(s_.get(), "rootx"); }
int Widget::root_y() const { return winfo_int(s_.get(), "rooty"); }
bool Widget::is_mapped() const { return winfo_int(s_.get(), "ismapped") != 0; }
bool Widget::is_viewable() const { return winfo_int(s_.get(), "viewable") != 0; }

std::string Widget::surface_color() const { return s_ ? s_->surface : std::string(); }

// The owner is held until the window is destroyed and then released by the idle pass. If the
// window is already gone it isn't stored, since no destroy event would come to release it.
void Widget::keep_alive(std::shared_ptr<void> owner) {
    if (s_ && s_->alive) s_->kept.push_back(std::move(owner));
}

void configure_style(tk::Interp& in, const std::string& style,
                     const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<Obj> w{"ttk::style", "configure", style};
    for (const auto& [k, v] : options) {
        w.emplace_back(k);
        w.emplace_back(v);
    }
    in.call(w);
}

// Ttk uses the first entry whose states match, so specific combinations must come before general
// ones.
void map_style(tk::Interp& in, const std::string& style, const std::string& option,
               const std::vector<std::pair<std::string, std::string>>& state_values) {
    std::vector<Obj> spec;
    for (const auto& [st, v] : state_values) {
        spec.emplace_back(st);
        spec.emplace_back(v);
    }
    in.call({"ttk::style", "map", style, option, Obj::list(spec)});
}

}  // namespace zelvo::ui
