// Applying the program's icon file to a Tk top-level window.
#pragma once

#include <string>

struct Tcl_Interp;

namespace zelvo {

// Sets the icon of the top-level window `window` (a Tk path name such as ".") from the .ico file
// at `ico_path`: on Windows with `wm iconbitmap`; on X11, which cannot read .ico files, with
// `wm iconphoto` from the PNG image inside it. False, with nothing changed, when the file cannot be
// read, holds no usable image, or the window is gone.
bool apply_window_icon(Tcl_Interp* interp, const std::string& window, const std::string& ico_path);

}  // namespace zelvo
