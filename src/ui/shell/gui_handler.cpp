/*
 * Carries log messages to a Tk text widet in batches: emit feeds the batcher, whose text and
 * timers are both posted to the GUI thread. The widget is known only by its path, so a batch may
 * arrive after it has gone.
 */
#include "ui/shell/gui_handler.h"

#include "base/log_batcher.h"
#include "tk/interp.h"
#include "tk/post.h"

namespace zelvo {

void update_log_widget(tk::Interp& in, const std::string& w, const std::string& text) {
    try {
        if (!in.window_exists(w)) return;
        // A disabled text widget ignores insert and delete.
        in(w, "configure", "-state", "normal");
        in(w, "insert", "end", tk::display_text(text));
        // At a count of 50300, the deletion removes the first 300 characters.
        auto count = in(w, "count", "-chars", "1.0", "end");
        if (count.ok && count.value.as_int().value_or(0) > GuiHandler::MAX_CHARS)
            in(w, "delete", "1.0", "end-" + std::to_string(GuiHandler::MAX_CHARS) + "c");
        in(w, "see", "end");
        in(w, "configure", "-state", "disabled");
    } catch (...) {
        // The box misses this batch; the next one is tried as usual.
    }
}

GuiHandler::GuiHandler(std::string text_widget) {
    batcher_ = std::make_shared<LogBatcher>(
        [w = std::move(text_widget)](std::string text) {
            tk::post_to_gui([w, text = std::move(text)] {
                // Without a current interpreter the batch is dropped.
                if (tk::Interp* in = tk::Interp::current()) update_log_widget(*in, w, text);
            });
        },
        [](std::chrono::milliseconds delay, std::function<void()> callback) {
            tk::post_to_gui_after(static_cast<int>(delay.count()), std::move(callback));
        });
}

void GuiHandler::emit(const log::Record& record) { batcher_->add(record.message); }

}  // namespace zelvo
