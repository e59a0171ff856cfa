/*
 * Draws progress bars and scroll bars as ttk widgets whose look comes from generated images. For
 * each widget a style function turns options and theme into colours and pixel sizes, joins them
 * into a key, and under that key builds images, ttk elements and a layout. The constructor then
 * creates the Tk widget with that style and registers its window, through which the later calls
 * reach Tk. Scroll bars also keep their options, because attach needs the orientation to choose
 * the axis.
 */
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

// ---- Progress bar ------------------------------------------------------------------------

namespace {

// Length and thickness are taken along and across the bar, so width and height swap roles when it
// is vertical.
std::string progress_style(tk::Interp& in, const ProgressBarOptions& o, const std::string& outside) {
    const ThemeDefaults& t = theme();
    bool horizontal = o.orientation == Orientation::Horizontal;
    std::string trough = detail::pick_color(o.fg_color, t.progress_trough, outside);
    std::string bar = detail::pick_color(o.progress_color, t.progress_fg, outside);
    int length = std::max(8, px(horizontal ? o.width : o.height));
    int thick = std::max(2, px(horizontal ? o.height : o.width));
    // A negative radius asks for fully round ends: it becomes 1000 and is then cut to half the
    // thickness, so a bar 8 pixels thick gets 4.
    int r = std::min(px(o.corner_radius < 0 ? 1000 : o.corner_radius), thick / 2);
    // Image and element names are built from this key, so it must hold each value that changes the
    // drawing. With one left out, two different looks would claim the same names.
    std::string key = trough + "|" + bar + "|" + outside + "|" + std::to_string(length) + "|" + std::to_string(thick) +
                      "|" + std::to_string(r) + (horizontal ? "|h" : "|v");
    std::string base = horizontal ? "Horizontal.TProgressbar" : "Vertical.TProgressbar";
    return detail::style(in, key, base, [&](const std::string& name) {
        // The border is one pixel wider than the corner radius, which keeps the rounded ends out
        // of the stretched middle.
        int b = r + 1;
        // Troughs stretch along the bar; the bar image is a quarter of the length, the size of
        // the block that runs to and fro in indeterminate mode.
        int trough_len = 2 * b + 60;
        // With a length of 200 and a radius of 4, the border is 5, the trough image 70 and the bar
        // image 50 pixels long. For very short bars the first term wins and leaves 2 pixels
        // between the borders to stretch.
        int bar_len = std::max(2 * b + 2, length / 4);
        // `under` fills the corners outside the rounding, so it has to match what lies behind: the
        // parent's surface for the trough, the trough's colour for the bar.
        auto box = [&](const std::string& what, int len, const std::string& color, const std::string& under) {
            int w = horizontal ? len : thick, h = horizontal ? thick : len;
            return detail::image(in, "progress|" + what + "|" + key, [&] {
                return raster::rounded_box(w, h, r, 0, detail::rgba(in, color), {}, detail::rgba(in, under));
            });
        };
        std::string trough_img = box("trough", trough_len, trough, outside);
        std::string bar_img = box("bar", bar_len, bar, trough);
        // The order is left, top, right, bottom. Only the ends along the bar are fixed, since
        // across it the image already has the full thickness.
        Obj border = horizontal ? Obj::list({b, 0, b, 0}) : Obj::list({0, b, 0, b});
        std::string trough_el =
            detail::image_element(in, "progress|trough|" + key, trough_img, {}, border, Obj(0), "nsew", "trough");
        // The bar image fills whatever length ttk gives the bar.
        std::string bar_el =
            detail::image_element(in, "progress|bar|" + key, bar_img, {}, border, Obj(0), "nsew", "pbar");
        using detail::node;
        // Packing at the left or the bottom makes the bar grow rightwards or upwards.
        Obj pbar = node(bar_el, {"-side", horizontal ? "left" : "bottom", "-sticky", horizontal ? "ns" : "we"});
        in.call({"ttk::style", "layout", name, node(trough_el, {"-sticky", "nsew"}, pbar)});
        in.call({"ttk::style", "configure", name, "-background", outside, "-borderwidth", 0, "-thickness", thick});
    });
}

}  // namespace

ProgressBar::ProgressBar(const Widget& parent, const ProgressBarOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    std::string st = progress_style(in, o, outside);
    std::string path = detail::child_path(parent);
    bool horizontal = o.orientation == Orientation::Horizontal;
    // The length has the same floor of 8 pixels as in progress_style; the two must agree for the
    // bar image to be a quarter of the real length.
    auto r = in.call({"ttk::progressbar", path, "-style", st, "-orient", horizontal ? "horizontal" : "vertical",
                      "-length", std::max(8, px(horizontal ? o.width : o.height)), "-maximum", 100, "-value", 0.0,
                      "-mode", o.indeterminate ? "indeterminate" : "determinate"});
    // The window is registered only after Tk has created it, so a failure leaves nothing
    // registered.
    if (!r.ok) throw std::runtime_error("cannot create progress bar: " + r.text());
    s_ = detail::register_window(in, path, outside);
}

void ProgressBar::set(double fraction) {
    LIVE(in);
    // The range is 0..100: in indeterminate mode ttk moves the block one unit per step.
    in->call({s_->path, "configure", "-value", std::clamp(fraction, 0.0, 1.0) * 100.0});
}

// Undoes the scaling of set, so 50 comes back as 0.5. A window that is gone or a value that cannot
// be read gives 0.
double ProgressBar::get() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return 0.0;
    auto r = in->call({s_->path, "cget", "-value"});
    return r.ok ? r.value.as_double().value_or(0.0) / 100.0 : 0.0;
}

void ProgressBar::start() {
    LIVE(in);
    // The interval is in milliseconds: at one unit per step, the 100 units take about two seconds.
    in->call({s_->path, "start", 20});
}

void ProgressBar::stop() {
    LIVE(in);
    // In ttk, stopping also puts the value back to 0, so a fraction set earlier must be set again.
    in->call({s_->path, "stop"});
}

// Changes the mode alone; the movement is started and stopped separately.
void ProgressBar::set_indeterminate(bool on) {
    LIVE(in);
    in->call({s_->path, "configure", "-mode", on ? "indeterminate" : "determinate"});
}

// ---- Scroll bar --------------------------------------------------------------------------

namespace {

// The thumb is inset by a fifth of the thickness, at least 1 pixel, and its radius is half of what
// remains. A thickness of 16 gives an inset of 3 and a radius of 5. Both follow from the
// thickness, so the key needs only that.
std::string scrollbar_style(tk::Interp& in, const ScrollBarOptions& o, const std::string& outside) {
    const ThemeDefaults& t = theme();
    bool vertical = o.orientation == Orientation::Vertical;
    std::string trough = detail::pick_color(o.fg_color, std::string(TRANSPARENT), outside);
    std::string thumb = detail::pick_color(o.button_color, t.scrollbar_thumb, outside);
    std::string hover = detail::pick_color(o.button_hover_color, t.scrollbar_hover, outside);
    int thick = std::max(4, px(o.width));
    int inset = std::max(1, thick / 5);
    int r = (thick - 2 * inset) / 2;
    std::string key = trough + "|" + thumb + "|" + hover + "|" + std::to_string(thick) + (vertical ? "|v" : "|h");
    std::string base = vertical ? "Vertical.TScrollbar" : "Horizontal.TScrollbar";
    return detail::style(in, key, base, [&](const std::string& name) {
        int len = 2 * (r + inset) + 40;
        int w = vertical ? thick : len, h = vertical ? len : thick;
        // One flat colour without corners, so it can stretch freely and needs no border.
        std::string trough_img = detail::image(in, "sb|trough|" + key, [&] {
            return raster::Canvas(vertical ? thick : 64, vertical ? 64 : thick, detail::rgba(in, trough));
        });
        auto thumb_img = [&](const std::string& c) {
            // The colour is part of the image name because the key is the same for the normal and
            // the hover thumb.
            return detail::image(in, "sb|thumb|" + c + "|" + key, [&] {
                raster::Canvas cv(w, h, detail::rgba(in, trough));
                cv.rounded_rect(inset, inset, w - 2.0 * inset, h - 2.0 * inset, r, detail::rgba(in, c));
                return cv;
            });
        };
        std::string normal = thumb_img(thumb), over = thumb_img(hover);
        // Covers the inset, the rounding and one pixel more, so stretching a long thumb leaves its
        // ends in shape.
        int b = r + inset + 1;
        Obj border = vertical ? Obj::list({0, b, 0, b}) : Obj::list({b, 0, b, 0});
        std::string trough_el = detail::image_element(in, "sb|trough|" + key, trough_img, {}, Obj(0), Obj(0), "nsew",
                                                      "trough");
        // The hover image serves both while the pointer is over the thumb and while it is pressed.
        std::string thumb_el = detail::image_element(in, "sb|thumb|" + key, normal,
                                                     {{"pressed", over}, {"active", over}}, border, Obj(0), "nsew",
                                                     "thumb");
        using detail::node;
        Obj thumb_node = node(thumb_el, {"-expand", 1, "-sticky", "nsew"});
        // The layout names only trough and thumb, so the bar has no arrow buttons.
        in.call({"ttk::style", "layout", name, node(trough_el, {"-sticky", vertical ? "ns" : "ew"}, thumb_node)});
        in.call({"ttk::style", "configure", name, "-background", trough, "-arrowsize", 0});
    });
}

}  // namespace

ScrollBar::ScrollBar(const Widget& parent, const ScrollBarOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    std::string st = scrollbar_style(in, o, outside);
    std::string path = detail::child_path(parent);
    auto r = in.call({"ttk::scrollbar", path, "-style", st, "-orient",
                      o.orientation == Orientation::Vertical ? "vertical" : "horizontal"});
    if (!r.ok) throw std::runtime_error("cannot create scroll bar: " + r.text());
    s_ = detail::register_window(in, path, outside);
    // Kept with the window so that attach can look up the orientation later.
    s_->kind = std::make_shared<ScrollBarOptions>(o);
}

namespace detail {

// Links both ways: dragging the bar calls the target's view command, and the target reports its
// visible range to the bar's `set`. Tk appends the numbers to each command, and building the
// commands as lists keeps every path a single word.
void link_scrollbar(tk::Interp& in, const std::string& bar, const std::string& target, bool vertical) {
    in.call({bar, "configure", "-command", Obj::list({target, vertical ? "yview" : "xview"})});
    in.call({target, "configure", vertical ? "-yscrollcommand" : "-xscrollcommand", Obj::list({bar, "set"})});
}

}  // namespace detail

// Touches one axis of the target only, so a vertical and a horizontal bar can serve the same
// widget. A second bar for the same axis takes over the target's reports from the first.
void ScrollBar::attach(const Widget& target) {
    LIVE(in);
    bool vertical = s_->kind_as<ScrollBarOptions>()->orientation == Orientation::Vertical;
    detail::link_scrollbar(*in, s_->path, target.path(), vertical);
}

}  // namespace zelvo::ui
