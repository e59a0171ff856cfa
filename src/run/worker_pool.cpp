/*
 * Runs jobs on worker threads that share one mutex-guarded queue, taking them first in, first out.
 * shutdown() raises stopping_ and joins the threads, which leave work() only when the queue is
 * empty.
 */
#include "run/worker_pool.h"

#include <algorithm>

namespace zelvo::run {

// Integer division gives 0 for 0 or 1 cores, which the max lifts to 1; 5 cores give 2.
int pool_size_for(unsigned cores) { return std::max(1, static_cast<int>(cores / 2)); }

int default_pool_size() { return pool_size_for(std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(int workers) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // An exception leaving a thread's function would call std::terminate.
        try {
            job();
        } catch (...) {
        }
    }
}

}  // namespace zelvo::run
