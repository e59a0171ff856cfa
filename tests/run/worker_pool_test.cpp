/*
 * Checks the worker pool, the batches that collect its jobs' results, and the rounds that flush
 * staged output before a job's end is reported. Latches and a stop flag fix the order of events,
 * so the expected results don't depend on thread timing. The usual path is to submit jobs, then
 * call next() until it comes back empty, which also shows that a batch ends when jobs were
 * cancelled, stopped or dropped. State that jobs share is atomic or under a mutex.
 */
#include "run/worker_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <set>

#include "support/temp_dir.h"

using namespace zelvo::run;

namespace {

TEST(WorkerPool, SizeIsHalfTheProcessorsAndAtLeastOne) {
    const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {16, 8}};
    // Half is rounded down, then raised to one: 3 gives 1, and so does 0, a processor count that
    // isn't known.
    for (const auto& [cores, workers] : cases) EXPECT_EQ(pool_size_for(cores), workers) << cores;
    EXPECT_GE(default_pool_size(), 1);
}

TEST(WorkerPool, ResultsComeInCompletionOrder) {
    WorkerPool pool(3);
    Batch<int> batch(pool);
    // Jobs 0 and 2 each wait on a latch of their own, so the test dictates the order 1, 2, 0. A
    // single worker would hang on job 0.
    std::latch first_may_end(1), third_may_end(1);
    batch.submit([&] {
        first_may_end.wait();
        return 0;
    });
    batch.submit([] { return 1; });
    batch.submit([&] {
        third_may_end.wait();
        return 2;
    });
    auto a = batch.next();
    ASSERT_TRUE(a);
    // The first member is the job's place in submission order, counted from 0, not its place among
    // the results.
    EXPECT_EQ(a->first, 1u);
    EXPECT_EQ(a->second, 1);
    third_may_end.count_down();
    auto b = batch.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->first, 2u);
    first_may_end.count_down();
    auto c = batch.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->first, 0u);
    EXPECT_FALSE(batch.next());
    EXPECT_EQ(batch.size(), 3u);
}

TEST(WorkerPool, CancelDropsJobsNotStartedAndKeepsTheRunningOnesResults) {
    WorkerPool pool(2);
    Batch<int> batch(pool);
    std::latch both_running(2), may_end(1);
    std::atomic<int> ran{0};
    for (int i = 0; i < 2; ++i)
        batch.submit([&, i] {
            ++ran;
            both_running.count_down();
            may_end.wait();
            return i;
        });
    for (int i = 2; i < 6; ++i)
        batch.submit([&, i] {
            ++ran;
            return i;
        });
    // Both workers are now held inside jobs 0 and 1, so jobs 2 to 5 can't have started. Cancelling
    // before may_end opens is what keeps a freed worker from picking one up.
    both_running.wait();
    EXPECT_EQ(batch.unfinished(), 6u);
    batch.cancel();
    may_end.count_down();

    std::vector<std::size_t> got;
    while (auto r = batch.next()) got.push_back(r->first);
    // The two released jobs may finish in either order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(batch.unfinished(), 0u);
}

// A job due to start after the stop answers true never starts; one that throws still has a result.
TEST(WorkerPool, AStopKeepsLaterJobsFromStartingAndAThrowingJobGivesItsResult) {
    // With one worker the jobs run one after another, so the stop set by job 1 is seen before job
    // 2 is due.
    WorkerPool pool(1);
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    Batch<std::string> batch(pool, [&] { return stop.load(); },
                             [](std::size_t index, const std::string& what) {
                                 return "job " + std::to_string(index) + " threw: " + what;
                             });
    batch.submit([&]() -> std::string {
        ++ran;
        throw std::runtime_error("disk gone");
    });
    batch.submit([&] {
        ++ran;
        stop = true;
        return std::string("stopped here");
    });
    for (int i = 0; i < 3; ++i)
        batch.submit([&] {
            ++ran;
            return std::string("never");
        });
    std::map<std::size_t, std::string> got;
    while (auto r = batch.next()) got[r->first] = r->second;
    EXPECT_EQ(got, (std::map<std::size_t, std::string>{{0, "job 0 threw: disk gone"}, {1, "stopped here"}}));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(batch.unfinished(), 0u);
}

TEST(WorkerPool, ShutdownWaitsForTheRunningJobs) {
    std::atomic<bool> ended{false};
    std::latch started(1);
    {
        WorkerPool pool(1);
        pool.submit([&] {
            started.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = true;
        });
        // Without this wait the pool could go before the job began, and nothing would be running
        // to wait for.
        started.wait();
    }
    EXPECT_TRUE(ended.load());
}

TEST(WorkerPool, AnEmptyBatchHasNothingToWaitFor) {
    WorkerPool pool(1);
    Batch<int> batch(pool);
    EXPECT_FALSE(batch.next());
}

// Staged jobs leave their workers once their output is finished; the rest runs after a round
// has flushed the file system, and only then does the result come back. A file system's first
// round does not vouch for files written before it held a handle: those flush themselves.
TEST(WorkerPool, StagedJobsEndAfterTheirRound) {
    zelvo::test::TempDir dir;
    WorkerPool pool(2);
    zelvo::DurableRounds rounds;
    std::mutex m;
    std::map<int, bool> finished;  // job -> whether it was told its file is durable
    auto stage = [&](int i) {
        return [&, i] {
            zelvo::Staged<int> s;
            // No temporary file and no finish step, so the result is ready without a round.
            if (i % 5 == 0) {
                s.result = i;  // ended without an output
                return s;
            }
            // This batch has no function to turn an exception into a result, so job 7 yields none,
            // yet next() must still come to an end.
            if (i == 7) throw std::runtime_error("a job that throws is dropped");
            s.temp_path = (dir / ("t" + std::to_string(i))).string();
            zelvo::test::write_file(s.temp_path, "data");
            s.finish = [&, i](bool durable) {
                std::lock_guard lock(m);
                // Finish must run once per job.
                EXPECT_FALSE(finished.count(i)) << i;
                finished[i] = durable;
                return i;
            };
            return s;
        };
    };
    auto collect = [](Batch<int>& batch) {
        std::set<int> got;
        while (auto r = batch.next()) got.insert(r->second);
        EXPECT_EQ(batch.unfinished(), 0u);
        return got;
    };
    // Drained before the second batch starts, so job 1 alone meets the first round and is told
    // false; jobs 2 to 39 share the same rounds and expect true.
    Batch<int> first(pool);
    first.submit_staged(stage(1), rounds);
    EXPECT_EQ(collect(first), (std::set<int>{1}));
    EXPECT_FALSE(finished.at(1));

    Batch<int> batch(pool);
    for (int i = 2; i < 40; ++i) batch.submit_staged(stage(i), rounds);
    std::set<int> want;
    for (int i = 2; i < 40; ++i)
        if (i != 7) want.insert(i);
    EXPECT_EQ(collect(batch), want);
    for (int i = 2; i < 40; ++i)
        if (i % 5 != 0 && i != 7) EXPECT_TRUE(finished.at(i)) << i;
}

TEST(WorkerPool, RoundsRunWhatWaitsBeforeTheyStop) {
    zelvo::test::TempDir dir;
    std::atomic<int> ran{0};
    {
        zelvo::DurableRounds rounds;
        for (int i = 0; i < 10; ++i) {
            const auto p = dir / ("t" + std::to_string(i));
            zelvo::test::write_file(p, "x");
            // The flag is ignored because the count alone matters here: leaving the block must run
            // all ten callbacks.
            rounds.add(p.string(), [&](bool) { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 10);
}

}  // namespace
