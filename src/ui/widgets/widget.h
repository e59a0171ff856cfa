// The base of every widget: a handle on a Tk window plus the window's C++ state.
//
// A handle is cheap to copy and may be dropped at any time: the window, its callbacks and its
// state live until the window is destroyed (by destroy(), by its parent's destruction or by the
// user closing a top-level window). Methods on a handle whose window is gone do nothing and
// return empty values.
#pragma once

#include "ui/widgets/theme.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::tk {
class Interp;
}

namespace zelvo::ui {

namespace detail {
struct WidgetState;
struct WidgetAccess;
}

enum class State { Normal, Disabled };

// Space before and after, in units (scaled by the widget scaling).
struct Pad {
    int before = 0, after = 0;
    Pad() = default;
    Pad(int both) : before(both), after(both) {}
    Pad(int b, int a) : before(b), after(a) {}
};

enum class Side { Top, Bottom, Left, Right };
enum class Fill { Neither, X, Y, Both };  // (X11 headers define None)

struct PackOptions {
    Side side = Side::Top;
    Fill fill = Fill::Neither;
    bool expand = false;
    Pad padx, pady;
    std::string anchor;  // "", "n", "w", "center", ...
    Pad ipadx, ipady;
};

struct GridOptions {
    int row = 0, column = 0;
    int rowspan = 1, columnspan = 1;
    std::string sticky;  // "", "ew", "nsew", ...
    Pad padx, pady;
    Pad ipadx, ipady;
};

struct PlaceOptions {
    int x = 0, y = 0;                 // units
    double relx = 0, rely = 0;
    std::optional<int> width, height; // units
    std::optional<double> relwidth, relheight;
    std::string anchor = "nw";
};

struct RowColumnOptions {
    int weight = 0;
    std::string uniform;
    int minsize = 0;  // units
    int pad = 0;      // units
};

// What a bound event reports (pixels; delta is the wheel step, +1 up / -1 down on X11 buttons).
struct Event {
    std::string widget;  // path of the window the event is for
    int x = 0, y = 0, x_root = 0, y_root = 0;
    int width = 0, height = 0;
    int delta = 0;
    std::string keysym;
};

class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;

    bool valid() const { return s_ != nullptr; }
    // The window that geometry managers place.
    const std::string& path() const;
    // The window that children of this widget are made in (a scrollable frame's inner frame).
    const std::string& content_path() const;
    tk::Interp& interp() const;
    bool exists() const;
    void destroy();
    // Destroys every child window (the content's children).
    void destroy_children();
    std::vector<std::string> child_paths() const;

    Widget& pack(const PackOptions& o = {});
    Widget& grid(const GridOptions& o = {});
    Widget& place(const PlaceOptions& o = {});
    void pack_forget();
    void grid_forget();
    // Takes the widget out of the grid remembering its options; grid_restore puts it back.
    void grid_remove();
    void grid_restore();
    void place_forget();
    // Row and column options of this widget's content grid.
    void grid_columnconfigure(int column, const RowColumnOptions& o);
    void grid_rowconfigure(int row, const RowColumnOptions& o);
    void pack_propagate(bool on);
    void grid_propagate(bool on);
    void raise();
    void lower();

    void focus();
    void focus_force();
    // Gives the keyboard focus to the first control inside this widget that takes it (enabled
    // and shown), else to the widget itself, so that Tab starts there. True when a control got it.
    bool focus_first();
    // True when the keyboard focus is on this widget or inside it.
    bool has_focus() const;
    // Binds an event sequence ("<Enter>", "<<TreeviewSelect>>", "<Button-1>") of this window.
    // Bindings add up; the callable runs inside a catch-all.
    void bind(const std::string& sequence, std::function<void(const Event&)> fn);
    // The same with a handler that may take the event for itself: when it returns true, the
    // widget's own behaviour for the event (its class bindings) does not run.
    void bind_or_stop(const std::string& sequence, std::function<bool(const Event&)> fn);
    void unbind(const std::string& sequence);
    // Generates a virtual or physical event on the window (tests, virtual events).
    void event_generate(const std::string& sequence, int x = -1, int y = -1);

    // Sizes and positions as Tk reports them, in pixels.
    int width() const;
    int height() const;
    int req_width() const;
    int req_height() const;
    int root_x() const;
    int root_y() const;
    bool is_mapped() const;
    bool is_viewable() const;

    // The colour this widget's area shows; children made transparent take it.
    std::string surface_color() const;

    // Keeps `owner` alive until the window is destroyed (released soon after, on the GUI
    // thread) - for objects behind the callbacks of a window that nobody waits for.
    void keep_alive(std::shared_ptr<void> owner);

protected:
    std::shared_ptr<detail::WidgetState> s_;
    friend struct detail::WidgetAccess;
};

// Style options of any ttk style (Treeview, Listbox look, ...). Values are passed as words.
void configure_style(tk::Interp& in, const std::string& style,
                     const std::vector<std::pair<std::string, std::string>>& options);
// Style map: option -> list of (state spec, value).
void map_style(tk::Interp& in, const std::string& style, const std::string& option,
               const std::vector<std::pair<std::string, std::string>>& state_values);

}  // namespace zelvo::ui
