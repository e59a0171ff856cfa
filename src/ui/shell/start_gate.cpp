/*
 * Counts the looks since the update check was last seen running and decides whether another is
 * needed.
 */
#include "ui/shell/start_gate.h"

namespace zelvo::ui {

StartGate::Next StartGate::look(bool update_check_alive, bool popup_open) {
    if (update_check_alive) {
        buffer_count_ = 0;
        return Next::LookAgain;
    }
    if (buffer_count_ < GATE_SETTLE_LOOKS) {
        ++buffer_count_;
        return Next::LookAgain;
    }
    // An open popup does not reset the count, so Start comes on at the first look that finds it
    // closed.
    if (popup_open) return Next::LookAgain;
    return Next::EnableStart;
}

}  // namespace zelvo::ui
