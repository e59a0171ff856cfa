/*
 * Gathers lines in a buffer under one mutex and joins them into a single text for the receiver.
 * Adding a line either flushes at once or makes sure that one timer is pending; the timer then
 * flushes, or sets itself again if records are still coming. The methods ending in _locked expect
 * the caller to hold the mutex.
 */
#include "base/log_batcher.h"

namespace zelvo {

LogBatcher::LogBatcher(HandOver hand_over, Schedule schedule, Now now)
    : hand_over_(std::move(hand_over)), schedule_(std::move(schedule)), now_(std::move(now)),
      last_update_(now_()), last_record_(last_update_) {}

void LogBatcher::add(std::string_view message) {
    std::lock_guard lock(mutex_);
    std::string line(message);
    line += '\n';
    buffer_.push_back(std::move(line));
    last_record_ = now_();
    // Both limits are strict: the 51st waiting line flushes, the 50th does not. A timer already
    // pending is left to run and does nothing if it finds the buffer empty.
    if (last_record_ - last_update_ > INTERVAL || buffer_.size() > MAX_WAITING) {
        flush_locked();
    } else if (!timer_pending_) {
        schedule_locked(QUIET_TIME);
    }
}

size_t LogBatcher::waiting() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

void LogBatcher::flush_locked() {
    if (buffer_.empty()) return;
    std::string text;
    size_t size = 0;
    for (const auto& s : buffer_) size += s.size();
    text.reserve(size);
    for (const auto& s : buffer_) text += s;
    buffer_.clear();
    last_update_ = now_();
    try {
        hand_over_(std::move(text));
    } catch (...) {
        // The batch is lost; logging goes on.
    }
}

void LogBatcher::schedule_locked(std::chrono::milliseconds delay) {
    timer_pending_ = true;
    try {
        schedule_(delay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->on_quiet_timer();
        });
    } catch (...) {
        timer_pending_ = false;  // no timer: the next record tries again
    }
}

void LogBatcher::on_quiet_timer() {
    std::lock_guard lock(mutex_);
    timer_pending_ = false;
    if (buffer_.empty()) return;
    auto quiet = now_() - last_record_;
    if (quiet >= QUIET_TIME) {
        flush_locked();
    } else {
        // Rounded up so that the timer does not fire a fraction too early: with the last record
        // 130.4 ms ago, 69.6 ms remain and 70 are asked for.
        schedule_locked(std::chrono::ceil<std::chrono::milliseconds>(QUIET_TIME - quiet));
    }
}

}  // namespace zelvo
