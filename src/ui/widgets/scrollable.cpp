#include "ui/widgets/controls.h"
#include "ui/widgets/detail.h"
#include "ui/widgets/frames.h"

#include <algorithm>
#include <stdexcept>

namespace zelvo::ui {

using tk::Obj;

namespace {

struct ScrollKind {
    std::string canvas;
    std::string inner;
};

// Whether the canvas shows less than all of its content.
bool overflows(tk::Interp& in, const std::string& canvas) {
    auto v = in.call({canvas, "yview"}).value.elements();
    return v.size() == 2 && (v[0].as_double().value_or(0) > 0.0 || v[1].as_double().value_or(1) < 1.0);
}

// One binding for the whole application: the wheel scrolls the scrollable frame under the
// pointer, found by walking up from the window the event came to.
void bind_wheel(tk::Interp& in) {
    detail::Registry& reg = detail::registry(in);
    if (reg.wheel_bound) return;
    reg.wheel_bound = true;
    std::string cmd = in.create_command("wheel", [&in](const tk::Args& a) {
        if (a.size() < 3) return;
        std::string w = a[0].str();
        std::string cls = in.text("winfo", "class", w);
        // Widgets that scroll themselves keep the wheel.
        if (cls == "Text" || cls == "Treeview" || cls == "Listbox") return;
        int delta = static_cast<int>(a[1].as_int().value_or(0));
        std::string button = a[2].str();
        int steps = button == "4" ? -1 : button == "5" ? 1 : delta > 0 ? -1 : delta < 0 ? 1 : 0;
        if (steps == 0) return;
        auto& scrollables = detail::registry(in).scrollables;
        for (std::string p = w; !p.empty() && p != ".";) {
            auto it = scrollables.find(p);
            if (it != scrollables.end()) {
                if (overflows(in, it->second)) in.call({it->second, "yview", "scroll", steps * 3, "units"});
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
    kind->inner = kind->canvas + ".inner";
    s_->kind = kind;
    int inset = std::max(bw, r / 2);
    in.call({"canvas", kind->canvas, "-background", fill, "-highlightthickness", 0, "-borderwidth", 0, "-width",
             px(o.width), "-height", px(o.height), "-yscrollincrement", px(8)});
    in.call({"ttk::frame", kind->inner, "-style", detail::frame_style(in, fill, 0, 0, fill, fill)});
    in.call({kind->canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", kind->inner, "-tags", "inner"});
    in.call({"grid", kind->canvas, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", Obj::list({inset, 0}), "-pady",
             inset});
    in.call({"grid", "rowconfigure", path, 0, "-weight", 1});
    in.call({"grid", "columnconfigure", path, 0, "-weight", 1});
    ScrollBar sb(*this, {.width = 16, .fg_color = fill, .button_color = o.scrollbar_color,
                         .button_hover_color = o.scrollbar_hover_color});
    in.call({"grid", sb.path(), "-row", 0, "-column", 1, "-sticky", "ns", "-padx", Obj::list({0, std::max(bw, px(2))}),
             "-pady", inset});
    in.call({sb.path(), "configure", "-command", Obj::list({kind->canvas, "yview"})});
    in.call({kind->canvas, "configure", "-yscrollcommand", Obj::list({sb.path(), "set"})});

    // The content's height sets the scroll region; the canvas's width sets the content's width.
    std::weak_ptr<ScrollKind> weak = kind;
    std::string relayout = detail::own_command(*s_, "scroll_layout", [weak, &in](const tk::Args&) {
        auto k = weak.lock();
        if (!k) return;
        auto num = [&](const Obj& o) { return static_cast<int>(o.as_int().value_or(0)); };
        int cw = num(in.call({"winfo", "width", k->canvas}).value);
        int ch = num(in.call({"winfo", "height", k->canvas}).value);
        int ih = num(in.call({"winfo", "reqheight", k->inner}).value);
        in.call({k->canvas, "itemconfigure", "inner", "-width", cw});
        in.call({k->canvas, "configure", "-scrollregion", Obj::list({0, 0, cw, std::max(ih, ch)})});
        if (ih <= ch) in.call({k->canvas, "yview", "moveto", 0});
    });
    in.call({"bind", kind->inner, "<Configure>", relayout});
    in.call({"bind", kind->canvas, "<Configure>", relayout});
    // Children go into the inner frame; the wheel finds it through the registry.
    s_->content = kind->inner;
    detail::registry(in).scrollables[kind->inner] = kind->canvas;
    bind_wheel(in);
}

void ScrollableFrame::scroll_to(double fraction) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in) in->call({s_->kind_as<ScrollKind>()->canvas, "yview", "moveto", fraction});
}

std::pair<double, double> ScrollableFrame::view() const {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (!in) return {0.0, 1.0};
    auto v = in->call({s_->kind_as<ScrollKind>()->canvas, "yview"}).value.elements();
    if (v.size() != 2) return {0.0, 1.0};
    return {v[0].as_double().value_or(0), v[1].as_double().value_or(1)};
}

void ScrollableFrame::scroll_units(int units) {
    tk::Interp* in = s_ ? s_->live() : nullptr;
    if (in) in->call({s_->kind_as<ScrollKind>()->canvas, "yview", "scroll", units, "units"});
}

}  // namespace zelvo::ui
