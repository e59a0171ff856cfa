/*
 * Asks what to do with a photo that has no date and checks which answer comes back. The call
 * returns a remembered answer at once; otherwise it hands the host an AnswerHolder and blocks
 * until that is set, fails or the run is cancelled, the last two giving "ignore". The tests play
 * the user through on_question, and read the idle time the wait adds to the run's state.
 */
#include "run/missing_date_broker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "run/run_host_fixture.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Blocks the calling thread, so tests that must act during the wait call it through std::async.
std::string ask(WindowlessRun& w) { return run::get_missing_date_action_safely(w.state, w.host, "/out/a.jpg"); }

TEST(MissingDateBroker, TheRememberedAnswerIsReturnedWithoutAQuestion) {
    WindowlessRun w;
    w.remembered = "skip";
    EXPECT_EQ(ask(w), "skip");
    EXPECT_TRUE(w.host.questions.empty());
    EXPECT_EQ(w.state.accumulated_idle_time.load(), 0.0);
}

TEST(MissingDateBroker, TheAnswerComesFromTheHost) {
    for (const char* answer : {"inject", "ignore", "skip"}) {
        WindowlessRun w;
        w.host.on_question = [answer](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set(answer); };
        EXPECT_EQ(ask(w), answer);
        EXPECT_EQ(w.host.questions, std::vector<std::string>{"/out/a.jpg"});
    }
}

TEST(MissingDateBroker, AQuestionThatCannotBeShownAnswersIgnore) {
    WindowlessRun w;
    w.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->fail(); };
    EXPECT_EQ(ask(w), "ignore");
}

TEST(MissingDateBroker, ACancelEndsTheWaitWithIgnore) {
    WindowlessRun w;
    std::shared_ptr<run::AnswerHolder> kept;
    // The holder is kept but never answered, so only the cancel can end the wait; if it went
    // unnoticed, answer.get() below would hang.
    w.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) { kept = h; };
    auto answer = std::async(std::launch::async, [&] { return ask(w); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    w.cancel = true;
    EXPECT_EQ(answer.get(), "ignore");

    // Once cancelled, no further question opens.
    EXPECT_EQ(ask(w), "ignore");
    EXPECT_EQ(w.host.questions.size(), 1u);
}

TEST(MissingDateBroker, TheWaitIsIdleOnlyWhileNoOtherJobWorks) {
    for (std::size_t busy : {std::size_t{0}, std::size_t{2}}) {
        WindowlessRun w;
        w.state.active_worker_count = [busy] { return busy; };
        w.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
            // Answers from another thread so that the wait has a measurable length. The lambda
            // holds its own shared_ptr, which keeps the holder alive in the detached thread.
            std::thread([h] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                h->set("ignore");
            }).detach();
        };
        EXPECT_EQ(ask(w), "ignore");
        if (busy == 0)
            EXPECT_GT(w.state.accumulated_idle_time.load(), 0.0);
        else
            EXPECT_EQ(w.state.accumulated_idle_time.load(), 0.0);
    }
}

TEST(MissingDateBroker, OneQuestionAtATime) {
    WindowlessRun w;
    std::atomic<int> open{0}, most{0};
    w.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        most = std::max(most.load(), ++open);
        std::thread([h, &open] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Must come before the answer: set() lets the next question open, which would
            // otherwise be counted as a second one. It is also the thread's last use of `open`, a
            // local that may be gone once both calls have returned.
            --open;
            h->set("inject");
        }).detach();
    };
    auto a = std::async(std::launch::async, [&] { return ask(w); });
    auto b = std::async(std::launch::async, [&] { return ask(w); });
    EXPECT_EQ(a.get(), "inject");
    EXPECT_EQ(b.get(), "inject");
    EXPECT_EQ(most.load(), 1);
}

}  // namespace
