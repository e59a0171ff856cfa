/*
 * Builds option menus, radio buttons and check boxes on their ttk counterparts, with images drawn
 * for each look. Each constructor has a style made, creates the window, registers it and then
 * attaches a record holding the options and the linked variable. The variable is the single source
 * of the current value: getters read it, plain setters write it without running the command, and
 * user actions reach the command through a Tcl command that refers weakly to the record. The
 * option menu also owns a Tk menu whose entries carry indices into the value list, and it adjusts
 * that list each time it opens.
 */
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;
using raster::Rgba;

// ---- Option menu -------------------------------------------------------------------------

namespace {

// Record behind one option menu, shared by its methods, the choose callback and the step before
// the list opens.
struct OptionMenuKind {
    // options.values must match the menu's entries index for index, so any change to it has to be
    // followed by fill_menu.
    OptionMenuOptions options;
    // The value shown on the control; it may hold text that is not among the values.
    StringVar var;
    std::string menu;
    // Tcl command that takes an entry's index; the entries embed its name.
    std::string choose_cmd;
    StringVar mark;  // index of the entry marked as the current value; the list writes only this
};

// Same scheme as a button's style, but the image has two zones: the text part in the fill colour
// and the arrow part in the button colour. Returns the style name.
std::string option_menu_style(tk::Interp& in, const OptionMenuOptions& o, const std::string& outside) {
    const ThemeDefaults& t = theme();
    std::string fill = detail::pick_color(o.fg_color, t.button_fg, outside);
    // Without a button colour, a default menu gets the theme's hover shade for its arrow part,
    // while a menu with its own fill uses that fill, so it appears in one colour.
    std::string button = detail::pick_color(o.button_color, o.fg_color.empty() ? t.button_hover : fill, outside);
    std::string hover = detail::pick_color(o.button_hover_color, t.button_hover, outside);
    std::string text = o.text_color.empty() ? t.button_text : o.text_color;
    // Disabled, an accent menu turns grey with white text; a light one greys its text.
    const bool accent = detail::text_on_accent(in, text, fill);
    std::string fill_dis = accent ? t.button_fg_disabled : fill;
    std::string button_dis = accent ? t.button_fg_disabled : button;
    std::string text_dis = !o.text_color_disabled.empty() ? o.text_color_disabled
                           : accent                       ? t.button_text_disabled
                                                          : t.text_disabled;
    // The floor of 8 pixels keeps the halves and borders computed below above zero.
    int w = std::max(8, px(o.width)), h = std::max(8, px(o.height));
    int r = std::min({px(detail::radius_or_default(o.corner_radius)), w / 2, h / 2});
    // The arrow part is at least as wide as the control is high, and never under 28 units.
    int arrow_w = std::max(h, px(28));
    Obj font = detail::font_value(in, o.font);
    std::string key = fill + "|" + button + "|" + hover + "|" + text + "|" + text_dis + "|" + outside + "|" +
                      std::to_string(w) + "x" + std::to_string(h) + "|" + std::to_string(r) + "|" + font.str() + "|" +
                      o.anchor;
    return detail::style(in, key, "TMenubutton", [&](const std::string& name) {
        // Draws one look from the two zone colours and the arrow colour; size, radius and outside
        // colour come from the enclosing scope.
        auto draw = [&](const std::string& left, const std::string& btn, const std::string& arrow_color) {
            return detail::image(in, "optionmenu|" + key + "|" + left + "|" + btn + "|" + arrow_color, [&] {
                // The whole shape in the button colour, the part left of the arrow in the fill
                // colour, their boundary straight.
                raster::Canvas merged(w, h, detail::rgba(in, outside));
                merged.rounded_rect(0, 0, w, h, r, detail::rgba(in, btn));
                // Drawn r pixels too wide so that its rounded right corners fall inside the arrow
                // part, where the next step covers them. With w 140, arrow_w 28 and r 6 it spans 0
                // to 118.
                merged.rounded_rect(0, 0, w - arrow_w + r, h, r, detail::rgba(in, left));
                // A square strip in the button colour from the boundary on, 112 to 119 in the same
                // example. It hides the rounded corners and leaves a straight edge at 112; drawn
                // before the fill, it would be painted over.
                merged.rounded_rect(w - arrow_w, 0, r + 1.0, h, 0, detail::rgba(in, btn));
                // Centre of the arrow part and half the width of the arrow. For h 28 the arrow
                // reaches 3.5 pixels to each side of the centre.
                double cx = w - arrow_w / 2.0, cy = h / 2.0, s = std::max(3.0, h / 8.0);
                Rgba ac = detail::rgba(in, arrow_color);
                double th = std::max(1.5, h / 16.0);
                // Two strokes meeting at the bottom centre form the downward arrow.
                merged.line(cx - s, cy - s / 2, cx, cy + s / 2, th, ac);
                merged.line(cx, cy + s / 2, cx + s, cy - s / 2, th, ac);
                return merged;
            });
        };
        std::string normal = draw(fill, button, text);
        // Only the arrow part changes under the pointer; the text part keeps its fill.
        std::string over = draw(fill, hover, text);
        std::string dis = draw(fill_dis, button_dis, text_dis);
        // Holds the rounded corners with a pixel to spare, yet leaves at least one row to stretch:
        // for h 28 and r 6 it is 7.
        int b = std::min({r + 1, (h - 1) / 2});
        // The right border is the whole arrow part, so a wider control stretches the text part and
        // never the arrow. The right padding ends the text 4 units before that part.
        std::string el = detail::image_element(
            in, "optionmenu|" + key, normal, {{"disabled", dis}, {"pressed", over}, {"active", over}},
            Obj::list({b, b, arrow_w, b}), Obj::list({std::max(b, px(10)), px(2), arrow_w + px(4), px(2)}));
        using detail::node;
        // The layout has no indicator element because the arrow is already in the image.
        Obj label = node("Menubutton.label", {"-sticky", "nsew"});
        Obj focus = node("Menubutton.focus", {"-sticky", "nsew"}, label);
        Obj padding = node("Menubutton.padding", {"-sticky", "nsew"}, focus);
        in.call({"ttk::style", "layout", name, node(el, {"-sticky", "nsew"}, padding)});
        in.call({"ttk::style", "configure", name, "-background", outside, "-foreground", text, "-font", font, "-anchor",
                 o.anchor, "-padding", 0, "-relief", "flat", "-borderwidth", 0, "-focuscolor", text,
                 "-focusthickness", 1});
        // The empty maps keep the base style's background and relief changes from showing through.
        in.call({"ttk::style", "map", name, "-foreground", Obj::list({"disabled", text_dis}), "-background",
                 Obj::list({}), "-relief", Obj::list({})});
    });
}

// Rebuilds the entries from options.values. Each one is a radio entry whose value and command
// argument are its index, so equal values remain separate entries and the label's displayed form
// plays no part in the choice. choose_cmd must be set before this runs.
void fill_menu(tk::Interp& in, const OptionMenuKind& k) {
    in.call({k.menu, "delete", 0, "end"});
    for (size_t i = 0; i < k.options.values.size(); ++i)
        in.call({k.menu, "add", "radiobutton", "-label", detail::shown(k.options.values[i]), "-variable", k.mark.name(),
                 "-value", static_cast<int>(i), "-command", Obj::list({k.choose_cmd, static_cast<int>(i)})});
}

// Before the list opens: the current value marked, and the list at least as wide as the control
// (Tk sizes a menu by its entries; blank accelerator text on one entry widens it).
void prepare_list(tk::Interp& in, const std::string& button, const OptionMenuKind& k) {
    const auto& values = k.options.values;
    const std::string current = k.var.get();
    // Stays -1 when the variable holds none of the values. No entry has that index, so nothing is
    // marked; among equal values the first is marked.
    int marked = -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == current) {
            marked = static_cast<int>(i);
            break;
        }
    k.mark.set(std::to_string(marked));
    // The width steps below configure entry 0, which an empty list does not have.
    if (values.empty()) return;
    // The list opens on the current value: once it is posted (Tk highlights the first entry when
    // it posts from the keyboard), that entry is the highlighted one.
    if (marked >= 0)
        in.after_idle([&in, menu = k.menu, marked] {
            if (in.window_exists(menu) && in.text("winfo", "ismapped", menu) == "1") in.call({menu, "activate", marked});
        });
    // Width the menu asks for with its current entries, or 0 if it cannot be read.
    auto req_width = [&] {
        in.call({k.menu, "yposition", 0});  // brings the menu's geometry up to date
        return static_cast<int>(in.call({"winfo", "reqwidth", k.menu}).value.as_int().value_or(0));
    };
    // Removes the blanks left from an earlier opening, so the natural width is measured; the
    // control may have become narrower or the values may have changed.
    in.call({k.menu, "entryconfigure", 0, "-accelerator", ""});
    const int target = static_cast<int>(in.call({"winfo", "width", button}).value.as_int().value_or(0));
    if (req_width() >= target) return;
    int spaces = 1;
    // Measured with one blank first, since having any accelerator adds more to the width than the
    // blank itself.
    in.call({k.menu, "entryconfigure", 0, "-accelerator", " "});
    const int one = req_width();
    // At least 1, as it is divided by below.
    const int space_w = std::max(1, tk::measure_text(in, in.call({k.menu, "cget", "-font"}).value, " "));
    // Rounds the missing width up to whole blanks. With target 200, one 150 and blanks of 4
    // pixels, (50 + 3) / 4 = 13 more are added; the 14 blanks should then give 202.
    if (one < target) spaces += (target - one + space_w - 1) / space_w;
    // Corrects the estimate by one blank at a time until the list covers the control by less than
    // one blank. The limit of 8 ends the search if the measured widths never settle.
    for (int tries = 0; tries < 8; ++tries) {
        in.call({k.menu, "entryconfigure", 0, "-accelerator", std::string(static_cast<size_t>(spaces), ' ')});
        const int got = req_width();
        if (got >= target && got - target < space_w) break;
        spaces += got < target ? 1 : -1;
        // Reached when a single blank is already too wide; the entry then keeps that one blank.
        if (spaces < 1) break;
    }
}

}  // namespace

// The order matters: the window before its menu, which is its child in Tk's path tree, the
// registration before the Tcl commands, which hang on the widget state, and choose_cmd before the
// entries that name it.
OptionMenu::OptionMenu(const Widget& parent, const OptionMenuOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    const ThemeDefaults& t = theme();
    std::string outside = detail::parent_surface(parent);
    std::string st = option_menu_style(in, o, outside);
    std::string path = detail::child_path(parent);
    auto kind = std::make_shared<OptionMenuKind>();
    kind->options = o;
    // A variable of the caller's is shown as it is; only an own variable starts at the first value.
    kind->var = o.variable.valid() ? o.variable : StringVar(o.values.empty() ? "" : o.values.front(), &in);
    // -1 is the index of no entry, so nothing is marked until the list first opens.
    kind->mark = StringVar("-1", &in);
    kind->menu = path + ".menu";
    // The -menu path is named here although the menu is created further down; Tk looks it up only
    // when the list is posted.
    auto r = in.call({"ttk::menubutton", path, "-style", st, "-textvariable", kind->var.name(), "-menu", kind->menu,
                      "-direction", "below", "-takefocus", detail::TAKE_FOCUS});
    if (!r.ok) throw std::runtime_error("cannot create option menu: " + r.text());
    std::string fill = detail::pick_color(o.fg_color, t.button_fg, outside);
    s_ = detail::register_window(in, path, fill);
    s_->kind = kind;
    // The list in the theme's menu colours with a thin shaded rim (Tk derives it from the fill).
    const std::string list_text = o.dropdown_text_color.empty() ? t.text : o.dropdown_text_color;
    in.call({"menu", kind->menu, "-tearoff", 0, "-background",
             detail::pick_color(o.dropdown_fg_color, t.menu_fg, outside), "-foreground", list_text,
             "-activebackground", detail::pick_color(o.dropdown_hover_color, t.menu_hover, outside),
             "-activeforeground", list_text, "-selectcolor", t.menu_mark, "-font",
             detail::font_value(in, o.dropdown_font), "-relief", "raised", "-borderwidth", 1, "-activeborderwidth",
             0});
    std::weak_ptr<OptionMenuKind> weak = kind;
    // Runs when an entry is picked, with its index as the argument. An index outside the current
    // values is ignored.
    kind->choose_cmd = detail::own_command(*s_, "choose", [weak](const tk::Args& a) {
        auto k = weak.lock();
        if (!k || a.empty()) return;
        auto i = a[0].as_int();
        if (!i || *i < 0 || static_cast<size_t>(*i) >= k->options.values.size()) return;
        // Copied because the command may call set_values, which replaces the vector while the
        // value is still in use.
        std::string value = k->options.values[static_cast<size_t>(*i)];  // the value as given, byte for byte
        // Written before the command runs, so get() inside the command already returns the new
        // value.
        k->var.set(value);
        if (k->options.command) k->options.command(value);
    });
    std::string prepare = detail::own_command(*s_, "prepare", [weak, path, &in](const tk::Args&) {
        if (auto k = weak.lock()) prepare_list(in, path, *k);
    });
    // Tk runs the post command just before it shows the list, so marks and width follow the
    // variable and the control's size at that moment.
    in.call({kind->menu, "configure", "-postcommand", Obj::list({prepare})});
    fill_menu(in, *kind);
    if (o.state == State::Disabled) in.call({path, "state", "disabled"});
}

std::string OptionMenu::get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<OptionMenuKind>()->var.get() : std::string();
}

// The value need not be in the list. The mark in the list is brought up to date at the next
// opening.
void OptionMenu::set(const std::string& value) {
    LIVE(in);
    s_->kind_as<OptionMenuKind>()->var.set(value);
}

// Replaces the list but leaves the variable alone, so a current value missing from the new list
// stays on the control and is marked nowhere.
void OptionMenu::set_values(const std::vector<std::string>& values) {
    LIVE(in);
    auto* k = s_->kind_as<OptionMenuKind>();
    k->options.values = values;
    fill_menu(*in, *k);
}

std::vector<std::string> OptionMenu::values() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<OptionMenuKind>()->options.values : std::vector<std::string>{};
}

void OptionMenu::set_state(State state) {
    LIVE(in);
    in->call({s_->path, "state", state == State::Disabled ? "disabled" : "!disabled"});
}

// Invokes the menu entry itself, so the choice runs through the same callback as a click in the
// list.
void OptionMenu::choose(int index) {
    LIVE(in);
    in->call({s_->kind_as<OptionMenuKind>()->menu, "invoke", index});
}

StringVar OptionMenu::variable() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<OptionMenuKind>()->var : StringVar();
}

// The reference points into the widget's record, or to a static empty string when there is no
// widget state, so it never refers to a temporary.
const std::string& OptionMenu::menu_path() const {
    static const std::string none;
    return s_ ? s_->kind_as<OptionMenuKind>()->menu : none;
}

// ---- Radio button and check box ----------------------------------------------------------

namespace {

// Selects the default size, the ttk base style and the shape that choice_style draws.
enum class Mark { Radio, Check };

// The indicator images of a radio button or check box, one per look, and the style around them.
std::string choice_style(tk::Interp& in, Mark mark, const Font& font_opt, const std::string& text_color,
                         const std::string& fg, const std::string& hover, const std::string& border,
                         const std::string& checkmark, const std::string& outside, int box_size = 0) {
    const ThemeDefaults& t = theme();
    std::string text = text_color.empty() ? t.text : text_color;
    std::string on = detail::pick_color(fg, t.control_fg, outside);
    std::string over = detail::pick_color(hover, t.control_hover, outside);
    std::string rim = detail::pick_color(border, t.control_border, outside);
    std::string tick = detail::pick_color(checkmark, t.checkmark, outside);
    Obj font = detail::font_value(in, font_opt);
    // Without an explicit size a radio mark is 22 units across and a check box 24.
    int d = px(box_size > 0 ? box_size : mark == Mark::Radio ? 22 : 24);
    int gap = px(8);
    std::string key = std::string(mark == Mark::Radio ? "radio" : "check") + "|" + text + "|" + on + "|" + over + "|" +
                      rim + "|" + tick + "|" + outside + "|" + std::to_string(d) + "|" + font.str();
    std::string base = mark == Mark::Radio ? "TRadiobutton" : "TCheckbutton";
    return detail::style(in, key, base, [&](const std::string& name) {
        Rgba bg = detail::rgba(in, outside);
        Rgba grey = detail::rgba(in, t.text_disabled);
        // Draws one look. An unchecked mark uses only ring and a checked one only fillc, so the
        // other colour has no effect. The key already holds the resolved colours, and the look's
        // name tells the six images apart.
        auto draw = [&](const char* look, bool checked, Rgba ring, Rgba fillc) {
            return detail::image(in, key + "|" + look, [&] {
                // The image runs on past the mark by the gap before the text.
                raster::Canvas c(d + gap, d, bg);
                // Thickness of the unchecked rim, at least 2 pixels: 3 for a 24 pixel box.
                double bw = std::max(2.0, d / 8.0);
                if (mark == Mark::Radio) {
                    if (checked) {
                        c.circle(d / 2.0, d / 2.0, d / 2.0 - 0.5, fillc);
                        // A second disc in the background colour turns the filled one into a thick
                        // ring. At d 22 the outer radius is 10.5 and the hole's about 4.56.
                        c.circle(d / 2.0, d / 2.0, d / 2.0 - 0.5 - d * 0.27, bg);
                    } else {
                        c.circle(d / 2.0, d / 2.0, d / 2.0 - 0.5, ring);
                        // The same method with a thinner rim: at d 22, bw is 2.75 and the hole's
                        // radius 7.75.
                        c.circle(d / 2.0, d / 2.0, d / 2.0 - 0.5 - bw, bg);
                    }
                } else {
                    double r = d / 4.0;
                    if (checked) {
                        c.rounded_rect(0.5, 0.5, d - 1.0, d - 1.0, r, fillc);
                        Rgba tc = detail::rgba(in, tick);
                        double th = std::max(2.0, d / 9.0);
                        // The tick is a short stroke down and a long one up that share their
                        // lowest point. At d 24 it runs from (6.24, 12.48) through (10.32, 16.56)
                        // to (18, 7.92).
                        c.line(d * 0.26, d * 0.52, d * 0.43, d * 0.69, th, tc);
                        c.line(d * 0.43, d * 0.69, d * 0.75, d * 0.33, th, tc);
                    } else {
                        c.rounded_rect(0.5, 0.5, d - 1.0, d - 1.0, r, ring);
                        // Clears the inside to the background, leaving a rim of bw. At d 24 a 17
                        // pixel square at 3.5 with radius 3 is cut from a 23 pixel one with radius
                        // 6.
                        c.rounded_rect(0.5 + bw, 0.5 + bw, d - 1.0 - 2 * bw, d - 1.0 - 2 * bw, std::max(0.0, r - bw), bg);
                    }
                }
                return c;
            });
        };
        Rgba onc = detail::rgba(in, on), overc = detail::rgba(in, over), rimc = detail::rgba(in, rim);
        std::string off = draw("off", false, rimc, onc);
        std::string off_hover = draw("off_hover", false, overc, onc);
        std::string off_dis = draw("off_dis", false, grey, grey);
        std::string sel = draw("on", true, rimc, onc);
        std::string sel_hover = draw("on_hover", true, rimc, overc);
        std::string sel_dis = draw("on_dis", true, grey, grey);
        // The first matching state wins, so the combined states must come before the single ones.
        // With "selected" on top, a checked mark would never show its disabled or hover look.
        std::string el = detail::image_element(in, key, off,
                                               {{"selected disabled", sel_dis},
                                                {"selected active", sel_hover},
                                                {"selected", sel},
                                                {"disabled", off_dis},
                                                {"active", off_hover}},
                                               Obj(0), Obj(0), "", "indicator");
        std::string cls = mark == Mark::Radio ? "Radiobutton" : "Checkbutton";
        using detail::node;
        Obj label = node(cls + ".label", {"-sticky", "nsew"});
        Obj focus = node(cls + ".focus", {"-side", "left", "-sticky", "w"}, label);
        // Indicator and focus ring sit side by side. The gap is part of the indicator's image, so
        // the ring encloses only the text.
        Obj inner = detail::spec({node(el, {"-side", "left", "-sticky", ""}), focus});
        in.call({"ttk::style", "layout", name, node(cls + ".padding", {"-sticky", "nsew"}, inner)});
        in.call({"ttk::style", "configure", name, "-background", outside, "-foreground", text, "-font", font, "-padding",
                 Obj::list({0, px(2)}), "-focuscolor", text, "-focusthickness", 1});
        in.call({"ttk::style", "map", name, "-foreground", Obj::list({"disabled", t.text_disabled}), "-background",
                 Obj::list({}), "-indicatorcolor", Obj::list({})});
    });
}

// Record behind one radio button; options.value is what the variable holds while this button is
// the chosen one.
struct RadioKind {
    RadioButtonOptions options;
    StringVar var;
};

// Record behind one check box; var holds the checked state.
struct CheckKind {
    CheckBoxOptions options;
    BoolVar var;
};

}  // namespace

RadioButton::RadioButton(const Widget& parent, const RadioButtonOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    // The empty checkmark colour resolves to the theme's and is not used in drawing a radio mark.
    std::string st = choice_style(in, Mark::Radio, o.font, o.text_color, o.fg_color, o.hover_color, o.border_color, "",
                                  outside);
    std::string path = detail::child_path(parent);
    auto kind = std::make_shared<RadioKind>();
    kind->options = o;
    // A caller's variable keeps its value, which decides what is selected at the start. A variable
    // of the button's own starts empty, so a button with a non-empty value starts unselected.
    kind->var = o.variable.valid() ? o.variable : StringVar("", &in);
    auto r = in.call({"ttk::radiobutton", path, "-style", st, "-text", detail::shown(o.text), "-variable",
                      kind->var.name(), "-value", o.value, "-takefocus", detail::TAKE_FOCUS});
    if (!r.ok) throw std::runtime_error("cannot create radio button: " + r.text());
    // A radio button has no fill of its own, so its recorded surface is the parent's colour.
    s_ = detail::register_window(in, path, outside);
    s_->kind = kind;
    std::weak_ptr<RadioKind> weak = kind;
    // The weak reference keeps the Tcl command from extending the record's life.
    std::string cmd = detail::own_command(*s_, "radio", [weak](const tk::Args&) {
        auto k = weak.lock();
        if (k && k->options.command) k->options.command();
    });
    in.call({path, "configure", "-command", Obj::list({cmd})});
    if (o.state == State::Disabled) in.call({path, "state", "disabled"});
}

// Writes the variable directly, so the command does not run, unlike with invoke().
void RadioButton::select() {
    LIVE(in);
    auto* k = s_->kind_as<RadioKind>();
    k->var.set(k->options.value);
}

// Compares the variable with this button's value, so buttons that share both report the same.
// False without a live window.
bool RadioButton::selected() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return false;
    auto* k = s_->kind_as<RadioKind>();
    return k->var.get() == k->options.value;
}

// As a click: Tk writes the variable and then runs the command, or does nothing when the button is
// disabled.
void RadioButton::invoke() {
    LIVE(in);
    in->call({s_->path, "invoke"});
}

void RadioButton::set_state(State state) {
    LIVE(in);
    in->call({s_->path, "state", state == State::Disabled ? "disabled" : "!disabled"});
}

CheckBox::CheckBox(const Widget& parent, const CheckBoxOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    std::string st = choice_style(in, Mark::Check, o.font, o.text_color, o.fg_color, o.hover_color, o.border_color,
                                  o.checkmark_color, outside, o.box_size);
    std::string path = detail::child_path(parent);
    auto kind = std::make_shared<CheckKind>();
    kind->options = o;
    // A caller's variable decides the initial state; the box's own starts unchecked.
    kind->var = o.variable.valid() ? o.variable : BoolVar(false, &in);
    // The on and off values are fixed at 1 and 0 to match the BoolVar behind the box.
    auto r = in.call({"ttk::checkbutton", path, "-style", st, "-text", detail::shown(o.text), "-variable",
                      kind->var.name(), "-onvalue", 1, "-offvalue", 0, "-takefocus", detail::TAKE_FOCUS});
    if (!r.ok) throw std::runtime_error("cannot create check box: " + r.text());
    s_ = detail::register_window(in, path, outside);
    s_->kind = kind;
    std::weak_ptr<CheckKind> weak = kind;
    std::string cmd = detail::own_command(*s_, "check", [weak](const tk::Args&) {
        auto k = weak.lock();
        if (k && k->options.command) k->options.command();
    });
    in.call({path, "configure", "-command", Obj::list({cmd})});
    if (o.state == State::Disabled) in.call({path, "state", "disabled"});
}

// Reads the linked variable, so writes made elsewhere are seen as well; false without a live
// window.
bool CheckBox::get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<CheckKind>()->var.get() : false;
}

// Sets the variable without running the command, as deselect() does; toggle() is the one that runs
// it.
void CheckBox::select() {
    LIVE(in);
    s_->kind_as<CheckKind>()->var.set(true);
}

void CheckBox::deselect() {
    LIVE(in);
    s_->kind_as<CheckKind>()->var.set(false);
}

// Tk flips the variable before it runs the command, so the command sees the new state.
void CheckBox::toggle() {
    LIVE(in);
    in->call({s_->path, "invoke"});
}

void CheckBox::set_state(State state) {
    LIVE(in);
    in->call({s_->path, "state", state == State::Disabled ? "disabled" : "!disabled"});
}

BoolVar CheckBox::variable() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<CheckKind>()->var : BoolVar();
}

}  // namespace zelvo::ui
