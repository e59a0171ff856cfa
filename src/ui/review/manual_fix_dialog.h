// The dialog after a run that lets the user type the capture dates still missing. The object
// keeps the typed dates after its window is gone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class ManualFixDialog {
public:
    // `failed_files`: output paths of the copies without a capture date, in the run's order.
    // Builds and shows the window and returns at once; the caller waits with win.wait() and
    // then reads result_data.
    ManualFixDialog(const Widget& master, std::vector<std::string> failed_files, const Palette& colors);

    Toplevel win;
    // Output path -> capture-date text ("YYYY:MM:DD 12:00:00"), in the dialog's order; empty
    // when the user goes on without dates.
    std::vector<std::pair<std::string, std::string>> result_data;
};

}  // namespace zelvo::ui
