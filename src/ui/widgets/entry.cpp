/*
 * Builds a single-line entry and a multi-line text box from Tk windows, with borders drawn as
 * images. Both constructors resolve colours against the parent's surface, get a cached ttk style,
 * create the window and then register it; commands and child widgets come after that because they
 * need the registered state. Reads and edits check s_->live() first and give an empty result or do
 * nothing without a live window. The entry's text lives in a StringVar shared with the placeholder
 * logic, the text box's text in the inner Tk widget.
 */
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"
#include "tk/fonts.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

// Where the placeholder starts inside the entry, in units.
constexpr int PLACEHOLDER_INSET = 8;

// Kept in WidgetState::kind. The placeholder callback refers to it weakly, so a variable that
// outlives the entry does not keep this alive.
struct EntryKind {
    StringVar var;
    // Empty unless has_placeholder is set; otherwise a label window inside the entry.
    std::string placeholder_path;
    bool has_placeholder = false;
};

// Entries that look alike share one style and one image, found by a key of the resolved colours
// and pixel sizes. An option that newly affects the look must join the key, or entries that differ
// in it would share a style.
std::string entry_style(tk::Interp& in, const EntryOptions& o, const std::string& outside, const std::string& fill) {
    const ThemeDefaults& t = theme();
    std::string border_color = detail::pick_color(o.border_color, t.entry_border, outside);
    std::string text = o.text_color.empty() ? t.text : o.text_color;
    // At least 4 pixels each way leaves a middle to stretch even with a border slice of one pixel
    // per side.
    int w = std::max(4, px(o.width)), h = std::max(4, px(o.height));
    int bw = px(o.border_width);
    // A radius beyond half the shorter side cannot be drawn: a height of 28 pixels caps it at 14.
    int r = std::min({px(detail::radius_or_default(o.corner_radius)), w / 2, h / 2});
    std::string key = fill + "|" + border_color + "|" + text + "|" + outside + "|" + std::to_string(w) + "x" +
                      std::to_string(h) + "|" + std::to_string(bw) + "|" + std::to_string(r);
    return detail::style(in, key, "TEntry", [&](const std::string& name) {
        std::string img = detail::image(in, "entry|" + key, [&] {
            return raster::rounded_box(w, h, r, bw, detail::rgba(in, fill), detail::rgba(in, border_color),
                                       detail::rgba(in, outside));
        });
        // The slice ttk must not stretch: the corner plus one pixel, capped so that a middle
        // remains. With h = 28, r = 6 and bw = 2 it is 7; with r = 14 the cap of 13 applies and
        // leaves two rows to stretch.
        int b = std::min({std::max(r, bw) + 1, (w - 1) / 2, (h - 1) / 2});
        // The horizontal padding keeps text clear of the rounded corners; the vertical one just
        // clears the border, so the line keeps its height.
        std::string el = detail::image_element(in, "entry|" + key, img, {}, Obj(b),
                                               Obj::list({std::max(b, px(6)), bw + 1}), "nsew", "field");
        using detail::node;
        Obj textarea = node("Entry.textarea", {"-sticky", "nsew"});
        Obj padding = node("Entry.padding", {"-sticky", "nsew"}, textarea);
        in.call({"ttk::style", "layout", name, node(el, {"-sticky", "nsew"}, padding)});
        // The image element already pads the text, so the style adds no padding of its own.
        in.call({"ttk::style", "configure", name, "-foreground", text, "-fieldbackground", fill, "-background", outside,
                 "-insertcolor", text, "-padding", 0, "-selectbackground", "#9BC2E6", "-selectforeground", text});
        // Only the text changes when disabled. The empty maps give the field and selection colours
        // no state variants.
        in.call({"ttk::style", "map", name, "-foreground", Obj::list({"disabled", t.text_disabled}),
                 "-fieldbackground", Obj::list({}), "-selectbackground", Obj::list({})});
    });
}

// Shows the label only while the variable is empty and the entry lacks the focus. It can run at
// any time and any number of times, since it works out the state afresh.
void refresh_placeholder(tk::Interp& in, const std::string& path, EntryKind& k) {
    if (!k.has_placeholder) return;
    bool focused = in.text("focus") == path;
    if (k.var.get().empty() && !focused)
        in.call({"place", k.placeholder_path, "-in", path, "-x", px(PLACEHOLDER_INSET), "-rely", 0.5, "-anchor", "w"});
    else
        in.call({"place", "forget", k.placeholder_path});
}

}  // namespace

Entry::Entry(const Widget& parent, const EntryOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    std::string fill = detail::pick_color(o.fg_color, theme().entry_fg, outside);
    // Wide enough to show its placeholder whole, whatever the font and scaling make of it.
    EntryOptions sized = o;
    // Sizes are in units but text is measured in pixels, so the width grows unit by unit until its
    // pixels suffice. At one pixel per unit, a 130 pixel text with a border of 2 needs 130 + 16 +
    // 4 + 2 = 152, so a width of 120 becomes 152.
    if (!o.placeholder_text.empty()) {
        const int needed = tk::measure_text(in, detail::font_value(in, o.font), detail::shown(o.placeholder_text)) +
                           2 * px(PLACEHOLDER_INSET) + 2 * px(o.border_width) + 2;
        while (px(sized.width) < needed) ++sized.width;
    }
    std::string st = entry_style(in, sized, outside, fill);
    std::string path = detail::child_path(parent);
    auto kind = std::make_shared<EntryKind>();
    kind->var = o.textvariable.valid() ? o.textvariable : StringVar("", &in);
    // One character is a minimal request: the width and height options reach the window only
    // through the image drawn by entry_style.
    auto r = in.call({"ttk::entry", path, "-style", st, "-width", 1, "-font", detail::font_value(in, o.font),
                      "-textvariable", kind->var.name(), "-justify", o.justify});
    // Thrown before registration, so a failed entry leaves no state behind.
    if (!r.ok) throw std::runtime_error("cannot create entry: " + r.text());
    s_ = detail::register_window(in, path, fill);
    s_->kind = kind;
    if (!o.placeholder_text.empty()) {
        kind->has_placeholder = true;
        kind->placeholder_path = path + ".placeholder";
        in.call({"ttk::label", kind->placeholder_path, "-text", detail::shown(o.placeholder_text), "-background", fill,
                 "-foreground", o.placeholder_text_color.empty() ? theme().placeholder : o.placeholder_text_color,
                 "-font", detail::font_value(in, o.font)});
        // The trace sits on a variable that may be the caller's, hence the weak reference; after
        // the kind is gone the callback does nothing.
        std::weak_ptr<EntryKind> weak = kind;
        auto refresh = [weak, path, &in] {
            if (auto k = weak.lock()) refresh_placeholder(in, path, *k);
        };
        // Typing writes the variable through -textvariable and set() writes it directly, so one
        // trace covers both.
        kind->var.trace_write(refresh);
        std::string cmd = detail::own_command(*s_, "placeholder", [refresh](const tk::Args&) { refresh(); });
        // The "+" adds to the bindings already on the window instead of replacing them.
        in.call({"bind", path, "<FocusIn>", "+" + cmd});
        in.call({"bind", path, "<FocusOut>", "+" + cmd});
        // The label covers part of the entry and takes the clicks there. Passing the focus on also
        // hides it, through <FocusIn>.
        std::string click = detail::own_command(*s_, "placeholder_click", [path, &in](const tk::Args&) {
            in.call({"focus", path});
        });
        in.call({"bind", kind->placeholder_path, "<Button-1>", click});
        // A variable passed in may already hold text, so the first state is worked out too.
        refresh_placeholder(in, path, *kind);
    }
    // Ctrl+A selects the whole text, as on Windows, instead of moving to the line's start.
    std::string select_all = detail::own_command(*s_, "select_all", [path, &in](const tk::Args&) {
        in.call({path, "selection", "range", 0, "end"});
        in.call({path, "icursor", "end"});
    });
    // The break keeps the class binding for the same key from running afterwards. The capital form
    // matches when Shift or Caps Lock is on.
    for (const char* key : {"<Control-a>", "<Control-A>"}) in.call({"bind", path, key, select_all + "\nbreak"});
    if (o.state == State::Disabled) in.call({path, "state", "disabled"});
}

std::string Entry::get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<EntryKind>()->var.get() : std::string();
}

// Goes through the variable, so it also works on a disabled entry and updates the placeholder by
// the trace. insert() goes through the widget, which ignores edits while disabled.
void Entry::set(const std::string& text) {
    LIVE(in);
    s_->kind_as<EntryKind>()->var.set(text);
}

void Entry::insert(int index, const std::string& text) {
    LIVE(in);
    in->call({s_->path, "insert", index, text});
}

void Entry::clear() { set(""); }

// ttk states are separate flags: "!disabled" clears this one and leaves the others as they are.
void Entry::set_state(State state) {
    LIVE(in);
    in->call({s_->path, "state", state == State::Disabled ? "disabled" : "!disabled"});
}

StringVar Entry::variable() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<EntryKind>()->var : StringVar();
}

const std::string& Entry::entry_path() const { return path(); }

// ---- Text box ----------------------------------------------------------------------------

namespace {

// The handle's own path is the outer frame; the text sits in a window inside it. read_only mirrors
// that window's -state and must change together with it, because writable() relies on it.
struct TextBoxKind {
    std::string text;  // the Tk text widget
    bool read_only = false;
};

}  // namespace

TextBox::TextBox(const Widget& parent, const TextBoxOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    const ThemeDefaults& t = theme();
    std::string outside = detail::parent_surface(parent);
    std::string fill = detail::pick_color(o.fg_color, t.textbox_fg, outside);
    std::string border_color = detail::pick_color(o.border_color, t.entry_border, outside);
    int r = px(detail::radius_or_default(o.corner_radius));
    int bw = px(o.border_width);
    std::string st = detail::frame_style(in, fill, r, bw, border_color, outside);
    std::string path = detail::child_path(parent);
    auto res = in.call({"ttk::frame", path, "-style", st, "-width", px(o.width), "-height", px(o.height)});
    if (!res.ok) throw std::runtime_error("cannot create text box: " + res.text());
    // Without this the frame would shrink to its text widget, which asks for a single character,
    // and lose the requested size.
    in.call({"grid", "propagate", path, 0});
    s_ = detail::register_window(in, path, fill);
    auto kind = std::make_shared<TextBoxKind>();
    kind->text = path + ".text";
    s_->kind = kind;
    std::string text_color = o.text_color.empty() ? t.text : o.text_color;
    in.call({"text", kind->text, "-background", fill, "-foreground", text_color, "-font", detail::font_value(in, o.font),
             "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 0, "-wrap", o.wrap, "-insertbackground",
             text_color, "-padx", px(4), "-pady", px(2), "-width", 1, "-height", 1, "-undo", 0});
    // Keep the text clear of the rounded corners.
    int inset = std::max(bw, r / 2);
    // The right side gets no inset here, as the scroll bar's column brings its own. With r = 6 and
    // bw = 1 the inset is max(1, 3) = 3.
    in.call({"grid", kind->text, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", Obj::list({inset, 0}), "-pady",
             inset});
    in.call({"grid", "rowconfigure", path, 0, "-weight", 1});
    in.call({"grid", "columnconfigure", path, 0, "-weight", 1});
    if (o.scrollbar) {
        // The scroll bar is made as a child of this widget, which works only once s_ is
        // registered.
        ScrollBar sb(*this, {.width = 12, .fg_color = fill});
        in.call({"grid", sb.path(), "-row", 0, "-column", 1, "-sticky", "ns", "-padx", Obj::list({0, std::max(bw, px(2))}),
                 "-pady", inset});
        detail::link_scrollbar(in, sb.path(), kind->text, true);
    }
    if (o.read_only) set_read_only(true);
}

namespace {

// Runs `fn` with the text widget writable, restoring read-only afterwards.
template <class F>
void writable(tk::Interp& in, const TextBoxKind& k, F fn) {
    // Tk ignores inserts and deletes on a disabled text widget, even from code.
    if (k.read_only) in.call({k.text, "configure", "-state", "normal"});
    fn();
    if (k.read_only) in.call({k.text, "configure", "-state", "disabled"});
}

}  // namespace

void TextBox::insert(const std::string& index, const std::string& text) {
    LIVE(in);
    auto* k = s_->kind_as<TextBoxKind>();
    writable(*in, *k, [&] { in->call({k->text, "insert", index, detail::shown(text)}); });
}

// Tk keeps a newline after the last line, so a range up to "end" includes it; "end-1c" leaves it
// out.
std::string TextBox::get(const std::string& from, const std::string& to) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? in->text(s_->kind_as<TextBoxKind>()->text, "get", from, to) : std::string();
}

void TextBox::erase(const std::string& from, const std::string& to) {
    LIVE(in);
    auto* k = s_->kind_as<TextBoxKind>();
    writable(*in, *k, [&] { in->call({k->text, "delete", from, to}); });
}

void TextBox::clear() { erase("1.0", "end"); }

void TextBox::see(const std::string& index) {
    LIVE(in);
    in->call({s_->kind_as<TextBoxKind>()->text, "see", index});
}

long TextBox::count_chars(const std::string& from, const std::string& to) const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return 0;
    auto r = in->call({s_->kind_as<TextBoxKind>()->text, "count", "-chars", from, to});
    // Negative when `from` lies after `to`; a failed call or a result that is no integer gives 0.
    return r.ok ? static_cast<long>(r.value.as_int().value_or(0)) : 0;
}

void TextBox::set_read_only(bool on) {
    LIVE(in);
    auto* k = s_->kind_as<TextBoxKind>();
    k->read_only = on;
    in->call({k->text, "configure", "-state", on ? "disabled" : "normal"});
}

bool TextBox::read_only() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<TextBoxKind>()->read_only : false;
}

// The static string gives the returned reference something to refer to when the handle is empty.
const std::string& TextBox::text_path() const {
    static const std::string none;
    return s_ ? s_->kind_as<TextBoxKind>()->text : none;
}

// Keys and clicks reach the inner text window, not the frame around it, so the binding goes there.
void TextBox::bind_text(const std::string& sequence, std::function<void(const Event&)> fn) {
    if (s_) detail::bind_window(*s_, s_->kind_as<TextBoxKind>()->text, sequence, std::move(fn));
}

}  // namespace zelvo::ui
