/*
 * Supplies an update check that does nothing and reports nothing.
 */
#include "ui/shell/update_check_standin.h"

namespace zelvo::ui {

UpdateCheckFn default_update_check() {
    return [](ZelvorantApp&) {};
}

}  // namespace zelvo::ui
