// The one-time question whether the hardware H.264 encoders should be used as well. The object
// keeps the answer after its window is gone; closing the window answers No.
#pragma once

#include "base/constants.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class AdvancedEncoderDialog {
public:
    // Builds and shows the modal window and returns at once; the caller waits with win.wait().
    AdvancedEncoderDialog(const Widget& master, const Palette& colors);
    void on_yes();
    void on_no();

    Toplevel win;
    bool result = false;
};

}  // namespace zelvo::ui
