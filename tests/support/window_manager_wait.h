// Waiting for the window manager to take a top-level window, for window tests under a real one
// (see managed_display.h). How long that takes depends only on how busy the machine is, so the
// wait ends on the window manager's own events, with a limit that is a safety net only.
#pragma once

#include <chrono>
#include <string>

#include "tk/interp.h"

namespace zelvo::test {

// The safety net of every wait for the window manager: minutes, for a machine loaded many times
// over; a window that is taken ends the wait at once.
inline constexpr std::chrono::milliseconds WINDOW_MANAGER_LIMIT = std::chrono::minutes(3);

// Whether the top-level window `path` exists and the window manager has taken it: its window is
// in the manager's frame, marked "normal" by the manager (WM_STATE), and shown.
bool window_managed(tk::Interp& in, const std::string& path);

// Handles events until window_managed(in, path) holds; false only when `limit` passed first.
bool wait_until_managed(tk::Interp& in, const std::string& path,
                        std::chrono::milliseconds limit = WINDOW_MANAGER_LIMIT);

}  // namespace zelvo::test
