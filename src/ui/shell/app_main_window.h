// The wizard window as the program's entry sees it: an interpreter of its own and the main window
// on it, behind the entry's main-window interface.
#pragma once

#include <memory>

#include "app/main_window_factory.h"

namespace zelvo::ui {

// Starts Tk and builds `ZelvorantApp`; errors reach the caller as exceptions.
std::unique_ptr<zelvo::MainWindow> make_zelvorant_main_window();

}  // namespace zelvo::ui
