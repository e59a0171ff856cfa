// The question asked when a copy in the output folder has no capture date. The object keeps the
// answer after its window is gone; closing the window answers "ignore".
#pragma once

#include <string>

#include "base/constants.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/variables.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class MissingDateDecisionDialog {
public:
    // Builds and shows the modal window and returns at once; the caller waits with win.wait()
    // and then reads result and remember.
    MissingDateDecisionDialog(const Widget& master, const std::string& filename, const Palette& colors);
    // The buttons call back into this object: a window still open goes with it.
    ~MissingDateDecisionDialog();

    // Stores the answer and closes the window.
    void set_res(const std::string& res);
    // Copies the box's value into remember.
    void on_check();

    Toplevel win;
    std::string result = "ignore";  // "inject", "ignore" or "skip"
    bool remember = false;

    BoolVar chk_var;
    CheckBox chk;
    Label message;
    Button btn_inject, btn_ignore, btn_skip;

    // True when the message is too tall even for a window as high as the screen and scrolls.
    bool message_scrolls() const { return message_scroll_.valid(); }

private:
    // Lets the window grow taller than its set size when the message needs it, and makes the
    // message scroll when the screen is not high enough, so that a long path never pushes the
    // answers out of sight.
    void fit_height();

    Frame content_, spacer_;
    LabelOptions message_options_;
    ScrollableFrame message_scroll_;
};

}  // namespace zelvo::ui
