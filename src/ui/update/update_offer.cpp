#include "ui/update/update_offer.h"

#include "base/constants.h"
#include "ui/shell/popup_icon.h"
#include "ui/shell/zelvorant_app.h"
#include "ui/update/update_dialog.h"
#include "updater/update_check.h"

namespace zelvo::updater {

namespace {

// Opens the dialog through the window's handle, so a window closed meanwhile is never reached.
class WindowUpdateHost : public UpdateHost {
public:
    explicit WindowUpdateHost(const ui::AppHandle& app) : app_(app) {}

    bool show_offer_later(int delay_ms, UpdateOffer offer) const override {
        return app_.after(delay_ms, [offer = std::move(offer)](ui::ZelvorantApp& app) {
            // The palette as it is when the dialog opens.
            UpdateAvailableDialog::open(app.window(), offer.current_version, offer.latest_version,
                                        offer.download_url, app.colors,
                                        [](const ui::Window& w) { set_popup_icon(w); }, BTN_SECONDARY,
                                        offer.settings);
        });
    }

private:
    const ui::AppHandle& app_;
};

}  // namespace

ui::UpdateCheckFn make_update_check(UpdateSettings settings) {
    return [settings = std::move(settings)](const ui::AppHandle& app) {
        run_update_check(WindowUpdateHost(app), std::string(APP_VERSION), settings);
    };
}

ui::UpdateCheckFn default_update_check() { return make_update_check(UpdateSettings{}); }

}  // namespace zelvo::updater
