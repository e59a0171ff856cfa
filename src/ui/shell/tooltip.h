// A short help text in a small pale-yellow box beside a widget while the pointer is over it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/widgets/widget.h"

namespace zelvo {

// The row of a list-like widget under the pointer (a row of a tree or list, a line of a text
// box): its whole text, given only while the widget shows it cut, and where the row lies.
struct TipRow {
    std::string key;    // the same while the pointer stays on the same row
    std::string text;   // the whole text; "" while the row shows it whole
    int left = 0, top = 0, bottom = 0;  // root coordinates
};

// The font a label or button draws its text in.
tk::Obj text_font(const ui::Widget& widget);

// True when a label or button is narrower than its one-line text: the widget cuts it.
bool text_cut_off(const ui::Widget& widget);

class ToolTip {
public:
    // The row at a point of the widget (its own coordinates); none where there is no row.
    using RowAt = std::function<std::optional<TipRow>(int x, int y)>;
    // Binds a handler to an event of the window that receives the pointer's motion.
    using Bind = std::function<void(const std::string& sequence, std::function<void(const ui::Event&)> handler)>;

    // Attaches the tooltip to the widget's "<Enter>" and "<Leave>" (next to the widget's own
    // handlers of them). The widget's bindings keep the tooltip alive: the caller need not.
    static std::shared_ptr<ToolTip> attach(const ui::Widget& widget, std::string text);
    // A tooltip with the whole text of a name the widget may show shortened: `whole_text()`,
    // asked as the pointer enters, gives it while the widget shows it cut and "" (no box) while
    // it shows it whole. `above` puts the box above the widget where there is room, clear of
    // what follows below it.
    static std::shared_ptr<ToolTip> attach_when_cut(const ui::Widget& widget, std::function<std::string()> whole_text,
                                                    bool above = false);
    // The same for each row of a list-like widget: while the pointer is over a row that the
    // widget shows cut, the row's whole text shows beside it. `bind` reaches the window that
    // gets the pointer's motion when that is not the widget itself (a text box's lines).
    static std::shared_ptr<ToolTip> attach_rows(const ui::Widget& widget, RowAt row_at, Bind bind = {});

    // Shows the box: 25 pixels right of the widget's left edge, 5 below its bottom edge, or 5
    // above its top edge when below would come within 200 pixels of the work area's bottom; moved
    // inside the work area when it would reach past an edge. A box still open from an earlier
    // Enter is closed first, so none is left behind.
    void enter();
    // The same for a part of the widget: `text` beside the screen area from `left`, `top` to
    // `bottom` (root coordinates), placed by the same rules; `above` turns the preference round.
    void show_beside(std::string text, int left, int top, int bottom, bool above = false);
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
    std::string row_;  // the row whose text is shown, for tooltips of rows
};

}  // namespace zelvo
