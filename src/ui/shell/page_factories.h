// How the main window makes its five pages. Each page's own file defines its maker, so a page
// can be replaced without touching the window.
#pragma once

#include <memory>

#include "ui/shell/page.h"

namespace zelvo::ui {

std::unique_ptr<Page> make_step0_welcome(const Widget& parent, ZelvorantApp& controller);
std::unique_ptr<Page> make_step1_select_inputs(const Widget& parent, ZelvorantApp& controller);
std::unique_ptr<Page> make_step2_select_output(const Widget& parent, ZelvorantApp& controller);
std::unique_ptr<Page> make_step3_settings(const Widget& parent, ZelvorantApp& controller);
std::unique_ptr<Page> make_step4_progress(const Widget& parent, ZelvorantApp& controller);

}  // namespace zelvo::ui
