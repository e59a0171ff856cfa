// The two small window helpers the shell's pages and dialogs use: the hover text of a widget and
// the program icon on a dialog.
#pragma once

#include <string>

#include "ui/widgets/widget.h"
#include "ui/widgets/windows.h"

namespace zelvo::ui {

void attach_tooltip(const Widget& widget, const std::string& text);
void apply_popup_icon(Window& window);

}  // namespace zelvo::ui
