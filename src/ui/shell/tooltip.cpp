#include "ui/shell/tooltip.h"

#include <algorithm>

#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/screen.h"

namespace zelvo {

std::shared_ptr<ToolTip> ToolTip::attach(const ui::Widget& widget, std::string text) {
    std::shared_ptr<ToolTip> tip(new ToolTip(widget, std::move(text)));
    ui::Widget w = widget;
    w.bind("<Enter>", [tip](const ui::Event&) { tip->enter(); });
    w.bind("<Leave>", [tip](const ui::Event&) { tip->close(); });
    return tip;
}

std::shared_ptr<ToolTip> ToolTip::unbound(const ui::Widget& widget) {
    return std::shared_ptr<ToolTip>(new ToolTip(widget, ""));
}

void ToolTip::enter() {
    if (!widget_.exists()) return;
    show_beside(text_, widget_.root_x(), widget_.root_y(), widget_.root_y() + widget_.height());
}

void ToolTip::show_beside(std::string text, int left, int top, int bottom) {
    if (!widget_.exists()) return;
    close();
    text_ = std::move(text);
    tk::Interp& in = widget_.interp();

    static unsigned counter = 0;
    std::string parent = widget_.path() == "." ? "" : widget_.path();
    std::string tw = parent + ".zelvo_tooltip" + std::to_string(++counter);
    if (!in("toplevel", tw).ok) return;
    tw_ = tw;
    in("wm", "overrideredirect", tw, 1);
    tk::Obj font = tk::Obj::list({tk::Obj(tk::resolve_family(in, "Segoe UI")), tk::Obj(11), tk::Obj("normal")});
    std::string label = tw + ".text";
    in.call({"label", label, "-text", tk::display_text(text_), "-justify", "left", "-background", "#ffffe0",
             "-relief", "solid", "-borderwidth", 1, "-font", font});
    in("pack", label, "-ipadx", 5, "-ipady", 2);

    // The box's size is known once its label has measured its text.
    auto size = [&](const char* what) {
        auto r = in.call({"winfo", what, label});
        return r.ok ? static_cast<int>(r.value.as_int().value_or(0)) : 0;
    };
    const int box_w = size("reqwidth") + 10, box_h = size("reqheight") + 4;
    const tk::ScreenArea wa = tk::work_area(in);
    int x = left + 25;
    int y = bottom + 5;
    // Near the screen's bottom the box goes above the widget, clear of it; it never leaves the
    // screen on either side.
    if (y > wa.bottom() - 200 || y + box_h > wa.bottom()) y = top - 5 - box_h;
    x = std::clamp(x, wa.x, std::max(wa.x, wa.right() - box_w));
    y = std::clamp(y, wa.y, std::max(wa.y, wa.bottom() - box_h));
    in("wm", "geometry", tw, "+" + std::to_string(x) + "+" + std::to_string(y));
}

void ToolTip::close() {
    if (tw_.empty()) return;
    if (widget_.valid()) {
        tk::Interp& in = widget_.interp();
        if (in.window_exists(tw_)) in.destroy(tw_);
    }
    tw_.clear();
}

}  // namespace zelvo
