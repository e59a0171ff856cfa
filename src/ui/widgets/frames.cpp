/*
 * Gives frames their look and lets the colour change later. frame_look resolves theme defaults and
 * transparency, frame_style turns the result into a cached ttk style, and Frame applies it to its
 * window. The options and the parent's surface are kept, so a colour change repeats the same
 * steps.
 */
#include "ui/widgets/frames.h"

#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace detail {

// The ttk style of a frame area: flat when square and borderless, else a nine-patch image.
std::string frame_style(tk::Interp& in, const std::string& fill, int radius_px, int border_px,
                        const std::string& border_color, const std::string& outside) {
    // No corner shows the outside colour here, so the fill alone is the key. The longer key below
    // contains "|" and stays distinct.
    if (radius_px <= 0 && border_px <= 0) {
        return style(in, fill, "TFrame", [&](const std::string& name) {
            in.call({"ttk::style", "configure", name, "-background", fill, "-borderwidth", 0, "-relief", "flat"});
        });
    }
    // The outside colour is painted into the image's corners, so it belongs in the key.
    std::string key = fill + "|" + std::to_string(radius_px) + "|" + std::to_string(border_px) + "|" + border_color +
                      "|" + outside;
    return style(in, key, "TFrame", [&](const std::string& name) {
        // With radius 10 and no border, b is 11 and the image 182 pixels wide, of which 160 can be
        // stretched.
        int b = std::max(radius_px, border_px) + 1;
        // ttk stretches an image element by tiling its middle: a wide middle keeps a large
        // frame to a few dozen tiles instead of one per pixel.
        int size = 2 * b + 160;
        std::string img = image(in, "frame|" + key, [&] {
            return raster::rounded_box(size, size, radius_px, border_px, rgba(in, fill), rgba(in, border_color),
                                       rgba(in, outside));
        });
        std::string el = image_element(in, "frame|" + key, img, {}, Obj(b), Obj(0));
        in.call({"ttk::style", "layout", name, detail::node(el, {"-sticky", "nsew"})});
        in.call({"ttk::style", "configure", name, "-background", fill});
    });
}

}  // namespace detail

namespace {

// What set_fg_color needs to rebuild the look; `outside` is read once, when the frame is made.
struct FrameKind {
    FrameOptions options;
    std::string outside;
};

struct FrameLook {
    std::string fill;
    std::string style;
};

// The fill and ttk style of a frame with options `o` filled with `color`.
FrameLook frame_look(tk::Interp& in, const FrameOptions& o, const std::string& color, const std::string& outside) {
    std::string fill = detail::pick_color(color, theme().frame_fg, outside);
    // A transparent frame with no radius of its own is square and, without a border, ends up in
    // the flat style that needs no image.
    int radius = color == TRANSPARENT && o.corner_radius < 0 ? 0 : detail::radius_or_default(o.corner_radius);
    std::string border_color = o.border_color.empty() ? theme().entry_border : o.border_color;
    std::string st = detail::frame_style(in, fill, px(radius), px(o.border_width), border_color, outside);
    return {fill, st};
}

}  // namespace

Frame::Frame(const Widget& parent, const FrameOptions& o) {
    tk::Interp& in = detail::interp_of(parent);
    std::string outside = detail::parent_surface(parent);
    FrameLook look = frame_look(in, o, o.fg_color, outside);
    std::string path = detail::child_path(parent);
    std::vector<Obj> words{"ttk::frame", path, "-style", look.style};
    // A size of 0 is left out, so ttk's default applies.
    if (o.width > 0) words.insert(words.end(), {"-width", px(o.width)});
    if (o.height > 0) words.insert(words.end(), {"-height", px(o.height)});
    auto r = in.call(words);
    if (!r.ok) throw std::runtime_error("cannot create frame: " + r.text());
    s_ = detail::register_window(in, path, look.fill);
    s_->kind = std::make_shared<FrameKind>(FrameKind{o, outside});
    // Children may be packed or gridded, so both managers are told to leave the size alone.
    if (!o.propagate) {
        in.call({"pack", "propagate", path, 0});
        in.call({"grid", "propagate", path, 0});
    }
}

void Frame::set_fg_color(const std::string& color) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return;
    const auto* k = s_->kind_as<FrameKind>();
    FrameLook look = frame_look(*in, k->options, color, k->outside);
    in->call({s_->path, "configure", "-style", look.style});
    // Must follow the style: it records the colour the area now shows. Existing children are not
    // restyled.
    s_->surface = look.fill;
}

}  // namespace zelvo::ui
