// The welcome page's hold on Start: each showing of the page begins a chain of looks, one every
// GATE_PERIOD_MS. Start comes on at the fourth look after the update check was last seen running,
// once no popup window of the main window is open; then the chain ends, so a popup that opens
// later leaves Start enabled.
#pragma once

namespace zelvo::ui {

inline constexpr int GATE_PERIOD_MS = 200;
inline constexpr int GATE_SETTLE_LOOKS = 3;

class StartGate {
public:
    enum class Next { LookAgain, EnableStart };

    // A new chain: the count of looks that found the update check over starts at 0.
    void restart() { buffer_count_ = 0; }
    Next look(bool update_check_alive, bool popup_open);
    int buffer_count() const { return buffer_count_; }

private:
    int buffer_count_ = 0;
};

}  // namespace zelvo::ui
