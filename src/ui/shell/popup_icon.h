// Gives a newly opened dialog the program's icon, 200 ms later so that it replaces the one the
// widget set gives each new window once it is drawn.
#pragma once

#include <string>

namespace zelvo::ui {
class Window;
}

namespace zelvo {

// Schedules the icon from the icon file when that file exists; otherwise does nothing. Never
// fails: a window closed meanwhile or an unreadable file leaves the window's icon as it was.
void set_popup_icon(const ui::Window& window);

// What every dialog of the program does once its window exists: it takes all input of the
// application (modal), gets the palette's background `bg` and the program's icon.
void make_modal_dialog(ui::Window& window, const std::string& bg);

}  // namespace zelvo
