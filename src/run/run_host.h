// How the run thread talks to whatever shows it (the processing page, or a test or benchmark
// without a window), and the state the two share while a run lasts. Every post returns at once;
// the host runs it later on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/engine/folder_composition.h"
#include "media/engine/run_settings.h"
#include "run/run_stats.h"
#include "run/shared_state.h"

namespace zelvo::run {

// One progress display: the last file's name, input bytes done, the run's byte total and the
// run's start (wall-clock seconds).
struct ProgressUpdate {
    std::string fn;
    std::int64_t cur_size = 0;
    std::int64_t tot_size = 0;
    double st = 0;
};

// Everything the run hands to its finishing step.
struct RunOutcome {
    RunStats s;
    std::int64_t total_in = 0;  // media files plus non-media files handed to the pool
    FolderComposition zelvo_stats_start;
    std::int64_t input_media_cnt = 0;
    std::int64_t input_media_sz = 0;
    std::int64_t input_unsupp_cnt = 0;  // non-media files found, to copy or to leave out
    std::int64_t input_unsupp_sz = 0;
    std::vector<std::string> unsupported_file_paths;    // media copies of a type without a date test
    std::vector<std::string> unsupported_log_list;      // non-media copies and those already there
    std::vector<std::string> fallback_files_list;       // fall-back copies
    std::vector<std::string> unsupported_skipped_list;  // non-media files left out (input paths)
    std::vector<std::string> left_out_list;             // media the duplicate-name answer left out (input paths)
    std::vector<std::string> unread_list;               // "{path}: {reason}" of every entry not read
    std::vector<std::string> appeared_list;             // entries under the inputs that came during the run
    std::vector<std::string> vanished_outputs;          // outputs gone from the output folder during the run
    std::vector<std::string> changed_outputs;           // outputs of this run another program changed during it
    bool cancelled = false;  // the cancel flag as the pool stage ended
    bool stopped_by_error = false;  // the run body ended by an internal error
    std::string zelvo_refusal;      // why the run could not use its ZelvoFolder and processed nothing
};

// One missing-date question's answer, written on the host's thread and polled by the run.
class AnswerHolder {
public:
    void set(std::string action);
    // The question could not be shown: the run takes "ignore".
    void fail();
    // The answer, "ignore" after a failure, none while the question is open.
    std::optional<std::string> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> action_;
};

class RunHost {
public:
    virtual ~RunHost() = default;
    virtual void post_status(const std::string& text) = 0;
    // The run's clock has started: the elapsed-time display begins.
    virtual void post_timer_start() = 0;
    virtual void post_progress(const ProgressUpdate& update) = 0;
    virtual void post_highlight(const std::string& folder) = 0;
    // Asks the user about a copy without a capture date and leaves the answer (or the failure)
    // in `holder`; keeps the answer in the remembered answer when the user asks for that.
    virtual void post_question(const std::string& output_path, std::shared_ptr<AnswerHolder> holder) = 0;
    // The run's last post, made exactly once per run.
    virtual void post_finish(RunOutcome outcome) = 0;
};

// What a run reads of the window's choices; copied when the run starts.
struct RunInputs {
    std::vector<std::string> input_folders;
    std::string output_folder;
    std::shared_ptr<const RunSettings> settings;
    std::string unsupported_action = "skip";  // "copy" or "skip"
    std::string exiftool_path;
    int workers = 0;  // 0: half the processors, at least one
};

// The state the run shares with the window while it lasts.
struct RunState {
    RunState(const std::atomic<bool>& cancel, const std::atomic<bool>& pause, RememberedAnswer& remembered,
             PathList& failed)
        : cancel_requested(cancel), paused(pause), missing_date_action(remembered), failed_injection_files(failed) {}

    const std::atomic<bool>& cancel_requested;
    const std::atomic<bool>& paused;
    RememberedAnswer& missing_date_action;
    PathList& failed_injection_files;

    std::atomic<double> process_start_wall_clock{0};  // 0 until the run's clock starts
    std::atomic<double> accumulated_idle_time{0};
    std::atomic<bool> processing_active{false};
    // Files whose job has started and not yet ended: what a cancel or a close waits for.
    std::atomic<int> running_jobs{0};
    // Files handed to the pool whose job has not ended, running or waiting to start: what runs
    // on through a pause.
    std::atomic<int> pool_jobs{0};

    // Serialises the missing-date questions; taken before count_lock, never after it.
    std::mutex decision_lock;
    // Guards active_worker_count and the broker's idle-time additions.
    std::mutex count_lock;
    // Jobs of the folder in progress that are still running or waiting to run.
    std::function<std::size_t()> active_worker_count;

    // Seconds of the run not spent idle, from `now` (wall-clock seconds).
    double busy_seconds(double now) const {
        return now - process_start_wall_clock.load() - accumulated_idle_time.load();
    }
    void add_idle(double seconds);
};

// Wall-clock seconds since the epoch.
double wall_clock_now();

}  // namespace zelvo::run
