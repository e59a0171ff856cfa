// Stand-in for the processing page until it exists: it resets the run state as the real page
// does when shown, runs nothing, and offers the way back to the welcome page.
#include "ui/shell/page_factories.h"
#include "ui/shell/standin_page.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::ui {

namespace {

class Step4ProgressStandin : public StandinPage {
public:
    Step4ProgressStandin(const Widget& parent, ZelvorantApp& controller)
        : StandinPage(parent, controller, "Processing", "", "Finish", "Step0Welcome") {}
    bool has_on_show() const override { return true; }
    void on_show() override {
        ZelvorantApp& app = controller();
        app.cancel_requested = false;
        app.paused = false;
        app.missing_date_action.reset();
        app.failed_injection_files.clear();
        app.folder_ui_map.clear();
    }
};

}  // namespace

std::unique_ptr<Page> make_step4_progress(const Widget& parent, ZelvorantApp& controller) {
    return std::make_unique<Step4ProgressStandin>(parent, controller);
}

}  // namespace zelvo::ui
