// The one place that builds the program's main window: the wizard.
#include "app/main_window_factory.h"
#include "ui/shell/app_main_window.h"
#include "ui/update/update_offer.h"

namespace zelvo {

std::unique_ptr<MainWindow> create_main_window() {
    return ui::make_zelvorant_main_window(updater::default_update_check());
}

}  // namespace zelvo
