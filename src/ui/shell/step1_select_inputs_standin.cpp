// Stand-in for the input page until it exists.
#include "ui/shell/page_factories.h"
#include "ui/shell/standin_page.h"

namespace zelvo::ui {

std::unique_ptr<Page> make_step1_select_inputs(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<StandinPage>(parent, controller, "Step 1: Select Input Folders", "Step0Welcome",
                                         "Next Step", "Step2SelectOutput");
}

}  // namespace zelvo::ui
