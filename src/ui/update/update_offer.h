// The update check as the main window runs it: the check on its thread, and a newer version offered
// in the update dialog on the GUI thread.
#pragma once

#include "ui/shell/app_handle.h"
#include "updater/update_settings.h"

namespace zelvo::updater {

// The thread body the main window starts, with the program's version, popup icon and secondary
// button style.
ui::UpdateCheckFn make_update_check(UpdateSettings settings);
ui::UpdateCheckFn default_update_check();

}  // namespace zelvo::updater
