/*
 * Stacks child windows in a canvas and scrolls them, computing their places here instead of
 * leaving it to Tk's pack or grid. The detail functions find the Stack from a child's path, edit
 * its row list and schedule a layout, which an idle callback runs once for the edits made so far.
 * relayout() turns the list into item coordinates and a scroll region, on which scroll_to(),
 * view() and see() build. ScrollKind owns the Stack; the map of canvases, the idle callbacks and
 * the Tcl command hold it weakly and so do not keep it alive.
 */
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"
#include "ui/widgets/frames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

// The children of a scrollable frame, top to bottom. Each is a window item of the canvas at a
// position of our own computing: canvas coordinates have no 16-bit limit, and the canvas
// unmaps the rows that are out of view, so thousands of rows cost only their layout.
struct Stack : std::enable_shared_from_this<Stack> {
    // One child and how it is to be placed. The order of `rows` is the order on screen; the
    // coordinates live in the canvas item alone.
    struct Row {
        std::string path;
        std::string item;
        Pad padx, pady;
        bool fill_x = false;
        std::string anchor = "center";
        // Grid row the child asked for, used to sort gridded children. Packing does not set it, so
        // a child that was only packed has 0.
        int row = 0;
        bool shown = true;  // false after grid_remove
    };
    tk::Interp* in = nullptr;
    std::string canvas;
    std::vector<Row> rows;
    // Tcl command that schedules a layout, bound to size changes of the canvas and the rows and to
    // the end of a row.
    std::string relayout_cmd;
    // True from the request until the next layout starts, so that a burst of changes costs one
    // layout.
    bool scheduled = false;
};

// Stacks by the path of their canvas, one map per interpreter. It serves two lookups: the stack a
// child belongs to, and the scrollable frame an event came from.
struct Stacks {
    std::map<std::string, std::weak_ptr<Stack>> by_canvas;
};

// State of one scrollable frame, and the lasting owner of its stack.
struct ScrollKind {
    std::string canvas;
    std::shared_ptr<Stack> stack;
};

int as_int(const Obj& o) { return static_cast<int>(o.as_int().value_or(0)); }

// Places the shown rows one below the other and sets the scroll region. Rows whose window is gone
// are dropped on the way, so destroying a child needs no call from its owner.
void relayout(Stack& st) {
    // Cleared before the work and before the early return, so a change made during the layout can
    // ask for another one.
    st.scheduled = false;
    tk::Interp& in = *st.in;
    auto w = in.call({"winfo", "width", st.canvas});
    // The canvas itself may have been destroyed between the request and the idle callback.
    if (!w.ok) return;
    int cw = std::max(1, as_int(w.value));
    int ch = std::max(1, as_int(in.call({"winfo", "height", st.canvas}).value));
    int y = 0;
    std::vector<Stack::Row> kept;
    kept.reserve(st.rows.size());
    for (Stack::Row& r : st.rows) {
        auto rh = in.call({"winfo", "reqheight", r.path});
        if (!rh.ok) {  // destroyed
            in.call({st.canvas, "delete", r.item});
            continue;
        }
        // Hidden rows are kept with their options but take no space, so a restored row comes back
        // at its old place in the order.
        kept.push_back(r);
        if (!r.shown) continue;
        int h = as_int(rh.value);
        int rw = as_int(in.call({"winfo", "reqwidth", r.path}).value);
        int left = px(r.padx.before), right = px(r.padx.after);
        // A filling row takes the canvas width less its side padding: 300 with 10 on both sides
        // gives 280. At least 1 remains when the padding is wider than the canvas.
        int width = r.fill_x ? std::max(1, cw - left - right) : rw;
        int x = left;
        if (!r.fill_x) {
            if (r.anchor.find('e') != std::string::npos)
                x = std::max(left, cw - right - rw);
            else if (r.anchor.find('w') == std::string::npos)
                x = std::max(left, (cw - rw) / 2);
        }
        y += px(r.pady.before);
        in.call({st.canvas, "coords", r.item, x, y});
        // The height is the one the row asked for, never stretched. Setting the state to normal is
        // what makes new and restored rows appear.
        in.call({st.canvas, "itemconfigure", r.item, "-width", width, "-height", h, "-state", "normal"});
        y += h + px(r.pady.after);
    }
    st.rows = std::move(kept);
    // The region is never lower than the canvas. Rows of 120 in a canvas of 200 give a region of
    // 200, so there is nothing to scroll.
    in.call({st.canvas, "configure", "-scrollregion", Obj::list({0, 0, cw, std::max(y, ch)})});
    // When the content has shrunk to fit, an earlier scroll position would leave the rows partly
    // out of view.
    if (y <= ch) in.call({st.canvas, "yview", "moveto", 0});
}

// Requests one layout for when Tk is idle. Packing 300 rows in one go thus measures and places
// them once, not 300 times.
void schedule(Stack& st) {
    if (st.scheduled) return;
    st.scheduled = true;
    // The weak pointer lets the frame go away before the callback comes; the callback then does
    // nothing.
    st.in->after_idle([weak = st.weak_from_this()] {
        if (auto s = weak.lock()) relayout(*s);
    });
}

// Finds the stack that manages a window, or null when the window's direct parent is not the canvas
// of a live one. For ".a.canvas.row" the key is ".a.canvas"; a path like ".a" sits directly in the
// root window and is turned away at once.
std::shared_ptr<Stack> stack_of(tk::Interp& in, const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    auto& map = in.data<Stacks>().by_canvas;
    auto it = map.find(path.substr(0, dot));
    if (it == map.end()) return nullptr;
    auto st = it->second.lock();
    // The frame is gone, so its leftover entry is removed here, on the first lookup that meets it.
    if (!st) map.erase(it);
    return st;
}

// Returns the row for a window, adding it at the end when it is new. The reference points into
// `rows` and is good only until that vector next changes.
Stack::Row& row_of(Stack& st, const std::string& path, bool* created) {
    for (auto& r : st.rows)
        if (r.path == path) {
            *created = false;
            return r;
        }
    *created = true;
    Stack::Row r;
    r.path = path;
    // Hidden until laid out: shown at 0,0 every new row would be mapped once, at the cost of an
    // X window each, only to be moved out of view.
    r.item = st.in->text(st.canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", path, "-state", "hidden");

    // A row that changes size or goes away moves the rows below it.
    st.in->call({"bind", path, "<Configure>", "+" + st.relayout_cmd});
    // The plus sign adds to the bindings the window already has. By the time the idle layout runs,
    // Tk no longer knows the destroyed window, which is how relayout() recognises the row to drop.
    st.in->call({"bind", path, "<Destroy>", "+" + st.relayout_cmd});
    st.rows.push_back(r);
    return st.rows.back();
}

}  // namespace

namespace detail {

// Takes over a pack request for a child of a scrollable frame; false means that the window is not
// one and nothing was placed. Only padding, fill and anchor are used, as rows always run
// downwards. Packing a window again updates its options and shows it, but keeps its position.
bool stack_pack(tk::Interp& in, const std::string& path, const PackOptions& o) {
    auto st = stack_of(in, path);
    if (!st) return false;
    bool created = false;
    Stack::Row& r = row_of(*st, path, &created);
    r.padx = o.padx;
    r.pady = o.pady;
    r.fill_x = o.fill == Fill::X || o.fill == Fill::Both;
    r.anchor = o.anchor.empty() ? "center" : o.anchor;
    r.shown = true;
    schedule(*st);
    return true;
}

bool stack_grid(tk::Interp& in, const std::string& path, const GridOptions& o) {
    auto st = stack_of(in, path);
    if (!st) return false;
    bool created = false;
    // A copy, because the erase and insert below move the elements of the vector and a reference
    // would then point at another row.
    Stack::Row copy = row_of(*st, path, &created);
    // Rows follow their grid row; equal rows keep the order they were gridded in.
    st->rows.erase(std::find_if(st->rows.begin(), st->rows.end(), [&](const auto& r) { return r.path == path; }));
    copy.padx = o.padx;
    copy.pady = o.pady;
    bool w = o.sticky.find('w') != std::string::npos, e = o.sticky.find('e') != std::string::npos;
    // Sticking to both sides means stretching, as in Tk's grid.
    copy.fill_x = w && e;
    copy.anchor = w ? "w" : e ? "e" : "center";
    copy.row = o.row;
    copy.shown = true;
    // The first row with a higher number is the place to insert. Gridding row 2 into rows 0, 2, 2,
    // 5 puts it before the 5.
    auto pos = std::find_if(st->rows.begin(), st->rows.end(), [&](const auto& r) { return r.row > o.row; });
    st->rows.insert(pos, copy);
    schedule(*st);
    return true;
}

// With `remember` the row stays in the list, hidden, and stack_restore() can bring it back with
// its old options and place; without it the row is dropped. True means that the window belongs to
// a stack, even when it had no row there.
bool stack_forget(tk::Interp& in, const std::string& path, bool remember) {
    auto st = stack_of(in, path);
    if (!st) return false;
    auto it = std::find_if(st->rows.begin(), st->rows.end(), [&](const auto& r) { return r.path == path; });
    if (it == st->rows.end()) return true;
    if (remember) {
        it->shown = false;
        in.call({st->canvas, "itemconfigure", it->item, "-state", "hidden"});
    } else {
        // Deleting the canvas item takes the window off the screen but does not destroy it, so it
        // can be packed again and gets a new item.
        in.call({st->canvas, "delete", it->item});
        st->rows.erase(it);
    }
    schedule(*st);
    return true;
}

bool stack_restore(tk::Interp& in, const std::string& path) {
    auto st = stack_of(in, path);
    if (!st) return false;
    for (auto& r : st->rows)
        if (r.path == path && !r.shown) {
            // The flag is enough: the scheduled layout gives the item its place and makes it
            // visible.
            r.shown = true;
            schedule(*st);
        }
    return true;
}

}  // namespace detail

namespace {

// Whether the canvas shows less than all of its content.
bool overflows(tk::Interp& in, const std::string& canvas) {
    auto v = in.call({canvas, "yview"}).value.elements();
    // Tk reports the visible part as two fractions: 0 and 0.25 for the first quarter, 0 and 1 when
    // all is shown. Values that cannot be read count as no overflow.
    return v.size() == 2 && (v[0].as_double().value_or(0) > 0.0 || v[1].as_double().value_or(1) < 1.0);
}

// One binding for the whole application: the wheel scrolls the scrollable frame under the
// pointer, found by walking up from the window the event came to.
void bind_wheel(tk::Interp& in) {
    detail::Registry& reg = detail::registry(in);
    // The binding adds to what is there, so a second one would make each wheel turn scroll twice.
    if (reg.wheel_bound) return;
    reg.wheel_bound = true;
    std::string cmd = in.create_command("wheel", [&in](const tk::Args& a) {
        if (a.size() < 3) return;
        std::string w = a[0].str();
        std::string cls = in.text("winfo", "class", w);
        // Widgets that scroll themselves keep the wheel.
        if (cls == "Text" || cls == "Treeview" || cls == "Listbox") return;
        // Tk fills a field the event does not have with text that is no number, so a button event
        // reads as 0 here and is decided by its button.
        int delta = static_cast<int>(a[1].as_int().value_or(0));
        std::string button = a[2].str();
        // X11 reports the wheel as buttons 4 (up) and 5 (down); elsewhere the sign of the delta
        // counts and its size is ignored. A positive delta means up, hence -1.
        int steps = button == "4" ? -1 : button == "5" ? 1 : delta > 0 ? -1 : delta < 0 ? 1 : 0;
        if (steps == 0) return;
        const auto& canvases = in.data<Stacks>().by_canvas;
        // From ".f.canvas.row.label" the walk tries that path, ".f.canvas.row" and then
        // ".f.canvas". The innermost scrollable frame ends the search even when all its content is
        // visible, so an outer one does not scroll in its place.
        for (std::string p = w; !p.empty() && p != ".";) {
            if (canvases.count(p)) {
                if (overflows(in, p)) in.call({p, "yview", "scroll", steps * 3, "units"});
                return;
            }
            size_t dot = p.rfind('.');
            p = dot == 0 || dot == std::string::npos ? std::string() : p.substr(0, dot);
        }
    });
    for (const char* seq : {"<Button-4>", "<Button-5>", "<MouseWheel>"})
        in.call({"bind", "all", seq, "+" + cmd + " %W %D %b"});
}

}  // namespace

ScrollableFrame::ScrollableFrame(const Widget& parent, const ScrollableFrameOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    const ThemeDefaults& t = theme();
    std::string outside = detail::parent_surface(parent);
    std::string fill = detail::pick_color(o.fg_color, t.frame_fg, outside);
    bool transparent = o.fg_color == TRANSPARENT;
    // A negative radius means not set. A transparent frame then gets square corners instead of the
    // default radius, and an explicit radius is used as given.
    int r = px(transparent && o.corner_radius < 0 ? 0 : detail::radius_or_default(o.corner_radius));
    int bw = px(o.border_width);
    std::string border_color = detail::pick_color(o.border_color, t.entry_border, outside);
    std::string st = detail::frame_style(in, fill, r, bw, border_color, outside);
    std::string path = detail::child_path(parent);
    auto res = in.call({"ttk::frame", path, "-style", st});
    if (!res.ok) throw std::runtime_error("cannot create scrollable frame: " + res.text());
    s_ = detail::register_window(in, path, fill);
    auto kind = std::make_shared<ScrollKind>();
    kind->canvas = path + ".canvas";
    s_->kind = kind;
    // The canvas is a plain rectangle, so it is set back far enough to leave the border and the
    // rounded corners visible. A radius of 12 and a border of 2 give 6.
    int inset = std::max(bw, r / 2);
    in.call({"canvas", kind->canvas, "-background", fill, "-highlightthickness", 0, "-borderwidth", 0, "-width",
             px(o.width), "-height", px(o.height), "-yscrollincrement", px(8)});
    in.call({"grid", kind->canvas, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", Obj::list({inset, 0}), "-pady",
             inset});
    in.call({"grid", "rowconfigure", path, 0, "-weight", 1});
    in.call({"grid", "columnconfigure", path, 0, "-weight", 1});
    // Has to be created before `content` is set below: until then children go into the outer
    // frame, where the bar shares the grid with the canvas.
    ScrollBar sb(*this, {.width = 16, .fg_color = fill, .button_color = o.scrollbar_color,
                         .button_hover_color = o.scrollbar_hover_color});
    in.call({"grid", sb.path(), "-row", 0, "-column", 1, "-sticky", "ns", "-padx", Obj::list({0, std::max(bw, px(2))}),
             "-pady", inset});
    detail::link_scrollbar(in, sb.path(), kind->canvas, true);

    auto stack = std::make_shared<Stack>();
    stack->in = &in;
    stack->canvas = kind->canvas;
    kind->stack = stack;
    in.data<Stacks>().by_canvas[kind->canvas] = stack;
    std::weak_ptr<Stack> weak = stack;
    // Holds the stack weakly and only schedules, so the many size events of a window being resized
    // end in one layout.
    stack->relayout_cmd = detail::own_command(*s_, "scroll_layout", [weak](const tk::Args&) {
        if (auto s = weak.lock()) schedule(*s);
    });
    // A new canvas width changes the width of filling rows, and a new height changes the least
    // scroll region.
    in.call({"bind", kind->canvas, "<Configure>", stack->relayout_cmd});
    // Children are made in the canvas; the wheel finds it among the stacks.
    s_->content = kind->canvas;
    bind_wheel(in);
}

void ScrollableFrame::scroll_to(double fraction) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return;
    auto* k = s_->kind_as<ScrollKind>();
    // A pending layout runs first, since the fraction refers to the scroll region and would
    // otherwise be applied to the old one.
    if (k->stack->scheduled) relayout(*k->stack);
    in->call({k->canvas, "yview", "moveto", fraction});
}

// The visible part as fractions of the content, from top to bottom. A frame that is gone or gives
// no readable answer reports 0 and 1, as if everything were visible.
std::pair<double, double> ScrollableFrame::view() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {0.0, 1.0};
    auto v = in->call({s_->kind_as<ScrollKind>()->canvas, "yview"}).value.elements();
    if (v.size() != 2) return {0.0, 1.0};
    return {v[0].as_double().value_or(0), v[1].as_double().value_or(1)};
}

// Scrolls just far enough to show a window at any depth inside the list. Windows outside this
// frame, hidden rows and rows no longer in the list are ignored.
void ScrollableFrame::see(const std::string& path) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in || !in->window_exists(path)) return;
    auto* k = s_->kind_as<ScrollKind>();
    // The closing dot keeps a sibling whose name merely begins like the canvas from matching.
    const std::string prefix = k->canvas + ".";
    if (path.rfind(prefix, 0) != 0) return;
    // The list's own row that holds the window.
    std::string row = path;
    while (row.find('.', prefix.size()) != std::string::npos) row = row.substr(0, row.rfind('.'));
    // A window made just now has neither a place in the list nor a size before the layout; a
    // row the canvas has not drawn yet has not laid out its content either, so it is brought
    // into view first.
    for (int pass = 0; pass < 2; ++pass) {
        // Lets widgets settle their requested sizes, which the layout right after it reads.
        in->update_idletasks();
        relayout(*k->stack);
        const auto it = std::find_if(k->stack->rows.begin(), k->stack->rows.end(),
                                     [&](const Stack::Row& r) { return r.path == row; });
        if (it == k->stack->rows.end() || !it->shown) return;
        const auto coords = in->call({k->canvas, "coords", it->item}).value.elements();
        const auto region = in->call({k->canvas, "cget", "-scrollregion"}).value.elements();
        if (coords.size() < 2 || region.size() != 4) return;
        const double total = region[3].as_double().value_or(0);
        if (total <= 0) return;
        const int row_top = static_cast<int>(coords[1].as_double().value_or(0));
        const int row_h = as_int(in->call({"winfo", "height", row}).value);
        // Still smaller than it asks to be, so the positions inside the row cannot be trusted yet.
        // The row is scrolled to first and measured again in the second pass, which goes on with
        // what it finds.
        if (pass == 0 && row_h < as_int(in->call({"winfo", "reqheight", row}).value)) {
            in->call({k->canvas, "yview", "moveto", row_top / total});
            continue;
        }
        // Adds up the offsets from the window up to its row, leaving the row itself out because
        // its place is the canvas coordinate.
        int offset = 0;
        for (std::string w = path; w != row; w = w.substr(0, w.rfind('.')))
            offset += as_int(in->call({"winfo", "y", w}).value);
        const int top = row_top + offset;
        const int bottom = top + as_int(in->call({"winfo", "height", path}).value);
        const int view_h = as_int(in->call({"winfo", "height", k->canvas}).value);
        const int view_top = static_cast<int>(std::lround(view().first * total));
        // The canvas scrolls in whole steps: the view's top is rounded to one, down to show a
        // top, up to show a bottom.
        const int step = std::max(1, as_int(in->call({k->canvas, "cget", "-yscrollincrement"}).value));
        // Integer division does the rounding. With a step of 8 and a view of 200, a top at 50
        // scrolls to 48, and a bottom at 405 gives (205 + 7) / 8 = 26 steps, or 208, showing 208
        // to 408. A window taller than the view is aligned by its top, and one already in full
        // view moves nothing.
        if (top < view_top || bottom - top > view_h)
            in->call({k->canvas, "yview", "moveto", (top / step) * step / total});
        else if (bottom > view_top + view_h)
            in->call({k->canvas, "yview", "moveto", ((bottom - view_h + step - 1) / step) * step / total});
        return;
    }
}

// One unit is the canvas's scroll increment, and negative values go up.
void ScrollableFrame::scroll_units(int units) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in) in->call({s_->kind_as<ScrollKind>()->canvas, "yview", "scroll", units, "units"});
}

}  // namespace zelvo::ui
