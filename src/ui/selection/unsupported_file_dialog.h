// The question about files the program cannot convert: copy them unchanged or leave them out.
// Closing the window answers Skip.
#pragma once

#include <cstdint>
#include <string>

#include "base/constants.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

class UnsupportedFileWarningDialog {
public:
    // Builds and shows the modal window and returns; the caller waits with win.wait().
    UnsupportedFileWarningDialog(const Widget& master, const std::string& file_list_str, std::int64_t file_count,
                                 const Palette& colors);
    void finish(bool res);

    Toplevel win;
    bool result = false;  // true: Copy
    Label msg_main, msg_details;
    TextBox textbox;
    Button btn_continue, btn_abort;
};

}  // namespace zelvo::ui
