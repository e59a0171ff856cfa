#include "media/engine/durable_rounds.h"

#include <chrono>
#include <utility>

namespace zelvo {

namespace {

// A round waits this long for more files to come, or until this many wait.
constexpr auto GATHER = std::chrono::milliseconds(15);
constexpr std::size_t ROUND_FILES = 256;

}  // namespace

DurableRounds::DurableRounds() : thread_([this] { loop(); }) {}

DurableRounds::~DurableRounds() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (const auto& [id, handle] : handles_) close_file_system(handle);
}

void DurableRounds::add(const std::string& temp_path, std::function<void(bool durable)> then) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({temp_path, std::move(then)});
    }
    cv_.notify_all();
}

void DurableRounds::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        // The jobs that finish meanwhile join this round.
        cv_.wait_for(lock, GATHER, [&] { return stopping_ || waiting_.size() >= ROUND_FILES; });
        std::vector<Waiting> items(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
        waiting_.clear();
        lock.unlock();
        round(std::move(items));
        lock.lock();
    }
}

void DurableRounds::round(std::vector<Waiting> items) {
    // Per file system: flushed once when a handle on it was open before this round's files were
    // written; a file system met for the first time opens its handle now, and its files of this
    // round flush themselves, as a write error before the opening might not be reported.
    std::map<std::uint64_t, bool> flushed;
    std::vector<bool> durable(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto id = file_system_id(items[i].path);
        if (!id) continue;
        auto known = handles_.find(*id);
        if (known == handles_.end()) {
            if (int h = open_file_system(items[i].path); h >= 0) handles_.emplace(*id, h);
            flushed.emplace(*id, false);
            continue;
        }
        auto done = flushed.find(*id);
        if (done == flushed.end()) done = flushed.emplace(*id, flush_file_system(known->second)).first;
        durable[i] = done->second;
    }
    for (std::size_t i = 0; i < items.size(); ++i) items[i].then(durable[i]);
}

}  // namespace zelvo
