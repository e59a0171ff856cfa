/*
 * Runs a function on a detached thread and logs what it throws; object and thread share only a
 * flag, so either may end first.
 */
#include "ui/shell/background_thread.h"

#include <exception>
#include <string>
#include <thread>

#include "base/log.h"

namespace zelvo::ui {

BackgroundThread::BackgroundThread(std::function<void()> body)
    : alive_(std::make_shared<std::atomic<bool>>(true)) {
    std::thread([alive = alive_, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& e) {
            log::logger().error(std::string("Background thread error: ") + e.what());
        } catch (...) {
            log::logger().error("Background thread error: unknown error");
        }
        // Reached after an exception too, so is_alive turns false either way.
        alive->store(false);
    }).detach();
}

}  // namespace zelvo::ui
