// A run without a window: a host that records what the run posts and answers its missing-date
// questions from a script, and the state a window would share with the run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/constants.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "run/run_host.h"
#include "run/run_processing.h"

namespace zelvo::test {

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

inline bool any_starts(const std::vector<std::string>& v, const std::string& prefix) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Every entry under `dir` that is not a folder, hidden ones included, by path relative to it, sorted;
// but the record of the outputs' inputs and the lock a killed run left at its top.
inline std::vector<std::string> files_under(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory() && it->path() != dir / SOURCE_RECORDS_NAME && it->path() != dir / ZELVO_LOCK_NAME)
            out.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

class ScriptedHost : public run::RunHost {
public:
    // Answers a question; the default answers "ignore" at once.
    std::function<void(const std::string&, std::shared_ptr<run::AnswerHolder>)> on_question =
        [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("ignore"); };
    // Called on the run thread with each status text, after it is recorded.
    std::function<void(const std::string&)> on_status;

    void post_status(const std::string& text) override {
        {
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        }
        if (on_status) on_status(text);
    }
    void post_timer_start() override {
        std::lock_guard lock(mutex);
        ++timer_starts;
    }
    // Called on the run thread with each progress post, after it is recorded.
    std::function<void(const run::ProgressUpdate&)> on_progress;

    void post_progress(const run::ProgressUpdate& u) override {
        {
            std::lock_guard lock(mutex);
            progress.push_back(u);
        }
        if (on_progress) on_progress(u);
    }
    // Called on the run thread as a folder's jobs are about to be handed to the pool.
    std::function<void(const std::string&)> on_highlight;

    void post_highlight(const std::string& folder) override {
        {
            std::lock_guard lock(mutex);
            highlights.push_back(folder);
        }
        if (on_highlight) on_highlight(folder);
    }
    void post_question(const std::string& output_path, std::shared_ptr<run::AnswerHolder> holder) override {
        {
            std::lock_guard lock(mutex);
            questions.push_back(output_path);
        }
        on_question(output_path, std::move(holder));
    }
    void post_finish(run::RunOutcome o) override {
        std::lock_guard lock(mutex);
        ++finishes;
        outcome = std::move(o);
    }

    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<run::ProgressUpdate> progress;
    std::vector<std::string> highlights;
    std::vector<std::string> questions;
    std::optional<run::RunOutcome> outcome;
    int finishes = 0;
    int timer_starts = 0;
};

struct WindowlessRun {
    std::atomic<bool> cancel{false};
    std::atomic<bool> paused{false};
    run::RememberedAnswer remembered;
    run::PathList failed;
    run::RunState state{cancel, paused, remembered, failed};
    ScriptedHost host;

    static run::RunInputs inputs(std::vector<std::string> folders, std::string out, std::string action = "copy") {
        run::RunInputs in;
        in.input_folders = std::move(folders);
        in.output_folder = std::move(out);
        auto s = std::make_shared<RunSettings>();
        s->img_s = "as original";
        s->vid_s = "as original";
        s->vid_f = "Mixed (+mp4)";
        in.settings = std::move(s);
        in.unsupported_action = std::move(action);
        in.exiftool_path = EXIFTOOL_PATH();
        in.workers = 2;
        return in;
    }

    void run(const run::RunInputs& in) { run::run_processing(in, state, host); }
};

}  // namespace zelvo::test
