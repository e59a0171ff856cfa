// The question asked when a copy in the output folder has no capture date. The object keeps the
// answer after its window is gone; closing the window answers "ignore".
#pragma once

#include <string>

#include "base/constants.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class MissingDateDecisionDialog {
public:
    // Builds and shows the modal window and returns at once; the caller waits with win.wait()
    // and then reads result and remember.
    MissingDateDecisionDialog(const Widget& master, const std::string& filename, const Palette& colors);

    Toplevel win;
    std::string result = "ignore";  // "inject", "ignore" or "skip"
    bool remember = false;
};

}  // namespace zelvo::ui
