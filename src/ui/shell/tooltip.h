// A short help text in a small pale-yellow box beside a widget while the pointer is over it.
#pragma once

#include <memory>
#include <string>

#include "ui/widgets/widget.h"

namespace zelvo {

class ToolTip {
public:
    // Attaches the tooltip to the widget's "<Enter>" and "<Leave>" (next to the widget's own
    // handlers of them). The widget's bindings keep the tooltip alive: the caller need not.
    static std::shared_ptr<ToolTip> attach(const ui::Widget& widget, std::string text);
    // A tooltip that its owner shows and hides itself (for parts of a widget, as rows of a tree).
    static std::shared_ptr<ToolTip> unbound(const ui::Widget& widget);

    // Shows the box: 25 pixels right of the widget's left edge, 5 below its bottom edge, or 5
    // above its top edge when below would come within 200 pixels of the work area's bottom; moved
    // inside the work area when it would reach past an edge. A box still open from an earlier
    // Enter is closed first, so none is left behind.
    void enter();
    // The same for a part of the widget: `text` beside the screen area from `left`, `top` to
    // `bottom` (root coordinates), placed by the same rules.
    void show_beside(std::string text, int left, int top, int bottom);
    // Hides the box when one is shown.
    void close();

    // The box's window path while one is shown, else "".
    const std::string& window() const { return tw_; }
    const std::string& text() const { return text_; }

private:
    ToolTip(const ui::Widget& widget, std::string text) : widget_(widget), text_(std::move(text)) {}

    ui::Widget widget_;
    std::string text_;
    std::string tw_;
};

}  // namespace zelvo
