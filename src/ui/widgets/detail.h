// Inside the widget set: the C++ state behind each Tk window, the per-interpreter registry,
// drawn images and ttk styles. Not for use outside src/ui/widgets.
#pragma once

#include "tk/interp.h"
#include "tk/photo.h"
#include "ui/widgets/raster.h"
#include "ui/widgets/widget.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// In a widget's member function: the live interpreter as `var`, or return when there is none.
#define LIVE(var)                                \
    tk::Interp* var = s_ ? s_->live() : nullptr; \
    if (!var) return

namespace zelvo::ui::detail {

struct WidgetState {
    tk::Interp* in = nullptr;
    std::uint64_t gen = 0;
    std::string path;     // the window that geometry managers place
    std::string content;  // the window children are made in
    std::string surface;  // the colour this widget's area shows
    std::vector<std::string> commands;       // deleted with the window
    std::vector<std::shared_ptr<void>> kept;  // released with the window
    std::shared_ptr<void> kind;              // state of the widget kind
    bool alive = true;

    // The interpreter when the window may still exist and its interpreter is live.
    tk::Interp* live() const;
    template <class T>
    T* kind_as() const { return static_cast<T*>(kind.get()); }
};

struct Registry {
    std::unordered_map<std::string, std::shared_ptr<WidgetState>> states;
    std::uint64_t next_name = 1;
    std::uint64_t next_style = 1;
    std::vector<std::shared_ptr<void>> releasing;
    bool release_scheduled = false;
    std::map<std::string, std::string> styles;     // appearance key -> style or element name
    std::map<std::string, std::shared_ptr<tk::Photo>> images;  // appearance key -> photo
    std::map<std::string, raster::Rgba> colors;
    bool wheel_bound = false;
};

struct WidgetAccess {
    static std::shared_ptr<WidgetState>& state(Widget& w) { return w.s_; }
    static const std::shared_ptr<WidgetState>& state(const Widget& w) { return w.s_; }
};

Registry& registry(tk::Interp& in);

// The state of a new window `path` (already created), registered so it is torn down when
// the window is destroyed.
std::shared_ptr<WidgetState> register_window(tk::Interp& in, const std::string& path, const std::string& surface);
// A fresh path for a child of `parent`'s content window.
std::string child_path(const Widget& parent);
// The parent's interpreter; throws std::logic_error on an empty handle or dead interpreter.
tk::Interp& interp_of(const Widget& parent);
std::string parent_surface(const Widget& parent);

// A command owned by the window: deleted when it is destroyed.
std::string own_command(WidgetState& s, std::string_view hint, tk::VoidCommandFn fn);
// Binds `fn` to an event of `window` (the widget's own or one inside it), as Widget::bind does;
// the binding's command belongs to the widget.
void bind_window(WidgetState& s, const std::string& window, const std::string& sequence,
                 std::function<void(const Event&)> fn);
// The same for a handler that stops the event's further handling when it returns true.
void bind_window_or_stop(WidgetState& s, const std::string& window, const std::string& sequence,
                         std::function<bool(const Event&)> fn);

// Text as widgets show it.
std::string shown(std::string_view text);
// A font option value with the theme's defaults and the widget scaling.
tk::Obj font_value(tk::Interp& in, const Font& font);
// `value` unless empty, else `fallback`; TRANSPARENT resolves to `surface`.
std::string pick_color(const std::string& value, const std::string& fallback, const std::string& surface);
raster::Rgba rgba(tk::Interp& in, const std::string& color);
// True when `text` is drawn lighter than `fill`: an accent control, which turns grey when disabled.
bool text_on_accent(tk::Interp& in, const std::string& text, const std::string& fill);
std::string hex(raster::Rgba c);

// A photo drawn once per key and kept for the interpreter's life.
std::string image(tk::Interp& in, const std::string& key, const std::function<raster::Canvas()>& draw);
// A ttk image element built once per key: state specs and images as ttk takes them. Its name
// ends in "." + `part`: widgets find some elements by that last part ("thumb", "pbar").
std::string image_element(tk::Interp& in, const std::string& key, const std::string& default_image,
                          const std::vector<std::pair<std::string, std::string>>& state_images,
                          const tk::Obj& border, const tk::Obj& padding, const std::string& sticky = "nsew",
                          const std::string& part = "e");
// The ttk style of a frame area: flat when square and borderless, else a nine-patch image.
std::string frame_style(tk::Interp& in, const std::string& fill, int radius_px, int border_px,
                        const std::string& border_color, const std::string& outside);
// A style made once per key by `define(name)`; `base` is the ttk class ("TButton").
std::string style(tk::Interp& in, const std::string& key, const std::string& base,
                  const std::function<void(const std::string& name)>& define);

int radius_or_default(int radius);

// Keyboard focus: the control takes it by Tab only while enabled and viewable; Return presses
// a button as Space does.
inline constexpr const char* TAKE_FOCUS = "ttk::takefocus";

// Links the scroll bar `bar` and the view (yview or xview) of the window `target` both ways.
void link_scrollbar(tk::Interp& in, const std::string& bar, const std::string& target, bool vertical);

// Direct children of a scrollable frame are stacked by the frame itself (one canvas window
// each, so no window grows past X11's size limit). These take over pack and grid for them;
// each returns false when `path` is not such a child.
bool stack_pack(tk::Interp& in, const std::string& path, const PackOptions& o);
bool stack_grid(tk::Interp& in, const std::string& path, const GridOptions& o);
bool stack_forget(tk::Interp& in, const std::string& path, bool remember);
bool stack_restore(tk::Interp& in, const std::string& path);

// ttk layout specs: node("Button.label", {"-sticky", "nsew"}) is one element followed by its
// options; spec({...}) joins sibling nodes; a node's children go in its "-children" option.
tk::Obj node(const std::string& element, std::vector<tk::Obj> options, const tk::Obj& children = tk::Obj());
tk::Obj spec(const std::vector<tk::Obj>& nodes);

}  // namespace zelvo::ui::detail
