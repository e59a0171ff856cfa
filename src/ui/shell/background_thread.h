// A thread that nobody joins and that can be asked whether it is still running.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace zelvo::ui {

class BackgroundThread {
public:
    BackgroundThread() = default;
    // Starts `body` on a detached thread; any exception ends only that thread.
    explicit BackgroundThread(std::function<void()> body);
    bool started() const { return alive_ != nullptr; }
    bool is_alive() const { return alive_ && alive_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> alive_;
};

}  // namespace zelvo::ui
