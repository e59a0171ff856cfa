// The welcome page: logo, version, headline, the note to copy the phone's media first, and Start,
// which is held back until the update check has settled and no popup window is open.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/shell/page.h"
#include "ui/shell/start_gate.h"
#include "ui/widgets/controls.h"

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

private:
    void build_logo(int logo_width, const Pad& logo_pady);

    StartGate gate_;
    std::uint64_t chain_ = 0;  // a newer showing ends the looks of an older one
    Label logo_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::ui
