// The modal popup shown while the input scan runs: a busy bar, the number of files found, the
// time elapsed and Cancel. Closing it from its title bar is the same as Cancel.
#pragma once

#include <cstdint>
#include <functional>

#include "base/constants.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class ScanningPopup {
public:
    ScanningPopup(const Widget& master, const Palette& colors, std::function<void()> cancel_command);
    // Shows the count and the whole seconds of `elapsed`; nothing once the window is gone.
    void update_status(std::int64_t count, double elapsed);

    Toplevel win;
    ProgressBar progress;
    Label lbl_status, lbl_time;
};

}  // namespace zelvo::ui
