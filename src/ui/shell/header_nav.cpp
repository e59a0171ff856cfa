/*
 * Fills the header's step row in display order; "arrow" repeats, so a key does not identify one
 * entry.
 */
#include "ui/shell/header_nav.h"

namespace zelvo::ui {

const std::vector<NavItem> NAV_ITEMS = {
    {"Zelvorant", "LOGO"},
    {" Step 1 ", "Step1SelectInputs"},
    {"--->", "arrow"},
    {" Step 2 ", "Step2SelectOutput"},
    {"--->", "arrow"},
    {" Step 3 ", "Step3Settings"},
    {"--->", "arrow"},
    {" Processing", "Step4Progress"},
};

}  // namespace zelvo::ui
