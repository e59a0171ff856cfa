/*
 * Drives a ttk label and keeps what Tk cannot give back: the text as given, the creation options
 * and a reference to the photo. The constructor creates the Tk widget, registers it and attaches
 * that state, which the later calls reach through the shared window state. Tk is sent a display
 * form of the text, so text() answers from the C++ copy. A new text or image is configured first
 * and the minimum size fitted afterwards, because the fit measures the content Tk has at that
 * moment.
 */
#include "tk/photo.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

// The options stay for their width and height, which later refits need again. Tk knows the photo
// by name only, so the pointer here keeps it alive while the label shows it.
struct LabelKind {
    LabelOptions options;
    std::string text;
    std::shared_ptr<tk::Photo> image;
};

// A label's width and height are minimums: padding makes up what the content lacks.
void fit_min_size(tk::Interp& in, const std::string& path, int width_px, int height_px) {
    if (width_px <= 0 && height_px <= 0) return;
    // ttk counts padding in the requested size, so the old padding has to go before measuring;
    // otherwise a second fit would take it for content.
    in.call({path, "configure", "-padding", 0});
    auto req = [&](const char* what) {
        auto r = in.call({"winfo", what, path});
        return static_cast<int>(r.value.as_int().value_or(0));
    };
    int padx = width_px > 0 ? std::max(0, width_px - req("reqwidth")) : 0;
    int pady = height_px > 0 ? std::max(0, height_px - req("reqheight")) : 0;
    // The order is left, top, right, bottom, and an odd pixel goes to the right or bottom. A
    // minimum of 100 and a requested width of 63 leave 37: 18 on the left, 19 on the right.
    in.call({path, "configure", "-padding",
             Obj::list({padx / 2, pady / 2, padx - padx / 2, pady - pady / 2})});
}

}  // namespace

Label::Label(const Widget& parent, const LabelOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string surface = detail::parent_surface(parent);
    std::string bg = detail::pick_color(o.fg_color, std::string(TRANSPARENT), surface);
    std::string path = detail::child_path(parent);
    std::vector<Obj> w{"ttk::label", path, "-text", detail::shown(o.text), "-background", bg, "-foreground",
                       o.text_color.empty() ? theme().text : o.text_color, "-font", detail::font_value(in, o.font),
                       "-anchor", o.anchor, "-justify", o.justify, "-wraplength", px(o.wraplength), "-compound",
                       o.compound};
    if (o.image) w.insert(w.end(), {"-image", o.image->name()});
    auto r = in.call(w);
    if (!r.ok) throw std::runtime_error("cannot create label: " + r.text());
    s_ = detail::register_window(in, path, bg);
    s_->kind = std::make_shared<LabelKind>(LabelKind{o, o.text, o.image});
    fit_min_size(in, path, px(o.width), px(o.height));
}

void Label::set_text(const std::string& text) {
    LIVE(in);
    auto* k = s_->kind_as<LabelKind>();
    k->text = text;
    in->call({s_->path, "configure", "-text", detail::shown(text)});
    fit_min_size(*in, s_->path, px(k->options.width), px(k->options.height));
}

std::string Label::text() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    return in ? s_->kind_as<LabelKind>()->text : std::string();
}

void Label::set_text_color(const std::string& color) {
    LIVE(in);
    in->call({s_->path, "configure", "-foreground", color.empty() ? theme().text : color});
}

void Label::set_font(const Font& font) {
    LIVE(in);
    in->call({s_->path, "configure", "-font", detail::font_value(*in, font)});
}

void Label::set_wraplength(int units) {
    LIVE(in);
    in->call({s_->path, "configure", "-wraplength", px(units)});
}

void Label::set_image(std::shared_ptr<tk::Photo> image) {
    LIVE(in);
    auto* k = s_->kind_as<LabelKind>();
    // A null photo passes an empty name, which in Tk takes the image off the label.
    in->call({s_->path, "configure", "-image", image ? image->name() : std::string()});
    k->image = std::move(image);  // the old photo goes only once the label no longer shows it
    fit_min_size(*in, s_->path, px(k->options.width), px(k->options.height));
}

}  // namespace zelvo::ui
