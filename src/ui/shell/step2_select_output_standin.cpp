// Stand-in for the output page until it exists.
#include "ui/shell/page_factories.h"
#include "ui/shell/standin_page.h"

namespace zelvo::ui {

std::unique_ptr<Page> make_step2_select_output(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<StandinPage>(parent, controller, "Step 2: Select Output Folder", "Step1SelectInputs",
                                         "Next Step", "Step3Settings");
}

}  // namespace zelvo::ui
