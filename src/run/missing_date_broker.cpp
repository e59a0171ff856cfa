#include "run/missing_date_broker.h"

#include <chrono>
#include <thread>

namespace zelvo::run {

std::string get_missing_date_action_safely(RunState& state, RunHost& host, const std::string& filename) {
    std::lock_guard decision(state.decision_lock);
    if (auto remembered = state.missing_date_action.get()) return *remembered;
    // Once the run is cancelled no question is opened: results still being handled take
    // "ignore" and stay on the list for the manual date fixes.
    if (state.cancel_requested.load()) return "ignore";

    auto holder = std::make_shared<AnswerHolder>();
    host.post_question(filename, holder);

    double interval_start = wall_clock_now();
    for (;;) {
        if (auto answer = holder->get()) return *answer;
        if (state.cancel_requested.load()) return "ignore";
        const double now = wall_clock_now();
        const double interval = now - interval_start;
        interval_start = now;
        {
            std::lock_guard count(state.count_lock);
            const std::size_t busy = state.active_worker_count ? state.active_worker_count() : 0;
            if (busy == 0) state.add_idle(interval);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace zelvo::run
