// The welcome page: logo, version, headline, the note to copy the phone's media first, and Start,
// which is held back until the update check has settled and no popup window is open.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/shell/page.h"
#include "ui/shell/start_gate.h"
#include "ui/widgets/controls.h"

namespace vips {
class VImage;
}

namespace zelvo::ui {

class Step0Welcome : public Page {
public:
    Step0Welcome(const Widget& parent, ZelvorantApp& controller);
    ~Step0Welcome() override;

    bool has_on_show() const override { return true; }
    void on_show() override;
    // One look of the Start gate; re-arms itself until it enables Start.
    void wait_for_updater();
    // The Start button's command: refusals, tool check, one-time encoder probe, then the input page.
    void on_start();

    Button btn_start;
    int updater_buffer_count() const { return gate_.buffer_count(); }
    bool has_logo() const { return logo_.valid(); }
    // The picture gives way to the controls: it shrinks with the window, down to a small size.
    int min_height() override;

private:
    void build_logo(int logo_width, const Pad& logo_pady);
    // Redraws the picture as large as fits a page `page_height` pixels high, never above its first size.
    void fit_logo(int page_height);

    StartGate gate_;
    std::uint64_t chain_ = 0;  // a newer showing ends the looks of an older one
    Label logo_;
    std::shared_ptr<const vips::VImage> picture_;
    int logo_height_ = 0, logo_full_height_ = 0;
    int rest_height_ = 0;  // the page without its picture
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::ui
