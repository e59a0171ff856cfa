// The processing page's log box as a handler of the program logger: records from any thread are
// batched (see LogBatcher) and put into the box on the GUI thread, which keeps its last 50,000
// characters, shows its end and stays read-only.
#pragma once

#include <memory>
#include <string>

#include "base/log.h"

namespace zelvo::ui {
class TextBox;
}
namespace zelvo::tk {
class Interp;
}

namespace zelvo {

class LogBatcher;

class GuiHandler : public log::Handler {
public:
    static constexpr long MAX_CHARS = 50000;

    // The page's use: the widget set's text box.
    explicit GuiHandler(const ui::TextBox& textbox);
    // Any Tk text widget by its path.
    explicit GuiHandler(std::string text_widget);

    // The bare message, on the logging thread; widget work happens on the GUI thread only.
    void emit(const log::Record& record) override;

private:
    std::shared_ptr<LogBatcher> batcher_;
};

// One batch into the text widget: state normal, insert at the end, keep the last MAX_CHARS
// characters (the widget's final line break counted), show the end, state disabled. Errors are
// ignored. GUI thread only.
void update_log_widget(tk::Interp& in, const std::string& text_widget, const std::string& text);

}  // namespace zelvo
