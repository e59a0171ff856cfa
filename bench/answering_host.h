// A host for a run without a window: answers every missing-date question with one answer and
// keeps the outcome.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "run/run_host.h"

namespace zelvo::bench {

class AnsweringHost : public run::RunHost {
public:
    explicit AnsweringHost(std::string answer) : answer_(std::move(answer)) {}
    void post_status(const std::string&) override {}
    void post_timer_start() override {}
    void post_progress(const run::ProgressUpdate&) override {}
    void post_highlight(const std::string&) override {}
    void post_question(const std::string&, std::shared_ptr<run::AnswerHolder> h) override {
        ++questions;
        h->set(answer_);
    }
    void post_finish(run::RunOutcome o) override { outcome = std::move(o); }

    int questions = 0;
    run::RunOutcome outcome;

private:
    std::string answer_;
};

}  // namespace zelvo::bench
