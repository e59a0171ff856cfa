// Stand-ins for the date dialogs and the report until their own code is merged.
#include "ui/report/final_report.h"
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

void final_summary_standard(const RunReportInput&, const Palette&) {}

}  // namespace zelvo::ui
