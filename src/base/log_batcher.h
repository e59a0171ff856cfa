// Collects log messages from any thread and hands them over in batches: at once when more than
// 0.2 s have passed since the last hand-over or more than 50 wait, and otherwise once no record
// has come for 0.2 s, so the last records of a burst are never left waiting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class LogBatcher : public std::enable_shared_from_this<LogBatcher> {
public:
    using Clock = std::chrono::steady_clock;
    // Receives one batch: the waiting messages, each ending with a line break. Called under the
    // batcher's lock, so batches arrive in order; it must only queue the text and return.
    using HandOver = std::function<void(std::string text)>;
    // Runs `callback` once, `delay` from now, on any thread; must not call back before returning.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    using Now = std::function<Clock::time_point()>;

    static constexpr auto INTERVAL = std::chrono::milliseconds(200);
    static constexpr size_t MAX_WAITING = 50;
    static constexpr auto QUIET_TIME = std::chrono::milliseconds(200);

    // Make with std::make_shared: pending timers hold the batcher only weakly.
    LogBatcher(HandOver hand_over, Schedule schedule, Now now = Clock::now);

    // One record's bare message, from any thread.
    void add(std::string_view message);

    // Waiting messages (for tests and diagnostics).
    size_t waiting() const;

private:
    void flush_locked();
    void on_quiet_timer();
    void schedule_locked(std::chrono::milliseconds delay);

    HandOver hand_over_;
    Schedule schedule_;
    Now now_;
    mutable std::mutex mutex_;
    std::vector<std::string> buffer_;
    Clock::time_point last_update_;
    Clock::time_point last_record_;
    bool timer_pending_ = false;
};

}  // namespace zelvo
