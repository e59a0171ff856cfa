// Asking a question that may never return (a dead network mount, a handler that waits for the
// browser it started) without waiting longer than the caller can afford.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace zelvo::platform {

// Runs `ask` on a detached thread of its own and waits `timeout` at most for its answer: one that
// never comes keeps only that thread waiting. None when no answer came in time (an `ask` that
// throws gives none); throws when no thread can be started.
template <class Ask>
std::optional<std::invoke_result_t<Ask&>> answer_within(std::chrono::milliseconds timeout, Ask ask) {
    auto answer = std::make_shared<std::promise<std::invoke_result_t<Ask&>>>();
    auto result = answer->get_future();
    std::thread([ask = std::move(ask), answer]() mutable {
        try {
            answer->set_value(ask());
        } catch (...) {
        }
    }).detach();
    if (result.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace zelvo::platform
