/*
 * Decides when a widget needs a tooltip, then builds and places its window. The attach functions
 * bind pointer events whose handlers share ownership of the tooltip, and they all show text
 * through show_beside, which closes an open box, creates a borderless window, wraps text too wide
 * for the work area and picks a position inside it. tw_ holds the open window's path and is empty
 * otherwise, which makes close harmless at any time.
 */
#include "ui/shell/tooltip.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "tk/fonts.h"
#include "tk/interp.h"
#include "tk/screen.h"

namespace zelvo {

namespace {

// Where a line may break: after a path separator, else after a space.
std::size_t break_after(std::string_view fits) {
    // The separator stays at the end of the line: for "/home/user/pho" the last one is at 10, so
    // 11 is returned. One at position 0 is passed over, as it would leave a lone slash on a line.
    const std::size_t sep = fits.find_last_of("/\\");
    if (sep != std::string_view::npos && sep > 0) return sep + 1;
    const std::size_t space = fits.find_last_of(' ');
    if (space != std::string_view::npos && space > 0) return space + 1;
    return 0;
}

// The UTF-8 text in lines no wider than `limit` pixels, each line break kept; a line breaks where
// break_after allows, else between two characters.
std::string wrap_text(const std::string& text, int limit, const std::function<int(std::string_view)>& width) {
    std::string out;
    std::size_t start = 0;
    // The test includes text.size() so that a text ending in a newline keeps its empty last line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view rest(text.data() + start, end - start);
        // Each pass removes at least one character, so the loop ends even if a single character is
        // too wide. The limit must not be negative, because an empty rest has to fit.
        while (width(rest) > limit) {
            // The character boundaries, and the longest start of the line that fits (one
            // character at least).
            std::vector<std::size_t> ends;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so no boundary lies before
            // them. The bytes C3 A9 61 give the ends 2 and 3.
            for (std::size_t i = 1; i <= rest.size(); ++i)
                if (i == rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) ends.push_back(i);
            std::size_t lo = 0, hi = ends.size() - 1;
            while (lo < hi) {
                // Rounding up is needed for progress: with lo 0 and hi 1, rounding down would try
                // 0 again and again.
                const std::size_t mid = (lo + hi + 1) / 2;
                if (width(rest.substr(0, ends[mid])) <= limit) lo = mid;
                else hi = mid - 1;
            }
            std::size_t cut = break_after(rest.substr(0, ends[lo]));
            if (cut == 0) cut = ends[lo];
            out.append(rest.substr(0, cut));
            out += '\n';
            rest.remove_prefix(cut);
        }
        out.append(rest);
        if (end == text.size()) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

tk::Obj text_font(const ui::Widget& widget) {
    tk::Interp& in = widget.interp();
    const std::string& path = widget.path();
    // The call fails for a widget without a -font option and may give an empty value for one that
    // leaves it unset; both cases fall back to the style's font, then to Tk's default.
    auto own = in.call({path, "cget", "-font"});
    tk::Obj font = own.ok && !own.text().empty()
                       ? own.value
                       : in.call({"ttk::style", "lookup", in.text(path, "cget", "-style"), "-font"}).value;
    if (font.str().empty()) font = tk::Obj("TkDefaultFont");
    return font;
}

bool text_cut_off(const ui::Widget& widget) {
    if (!widget.exists()) return false;
    tk::Interp& in = widget.interp();
    return tk::measure_text(in, text_font(widget), in.text(widget.path(), "cget", "-text")) > widget.width();
}

std::shared_ptr<ToolTip> ToolTip::attach(const ui::Widget& widget, std::string text) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<ToolTip> tip(new ToolTip(widget, std::move(text)));
    ui::Widget w = widget;
    w.bind("<Enter>", [tip](const ui::Event&) { tip->enter(); });
    w.bind("<Leave>", [tip](const ui::Event&) { tip->close(); });
    return tip;
}

std::shared_ptr<ToolTip> ToolTip::attach_when_cut(const ui::Widget& widget, std::function<std::string()> whole_text,
                                                  bool above) {
    std::shared_ptr<ToolTip> tip(new ToolTip(widget, ""));
    ui::Widget w = widget;
    w.bind("<Enter>", [tip, whole_text = std::move(whole_text), above](const ui::Event&) {
        // Closed before the text is asked for, since an empty text returns early and would leave
        // an earlier box open.
        tip->close();
        if (!tip->widget_.exists()) return;
        std::string text = whole_text();
        if (text.empty()) return;
        const ui::Widget& at = tip->widget_;
        tip->show_beside(std::move(text), at.root_x(), at.root_y(), at.root_y() + at.height(), above);
    });
    w.bind("<Leave>", [tip](const ui::Event&) { tip->close(); });
    return tip;
}

std::shared_ptr<ToolTip> ToolTip::attach_rows(const ui::Widget& widget, RowAt row_at, Bind bind) {
    std::shared_ptr<ToolTip> tip(new ToolTip(widget, ""));
    if (!bind) bind = [w = widget](const std::string& sequence, std::function<void(const ui::Event&)> handler) mutable {
        w.bind(sequence, std::move(handler));
    };
    bind("<Motion>", [tip, row_at = std::move(row_at)](const ui::Event& e) {
        std::optional<TipRow> row = tip->widget_.exists() ? row_at(e.x, e.y) : std::nullopt;
        const std::string key = row && !row->text.empty() ? row->key : std::string();
        // Motion events come in streams, and this keeps the box from being rebuilt while the
        // pointer stays on one row. If the box could not be opened, tw_ is empty and the next
        // motion tries again.
        if (key == tip->row_ && (key.empty() || !tip->tw_.empty())) return;
        tip->close();
        tip->row_ = key;
        if (!key.empty()) tip->show_beside(row->text, row->left, row->top, row->bottom);
    });
    // The rows move under a still pointer when the list scrolls: the next motion shows the new one.
    auto hide = [tip](const ui::Event&) {
        tip->close();
        tip->row_.clear();
    };
    // X11 may report the wheel as buttons 4 and 5 instead of <MouseWheel>.
    for (const char* sequence : {"<Leave>", "<MouseWheel>", "<Button-4>", "<Button-5>", "<ButtonPress-1>"})
        bind(sequence, hide);
    return tip;
}

void ToolTip::enter() {
    if (!widget_.exists()) return;
    show_beside(text_, widget_.root_x(), widget_.root_y(), widget_.root_y() + widget_.height());
}

void ToolTip::show_beside(std::string text, int left, int top, int bottom, bool above) {
    if (!widget_.exists()) return;
    close();
    // `text` is a copy, so enter may pass text_ itself.
    text_ = std::move(text);
    tk::Interp& in = widget_.interp();

    static unsigned counter = 0;
    // The root's path is dropped to avoid a double dot: the root gives ".zelvo_tooltip7", a label
    // ".page.lbl" gives ".page.lbl.zelvo_tooltip7". The counter is shared by all tooltips, so no
    // name comes twice.
    std::string parent = widget_.path() == "." ? "" : widget_.path();
    std::string tw = parent + ".zelvo_tooltip" + std::to_string(++counter);
    if (!in("toplevel", tw).ok) return;
    // Set only once the window exists, so a failed creation counts as no box.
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
    const tk::ScreenArea wa = tk::work_area(in);
    if (size("reqwidth") + 10 > wa.width) {
        // Wider than the screen: in lines as wide as the screen allows, so that all of it shows.
        const std::string shown = tk::display_text(text_);
        int widest = 0;
        for (std::size_t start = 0; start <= shown.size();) {
            const std::size_t end = std::min(shown.find('\n', start), shown.size());
            widest = std::max(widest, tk::measure_text(in, font, std::string_view(shown).substr(start, end - start)));
            start = end + 1;
        }
        // What the box needs besides its text. With a requested width of 2010 and a widest line of
        // 2004 this is 16, so a work area of 1920 wraps at 1904.
        const int frame = size("reqwidth") + 10 - widest;
        const std::string lines = wrap_text(shown, std::max(1, wa.width - frame),
                                            [&](std::string_view t) { return tk::measure_text(in, font, t); });
        in.call({label, "configure", "-text", lines});
    }
    // The label's requested size leaves out the pack padding: 5 on each side makes 10, 2 above and
    // below makes 4.
    const int box_w = size("reqwidth") + 10, box_h = size("reqheight") + 4;
    int x = left + 25;
    // In a work area from 0 to 1040, a widget from 880 to 900 gives 905, which is past 840, so a
    // box 24 high goes to 880 - 5 - 24 = 851.
    int y = bottom + 5;
    // Near the screen's bottom the box goes above the widget, clear of it, as it does when asked
    // to where the screen has room above; it never leaves the screen on either side.
    if (y > wa.bottom() - 200 || y + box_h > wa.bottom() || (above && top - 5 - box_h >= wa.y)) y = top - 5 - box_h;
    // std::clamp needs its upper bound not below the lower one. The inner max ensures this for a
    // box larger than the work area, which then starts at the left or top edge.
    x = std::clamp(x, wa.x, std::max(wa.x, wa.right() - box_w));
    y = std::clamp(y, wa.y, std::max(wa.y, wa.bottom() - box_h));
    in("wm", "geometry", tw, "+" + std::to_string(x) + "+" + std::to_string(y));
}

void ToolTip::close() {
    if (tw_.empty()) return;
    // Destroying the widget takes the box, its child window, with it, so the window is looked up
    // before it is destroyed. The path is forgotten either way.
    if (widget_.valid()) {
        tk::Interp& in = widget_.interp();
        if (in.window_exists(tw_)) in.destroy(tw_);
    }
    tw_.clear();
}

}  // namespace zelvo
