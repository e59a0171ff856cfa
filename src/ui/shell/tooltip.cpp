#include "ui/shell/tooltip.h"

#include "tk/fonts.h"
#include "tk/interp.h"

namespace zelvo {

std::shared_ptr<ToolTip> ToolTip::attach(const ui::Widget& widget, std::string text) {
    std::shared_ptr<ToolTip> tip(new ToolTip(widget, std::move(text)));
    ui::Widget w = widget;
    w.bind("<Enter>", [tip](const ui::Event&) { tip->enter(); });
    w.bind("<Leave>", [tip](const ui::Event&) { tip->close(); });
    return tip;
}

void ToolTip::enter() {
    if (!widget_.exists()) return;
    close();
    tk::Interp& in = widget_.interp();
    const int x = widget_.root_x() + 25;
    const int y_below = widget_.root_y() + widget_.height() + 5;
    const int y_above = widget_.root_y() - 40;
    const int screen_h = in.screen_height();
    const int y = y_below > screen_h - 200 ? y_above : y_below;

    static unsigned counter = 0;
    std::string parent = widget_.path() == "." ? "" : widget_.path();
    std::string tw = parent + ".zelvo_tooltip" + std::to_string(++counter);
    if (!in("toplevel", tw).ok) return;
    tw_ = tw;
    in("wm", "overrideredirect", tw, 1);
    in("wm", "geometry", tw, "+" + std::to_string(x) + "+" + std::to_string(y));
    tk::Obj font = tk::Obj::list({tk::Obj(tk::resolve_family(in, "Segoe UI")), tk::Obj(11), tk::Obj("normal")});
    std::string label = tw + ".text";
    in.call({"label", label, "-text", tk::display_text(text_), "-justify", "left", "-background", "#ffffe0",
             "-relief", "solid", "-borderwidth", 1, "-font", font});
    in("pack", label, "-ipadx", 5, "-ipady", 2);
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
