/*
 * Checks when waiting log lines are handed over as one batch: at once when more than 50 wait or
 * more than 200 ms have passed, otherwise by a timer after 200 ms without a record. The harness
 * supplies the clock, the timer and the receiver of batches, so most tests add records, advance
 * the time and fire due timers without sleeping. The last test adds from several threads and joins
 * them before it reads the result.
 */
#include "base/log_batcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand and a timer the test fires by hand.
struct Harness {
    // Atomic because the threaded test advances the clock while other threads read it through
    // now().
    std::atomic<LogBatcher::Clock::rep> ticks{0};
    // Guards batches and timers, which the batcher's callbacks fill on whichever thread they run.
    std::mutex mutex;
    std::vector<std::string> batches;
    std::vector<std::pair<LogBatcher::Clock::time_point, std::function<void()>>> timers;
    // Declared last, so this reference is dropped before the members that the callbacks use.
    std::shared_ptr<LogBatcher> batcher;

    Harness() {
        batcher = std::make_shared<LogBatcher>(
            [this](std::string text) {
                std::lock_guard lock(mutex);
                batches.push_back(std::move(text));
            },
            [this](std::chrono::milliseconds delay, std::function<void()> cb) {
                std::lock_guard lock(mutex);
                // Stores the due time on the hand-moved clock; nothing runs until run_timers finds
                // it due.
                timers.emplace_back(now() + delay, std::move(cb));
            },
            [this] { return now(); });
    }
    LogBatcher::Clock::time_point now() const {
        return LogBatcher::Clock::time_point(LogBatcher::Clock::duration(ticks.load()));
    }
    // The cast cuts off fractions of a tick, so a step of 1 ns counts only with a clock of
    // nanosecond ticks.
    void advance(std::chrono::nanoseconds d) { ticks += std::chrono::duration_cast<LogBatcher::Clock::duration>(d).count(); }
    // Fires the timers that are due, as an event loop would (newly set ones on a later round).
    void run_timers() {
        for (bool again = true; again;) {
            again = false;
            std::vector<std::function<void()>> due;
            {
                // Held only while due timers are collected. The callbacks run after it is
                // released, because a hand-over or a new timer locks this same mutex and would
                // deadlock.
                std::lock_guard lock(mutex);
                for (auto it = timers.begin(); it != timers.end();) {
                    if (it->first <= now()) {
                        due.push_back(std::move(it->second));
                        it = timers.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            // Any callback that ran asks for another pass, since it may have set a timer that is
            // already due.
            for (auto& cb : due) cb(), again = true;
        }
    }
    size_t count_lines() {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto& b : batches) n += static_cast<size_t>(std::count(b.begin(), b.end(), '\n'));
        return n;
    }
};

}  // namespace

TEST(LogBatcher, ABurstGoesOverInBatchesOf51AndTheRestAfterAQuietTime) {
    Harness h;
    for (int i = 0; i < 200; ++i) {
        h.advance(400us);  // 200 records within 0.1 s
        h.batcher->add("r" + std::to_string(i));
    }
    // 200 records make three batches of 51, which is 153 lines, and leave 47 waiting. They span
    // 200 x 0.4 = 80 ms, so the count and not the time triggers these.
    ASSERT_EQ(h.batches.size(), 3u);
    for (auto& b : h.batches) EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 51);
    EXPECT_TRUE(h.batches[0].starts_with("r0\nr1\n"));
    EXPECT_EQ(h.batcher->waiting(), 47u);

    // The last record came at 80 ms: 279 ms is still too early, and 280 ms is exactly due.
    h.advance(199ms);
    h.run_timers();
    EXPECT_EQ(h.batches.size(), 3u) << "still within the quiet time";
    h.advance(1ms);
    h.run_timers();
    ASSERT_EQ(h.batches.size(), 4u);
    EXPECT_EQ(std::count(h.batches[3].begin(), h.batches[3].end(), '\n'), 47);
    EXPECT_TRUE(h.batches[3].ends_with("r199\n"));
}

TEST(LogBatcher, TheTestsAreStrict) {
    Harness h;
    for (int i = 0; i < 50; ++i) h.batcher->add("x");
    EXPECT_TRUE(h.batches.empty()) << "exactly 50 waiting do not trigger a hand-over";
    Harness h2;
    h2.advance(200ms);
    h2.batcher->add("at exactly 0.2 s");
    EXPECT_TRUE(h2.batches.empty());
    h2.advance(1ns);
    // The record before is just 1 ns old, yet both lines go over, so the 200 ms are not measured
    // from the previous record.
    h2.batcher->add("just after");
    ASSERT_EQ(h2.batches.size(), 1u);
    EXPECT_EQ(h2.batches[0], "at exactly 0.2 s\njust after\n");
}

TEST(LogBatcher, RecordsFarApartAreEachHandedOverAtOnce) {
    Harness h;
    for (const char* m : {"one", "", "three"}) {
        h.advance(300ms);
        h.batcher->add(m);
    }
    EXPECT_EQ(h.batches, (std::vector<std::string>{"one\n", "\n", "three\n"}));
}

TEST(LogBatcher, TheQuietTimeCountsFromTheLastRecord) {
    Harness h;
    h.batcher->add("a");
    h.advance(150ms);
    h.batcher->add("b");
    h.advance(50ms);
    h.run_timers();  // 200 ms after "a", only 50 ms after "b"
    EXPECT_TRUE(h.batches.empty());
    // Now at 350 ms, which is 200 ms after "b".
    h.advance(150ms);
    h.run_timers();
    EXPECT_EQ(h.batches, std::vector<std::string>{"a\nb\n"});
    h.advance(1s);
    h.run_timers();
    EXPECT_EQ(h.batches.size(), 1u);
}

TEST(LogBatcher, AFailingHandOverLosesOnlyItsBatch) {
    std::vector<std::string> got;
    bool fail = true;
    // The timer drops its callback, so a batch can leave only from within add. The exception must
    // not escape add, or the test would end there.
    auto b = std::make_shared<LogBatcher>(
        [&](std::string t) {
            if (fail) throw std::runtime_error("post failed");
            got.push_back(t);
        },
        [](std::chrono::milliseconds, std::function<void()>) {});
    for (int i = 0; i < 51; ++i) b->add("lost");
    EXPECT_EQ(b->waiting(), 0u);
    fail = false;
    for (int i = 0; i < 51; ++i) b->add("kept");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::count(got[0].begin(), got[0].end(), '\n'), 51);
}

TEST(LogBatcher, EightThreadsLoseNothingAndNeverMixLines) {
    Harness h;
    constexpr int THREADS = 8, PER_THREAD = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // Each thread does this 21 times, so all eight move the clock by 168 ms, which
                // stays below the 200 ms limit. During the run the count alone triggers
                // hand-overs.
                if (i % 97 == 0) h.advance(1ms);
                h.batcher->add("thread " + std::to_string(t) + " record " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) th.join();
    h.advance(1s);
    h.run_timers();
    EXPECT_EQ(h.batcher->waiting(), 0u);

    std::string all;
    for (auto& b : h.batches) all += b;
    std::istringstream in(all);
    std::vector<int> next(THREADS, 0);
    size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d record %d", &t, &i), 2) << line;
        // Rebuilds the line from its numbers, because sscanf would accept extra text after the
        // second one.
        ASSERT_EQ(line, "thread " + std::to_string(t) + " record " + std::to_string(i));
        ASSERT_EQ(i, next[t]) << "records of one thread keep their order";
        ++next[t];
    }
    EXPECT_EQ(lines, size_t(THREADS * PER_THREAD));
}
