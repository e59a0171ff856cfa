// The run's thread pool: a fixed number of workers that start jobs in the order they were
// submitted, and batches whose results are taken in the order the jobs complete.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/engine/durable_rounds.h"

namespace zelvo::run {

// max(1, cores / 2); `cores` 0 stands for a system that reports no count.
int pool_size_for(unsigned cores);
// The pool size for this machine.
int default_pool_size();

class WorkerPool {
public:
    explicit WorkerPool(int workers);
    // Waits for the jobs that are running; jobs not yet started still run first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(threads_.size()); }
    void submit(std::function<void()> job);
    // Lets every queued and running job end, then stops the workers.
    void shutdown();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The jobs of one folder. Results come back by the job's index in completion order; cancel(), or
// `stop` answering true when a job is due to start, keeps the jobs that have not started from
// ever running, while the running ones finish and their results still come back. A job that
// throws gives `on_throw`'s result for it (with the exception's text), or none without one.
template <class R>
class Batch {
public:
    using OnThrow = std::function<R(std::size_t index, const std::string& what)>;

    // `pending`, when given, counts the batch's unfinished jobs as well, for whoever shows them.
    explicit Batch(WorkerPool& pool, std::function<bool()> stop = {}, OnThrow on_throw = {},
                   std::atomic<int>* pending = nullptr)
        : pool_(pool), s_(std::make_shared<Shared>()) {
        s_->stop = std::move(stop);
        s_->on_throw = std::move(on_throw);
        s_->pending = pending;
    }

    // Returns the job's index (0, 1, ... in submission order).
    std::size_t submit(std::function<R()> fn) {
        const std::size_t index = add_job();
        auto s = s_;
        pool_.submit([s, index, fn = std::move(fn)] {
            if (dropped(*s, index)) return;
            std::string what;
            std::optional<R> r = attempt(fn, what);
            if (!r) r = thrown(*s, index, what);
            std::lock_guard lock(s->mutex);
            complete(*s, index, std::move(r));
        });
        return index;
    }

    // A job in two parts: `fn` on a worker, up to its output complete under a temporary name;
    // the rest once `rounds` has made that output durable together with others'. The worker
    // takes its next job meanwhile; the job counts as unfinished until its result is in.
    std::size_t submit_staged(std::function<Staged<R>()> fn, DurableRounds& rounds) {
        const std::size_t index = add_job();
        auto s = s_;
        pool_.submit([s, index, fn = std::move(fn), &rounds] {
            if (dropped(*s, index)) return;
            std::string what;
            std::optional<Staged<R>> staged = attempt(fn, what);
            if (!staged || staged->result || !staged->finish) {
                std::optional<R> r = staged && staged->result ? std::move(staged->result)
                                     : staged                 ? std::nullopt
                                                              : thrown(*s, index, what);
                std::lock_guard lock(s->mutex);
                complete(*s, index, std::move(r));
                return;
            }
            rounds.add(staged->temp_path, [s, index, finish = std::move(staged->finish)](bool durable) {
                std::string what;
                std::optional<R> r = attempt([&] { return finish(durable); }, what);
                if (!r) r = thrown(*s, index, what);
                std::lock_guard lock(s->mutex);
                complete(*s, index, std::move(r));
            });
        });
        return index;
    }

    // The next completed result, waiting for it; none once every job has finished or was
    // dropped and every result was taken.
    std::optional<std::pair<std::size_t, R>> next() {
        std::unique_lock lock(s_->mutex);
        s_->cv.wait(lock, [&] { return !s_->done.empty() || s_->unfinished == 0; });
        if (s_->done.empty()) return std::nullopt;
        auto r = std::move(s_->done.front());
        s_->done.pop_front();
        return r;
    }

    // Waits at most `limit` for a result to take or for every job to end; true when either holds
    // (next() then returns at once).
    template <class Rep, class Period>
    bool ready_within(std::chrono::duration<Rep, Period> limit) {
        std::unique_lock lock(s_->mutex);
        return s_->cv.wait_for(lock, limit, [&] { return !s_->done.empty() || s_->unfinished == 0; });
    }

    void cancel() {
        std::lock_guard lock(s_->mutex);
        s_->cancelled = true;
    }

    std::size_t size() const {
        std::lock_guard lock(s_->mutex);
        return s_->submitted;
    }
    // Jobs submitted that have neither finished nor been dropped.
    std::size_t unfinished() const {
        std::lock_guard lock(s_->mutex);
        return s_->unfinished;
    }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::pair<std::size_t, R>> done;
        std::size_t submitted = 0;
        std::size_t unfinished = 0;
        bool cancelled = false;
        std::function<bool()> stop;
        OnThrow on_throw;
        std::atomic<int>* pending = nullptr;
    };
    std::size_t add_job() {
        std::lock_guard lock(s_->mutex);
        ++s_->unfinished;
        if (s_->pending) s_->pending->fetch_add(1);
        return s_->submitted++;
    }
    // True, with the job counted as finished, when it must not start: the batch was cancelled or
    // its stop check says so.
    static bool dropped(Shared& s, std::size_t index) {
        std::lock_guard lock(s.mutex);
        if (!s.cancelled && !(s.stop && s.stop())) return false;
        s.cancelled = true;
        complete(s, index, std::nullopt);
        return true;
    }
    // `fn`'s value, or none with `what` saying what it threw.
    template <class F>
    static auto attempt(F&& fn, std::string& what) -> std::optional<decltype(fn())> {
        try {
            return fn();
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "unknown error";
        }
        return std::nullopt;
    }
    // The result of a job that threw, from `on_throw`; none without one.
    static std::optional<R> thrown(Shared& s, std::size_t index, const std::string& what) {
        if (!s.on_throw) return std::nullopt;
        try {
            return s.on_throw(index, what);
        } catch (...) {
            return std::nullopt;
        }
    }
    // With the mutex held.
    static void complete(Shared& s, std::size_t index, std::optional<R> r) {
        --s.unfinished;
        if (s.pending) s.pending->fetch_sub(1);
        if (r) s.done.emplace_back(index, std::move(*r));
        s.cv.notify_all();
    }

    WorkerPool& pool_;
    std::shared_ptr<Shared> s_;
};

}  // namespace zelvo::run
