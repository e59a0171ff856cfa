#include "tk/interp.h"
#include "tk/post.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zelvo::tk {
namespace {

std::unique_ptr<Interp> bare() {
    auto started = Interp::create({.with_tk = false});
    EXPECT_TRUE(started.interp) << started.error;
    return std::move(started.interp);
}

// Runs the loop until `done` or a generous limit.
template <class F>
void pump(Interp& in, F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until)
        if (!in.do_one_event(false)) std::this_thread::yield();
}

TEST(PostToGui, ManyThreadsEveryCallableOnceInOrderWithoutBlocking) {
    auto in = bare();
    constexpr int THREADS = 8, POSTS = 10000;
    std::vector<std::vector<int>> seen(THREADS);
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < THREADS; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < POSTS; ++i)
                if (!post_to_gui([&seen, t, i] { seen[t].push_back(i); })) ++refused;
        });
    // The GUI thread runs no event while they post: every poster finishes on its own.
    for (auto& p : posters) p.join();
    EXPECT_EQ(refused, 0);
    size_t total = 0;
    pump(*in, [&] {
        total = 0;
        for (auto& s : seen) total += s.size();
        return total == static_cast<size_t>(THREADS) * POSTS;
    });
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(POSTS)) << "thread " << t;
        for (int i = 0; i < POSTS; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
    // Nothing runs twice.
    for (int i = 0; i < 50; ++i) in->do_one_event(false);
    total = 0;
    for (auto& s : seen) total += s.size();
    EXPECT_EQ(total, static_cast<size_t>(THREADS) * POSTS);
}

// Tk waits for itself: while a window is being mapped it services window events, and its
// scripts run whole passes with `update` and `vwait`. Posted work never runs there, where it
// could destroy a window under Tk's hands, but from the program's own loop right after.
TEST(PostToGui, NeverRunsInsideWaitsOfTclOrTk) {
    auto in = bare();
    int ran = 0;
    std::thread([&] {
        post_to_gui([&] { ++ran; });
        post_to_gui_after(10, [&] { ++ran; });
    }).join();
    while (Tcl_ServiceEvent(TCL_WINDOW_EVENTS)) {
    }
    EXPECT_EQ(ran, 0) << "ran while a window was being mapped";
    EXPECT_TRUE(in->call({"update"}).ok);
    EXPECT_EQ(ran, 0) << "ran inside update";
    EXPECT_TRUE(in->call({"after", "50", "set ::zelvo_done 1"}).ok);
    EXPECT_TRUE(in->call({"vwait", "::zelvo_done"}).ok);
    EXPECT_EQ(ran, 0) << "ran inside vwait";
    pump(*in, [&] { return ran == 2; });
    EXPECT_EQ(ran, 2);
}

TEST(PostToGui, DelayedPostsWaitTheirTime) {
    auto in = bare();
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ran_at;
    bool ran = false, quick = false;
    std::thread([&] {
        post_to_gui_after(150, [&] {
            ran = true;
            ran_at = std::chrono::steady_clock::now();
        });
        post_to_gui([&] { quick = true; });
    }).join();
    pump(*in, [&] { return ran; });
    EXPECT_TRUE(quick);
    ASSERT_TRUE(ran);
    // Tcl's timers count whole milliseconds on a clock of their own, so a delay can end a
    // fraction of a millisecond before the steady clock says it has passed.
    EXPECT_GE(ran_at - start, std::chrono::milliseconds(149));
}

TEST(PostToGui, AfterTheInterpreterIsGonePostsAreDropped) {
    auto counter = std::make_shared<int>(0);
    {
        auto in = bare();
        // Queued but never run by this interpreter.
        post_to_gui([counter] { ++*counter; });
    }
    // No interpreter: refused, and the callable (with what it holds) is let go.
    bool accepted = post_to_gui([counter] { ++*counter; });
    EXPECT_FALSE(accepted);
    auto next = bare();
    for (int i = 0; i < 20; ++i) next->do_one_event(false);
    EXPECT_EQ(*counter, 0);
    EXPECT_EQ(counter.use_count(), 1);
    // The new interpreter takes posts of its own.
    post_to_gui([counter] { ++*counter; });
    pump(*next, [&] { return *counter == 1; });
    EXPECT_EQ(*counter, 1);
}

TEST(PostToGui, AFailingCallableIsReportedAndTheRestRun) {
    test::LogCapture program;
    test::LogCapture log(log::root_logger());
    auto in = bare();
    int after = 0;
    std::thread([&] {
        post_to_gui([] { throw std::runtime_error("posted failure"); });
        post_to_gui([&] { ++after; });
    }).join();
    pump(*in, [&] { return after == 1; });
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.contains("Exception in Tk callback (post_to_gui): posted failure"));
    EXPECT_FALSE(program.contains("Exception in Tk callback (post_to_gui): posted failure"));
}

}  // namespace
}  // namespace zelvo::tk
