// Modal windows: input grabs, waiting for a window to close while events and posts keep
// running, and the list of a window's popup top-level windows.
#pragma once

#include <string>
#include <vector>

namespace zelvo::tk {

class Interp;

// Routes all input of the application to `path` (Tk's `grab set`); false when the window is
// not viewable yet and the grab could not be set even after it was mapped. The keyboard stays
// with the grab's window too (keep_keyboard_with_grab).
bool grab_set(Interp& in, const std::string& path);

// While a window of ours holds the grab, the keyboard focus that another window of the
// application takes (a click on the main window under a dialog) goes back to the grab's window,
// so that Escape and Tab work there at once. Once per interpreter; later calls do nothing.
void keep_keyboard_with_grab(Interp& in);
void grab_release(Interp& in, const std::string& path);

// Runs the event loop until the window `path` no longer exists (or the main window is gone
// or quit() was called). Posted callables and timers keep running meanwhile.
void wait_window(Interp& in, const std::string& path);

// Direct children of `parent` that are top-level windows, shown or hidden, leaving out the
// standard message and file dialogs (".__tk__*") and menus.
std::vector<std::string> popup_windows(Interp& in, const std::string& parent = ".");
bool has_popup_window(Interp& in, const std::string& parent = ".");

}  // namespace zelvo::tk
