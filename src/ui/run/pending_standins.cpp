// Stand-ins for the date dialogs until their own code is merged.
#include "ui/review/manual_fix_dialog.h"
#include "ui/review/missing_date_dialog.h"

namespace zelvo::ui {

MissingDateDecisionDialog::MissingDateDecisionDialog(const Widget& master, const std::string&, const Palette&)
    : win(master, {.title = "Zelvorant: Missing Date"}) {
    win.destroy();
}

ManualFixDialog::ManualFixDialog(const Widget& master, std::vector<std::string>, const Palette&)
    : win(master, {.title = "Zelvorant: Manual Date Fix"}) {
    win.destroy();
}

}  // namespace zelvo::ui
