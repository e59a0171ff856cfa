/*
 * Carries answers and idle time between threads without losing a write, and reads the wall clock.
 */
#include "run/run_host.h"

#include <chrono>

namespace zelvo::run {

void AnswerHolder::set(std::string action) {
    std::lock_guard lock(mutex_);
    // The first answer stands: a later set() or fail() changes nothing.
    if (!action_) action_ = std::move(action);
}
void AnswerHolder::fail() { set("ignore"); }
std::optional<std::string> AnswerHolder::get() const {
    std::lock_guard lock(mutex_);
    return action_;
}

void RunState::add_idle(double seconds) {
    double cur = accumulated_idle_time.load();
    // A failed exchange reloads `cur`, so the sum is formed again from the newest value.
    while (!accumulated_idle_time.compare_exchange_weak(cur, cur + seconds)) {
    }
}

double wall_clock_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace zelvo::run
