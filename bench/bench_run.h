// What the benchmarks' runs without a window share: their inputs and settings, and a host that
// answers every missing-date question with one answer and keeps the outcome.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.h"

#include "run/run_host.h"
#include "run/run_processing.h"

namespace zelvo::bench {

// The run's inputs as the benchmarks set them: photos to 1080, videos to 720 in MP4 where they
// need re-encoding, other files copied.
inline run::RunInputs bench_run_inputs(std::vector<std::string> folders, std::string output_folder) {
    run::RunInputs in;
    in.input_folders = std::move(folders);
    in.output_folder = std::move(output_folder);
    auto s = std::make_shared<RunSettings>();
    s->img_s = "1080";
    s->vid_s = "720";
    s->vid_f = "Mixed (+mp4)";
    in.settings = s;
    in.unsupported_action = "copy";
    in.exiftool_path = EXIFTOOL_PATH();
    return in;
}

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
