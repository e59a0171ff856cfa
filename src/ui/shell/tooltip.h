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

    // Shows the box: 25 pixels right of the widget's left edge, 5 below its bottom edge, or 40
    // above its top edge when that would come within 200 pixels of the screen's bottom. A box
    // still open from an earlier Enter is closed first, so none is left behind.
    void enter();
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
