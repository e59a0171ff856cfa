/*
 * Builds push buttons on ttk::button whose look is made of drawn images rather than Tk's own
 * borders. The constructor resolves colours against the parent's surface, has a ttk style made for
 * them, creates the window and then hangs a record on the shared widget state. A click travels
 * from Tk to a Tcl command, which finds that record and runs the function stored in it at that
 * moment. Later setters change the record, the Tk window or both, so the two must be kept in step.
 */
#include "tk/photo.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

// Per-button record kept in the widget state, from which the setters and the click callback work.
struct ButtonKind {
    ButtonOptions options;
    // Surface colour of the parent as read at construction; set_colors restyles against it.
    std::string outside;
    // The caller's own string. The window is given detail::shown() of it, so text() answers from
    // here instead of asking Tk.
    std::string text;
    std::string command;  // Tcl command that runs options.command
};

// Resolves options, theme and parent colour to concrete values, joins them into a key and hands
// detail::style a builder that draws the images and defines the layout. Returns the style name for
// -style.
std::string button_style(tk::Interp& in, const ButtonOptions& o, const std::string& outside) {
    const ThemeDefaults& t = theme();
    std::string fill = detail::pick_color(o.fg_color, t.button_fg, outside);
    std::string hover = detail::pick_color(o.hover_color, t.button_hover, outside);
    std::string text = o.text_color.empty() ? t.button_text : o.text_color;
    // An accent button turns grey with white text when disabled; a light one keeps its fill
    // and greys its text.
    const bool accent = detail::text_on_accent(in, text, fill);
    std::string fill_dis = accent ? t.button_fg_disabled : fill;
    // An explicit text_color_disabled wins for accent and light buttons alike.
    std::string text_dis = !o.text_color_disabled.empty() ? o.text_color_disabled
                           : accent                       ? t.button_text_disabled
                                                          : t.text_disabled;
    std::string border_color = detail::pick_color(o.border_color, t.control_border, outside);
    // The floor of 4 pixels keeps the nine-patch border below at 1 or more: (4 - 1) / 2 = 1.
    int w = std::max(4, px(o.width)), h = std::max(4, px(o.height));
    int bw = px(o.border_width);
    // Corners cannot exceed half of either side; a button 28 pixels high gets a radius of at most
    // 14.
    int r = std::min({px(detail::radius_or_default(o.corner_radius)), w / 2, h / 2});
    Obj font = detail::font_value(in, o.font);
    std::string key = fill + "|" + hover + "|" + text + "|" + text_dis + "|" + border_color + "|" + outside + "|" +
                      std::to_string(w) + "x" + std::to_string(h) + "|" + std::to_string(bw) + "|" +
                      std::to_string(r) + "|" + font.str() + "|" + o.anchor;
    return detail::style(in, key, "TButton", [&](const std::string& name) {
        // Everything the three looks have in common. Text colour and font stay out because the
        // images do not depend on them.
        std::string shape = std::to_string(w) + "x" + std::to_string(h) + "|" + std::to_string(r) + "|" +
                            std::to_string(bw) + "|" + border_color + "|" + outside;
        auto draw = [&](const std::string& c) {
            return detail::image(in, "box|" + c + "|" + shape, [&] {
                return raster::rounded_box(w, h, r, bw, detail::rgba(in, c), detail::rgba(in, border_color),
                                           detail::rgba(in, outside));
            });
        };
        std::string normal = draw(fill);
        std::string over = draw(hover);
        std::string dis = draw(fill_dis);
        // The nine-patch keeps the corners and stretches the middle when the text needs more room.
        int b = std::min({std::max(r, bw) + 1, (w - 1) / 2, (h - 1) / 2});
        int padx = std::max(b, px(8)), pady = std::max(bw + 1, px(2));
        // Ttk takes the first state that matches, so "disabled" must stay first, or a disabled
        // button under the pointer would show the hover image.
        std::string el = detail::image_element(in, "button|" + fill + "|" + hover + "|" + fill_dis + "|" + shape,
                                               normal, {{"disabled", dis}, {"pressed", over}, {"active", over}},
                                               Obj(b), Obj::list({padx, pady}));
        using detail::node;
        // The layout is built from the inside out: image, focus ring, padding, label.
        Obj label = node("Button.label", {"-sticky", "nsew"});
        Obj padding = node("Button.padding", {"-sticky", "nsew"}, label);
        Obj focus = node("Button.focus", {"-sticky", "nsew"}, padding);
        in.call({"ttk::style", "layout", name, node(el, {"-sticky", "nsew"}, focus)});
        // Padding is 0 here because the image element already brings its own.
        in.call({"ttk::style", "configure", name, "-background", outside, "-foreground", text, "-font", font,
                 "-anchor", o.anchor, "-padding", 0, "-focuscolor", text, "-focusthickness", 1, "-relief", "flat",
                 "-borderwidth", 0});
        // An empty map ends Ttk's lookup at this style; without it the base style's state maps
        // could recolour the button on hover or press.
        in.call({"ttk::style", "map", name, "-foreground", Obj::list({"disabled", text_dis}), "-background",
                 Obj::list({}), "-relief", Obj::list({})});
    });
}

}  // namespace

// Copies all five style fields, even empty ones, so an empty colour in the style replaces the
// caller's and falls back to the theme. Font, radius and disabled text colour are kept.
ButtonOptions ButtonOptions::styled(const ButtonStyle& style) const {
    ButtonOptions o = *this;
    o.fg_color = style.fg_color;
    o.text_color = style.text_color;
    o.border_width = style.border_width;
    o.border_color = style.border_color;
    o.hover_color = style.hover_color;
    return o;
}

Button::Button(const Widget& parent, const ButtonOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    std::string st = button_style(in, o, outside);
    std::string path = detail::child_path(parent);
    std::vector<Obj> w{"ttk::button", path, "-style", st, "-text", detail::shown(o.text), "-takefocus",
                       detail::TAKE_FOCUS};
    if (o.image) w.insert(w.end(), {"-image", o.image->name(), "-compound", "left"});
    auto r = in.call(w);
    // Thrown before register_window, so a failed creation leaves no widget state behind.
    if (!r.ok) throw std::runtime_error("cannot create button: " + r.text());
    std::string fill = detail::pick_color(o.fg_color, theme().button_fg, outside);
    s_ = detail::register_window(in, path, fill);
    auto kind = std::make_shared<ButtonKind>(ButtonKind{o, outside, o.text, {}});
    // The widget state shares ownership of the photo, as Tk knows it only by name.
    if (o.image) s_->kept.push_back(o.image);
    s_->kind = kind;
    // A weak reference, so the Tcl command does not keep the record alive and does nothing once it
    // is gone.
    std::weak_ptr<ButtonKind> weak = kind;
    kind->command = detail::own_command(*s_, "button", [weak](const tk::Args&) {
        auto k = weak.lock();
        if (!k) return;
        auto fn = k->options.command;  // the command may replace itself
        if (fn) fn();
    });
    // The one-element list quotes the command name as a single Tcl word.
    in.call({path, "configure", "-command", Obj::list({kind->command})});
    // Return presses the focused button as Space does (pressed look, then the command).
    for (const char* key : {"<Key-Return>", "<Key-KP_Enter>"})
        in.call({"bind", path, key, "ttk::button::activate %W"});
    if (o.state == State::Disabled) in.call({path, "state", "disabled"});
}

void Button::set_text(const std::string& text) {
    LIVE(in);
    s_->kind_as<ButtonKind>()->text = text;
    in->call({s_->path, "configure", "-text", detail::shown(text)});
}

std::string Button::text() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<ButtonKind>()->text : std::string();
}

void Button::set_state(State state) {
    LIVE(in);
    in->call({s_->path, "state", state == State::Disabled ? "disabled" : "!disabled"});
}

// A button without a live window counts as disabled; a failed query counts as normal.
State Button::state() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return State::Disabled;
    auto r = in->call({s_->path, "instate", "disabled"});
    return r.ok && r.value.as_bool().value_or(false) ? State::Disabled : State::Normal;
}

// Only the stored function changes. The Tcl command looks it up on each press, so -command stays
// as it is; an empty function makes a press do nothing.
void Button::set_command(std::function<void()> fn) {
    LIVE(in);
    s_->kind_as<ButtonKind>()->options.command = std::move(fn);
}

// An empty argument keeps the current colour. The merged options are stored, so successive calls
// add up.
void Button::set_colors(const std::string& fg_color, const std::string& hover_color, const std::string& text_color) {
    LIVE(in);
    auto* k = s_->kind_as<ButtonKind>();
    if (!fg_color.empty()) k->options.fg_color = fg_color;
    if (!hover_color.empty()) k->options.hover_color = hover_color;
    if (!text_color.empty()) k->options.text_color = text_color;
    in->call({s_->path, "configure", "-style", button_style(*in, k->options, k->outside)});
    // Keeps the recorded surface equal to the new fill, as the constructor registered it.
    s_->surface = detail::pick_color(k->options.fg_color, theme().button_fg, k->outside);
}

// Goes through Tk, so it takes the same path to the stored function as a mouse click.
void Button::invoke() {
    LIVE(in);
    in->call({s_->path, "invoke"});
}

}  // namespace zelvo::ui
