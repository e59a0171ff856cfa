// Applying the program's icon file to a window.
#pragma once

#include <string>

namespace zelvo::ui {
class Window;
}

namespace zelvo {

// Sets the window's icon from the .ico file at `ico_path`: on Windows with `wm iconbitmap`; on
// X11, which cannot read .ico files, with `wm iconphoto` from the PNG image inside it. False, with
// nothing changed, when the file cannot be read, holds no usable image, or the window is gone.
bool apply_window_icon(ui::Window& window, const std::string& ico_path);

}  // namespace zelvo
