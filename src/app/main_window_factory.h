// The one place that builds the program's main window.
#pragma once

#include <memory>

#include "ui/shell/app_main_window.h"

namespace zelvo {

// Builds the main window with its pages and shows it. Errors reach the caller as exceptions.
std::unique_ptr<MainWindow> create_main_window();

}  // namespace zelvo
