#include "run/run_processing.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <variant>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/input_links.h"
#include "base/log.h"
#include "media/engine/left_out_files.h"
#include "media/engine/media_task.h"
#include "media/engine/output_file.h"
#include "media/engine/output_layout.h"
#include "media/engine/result_line.h"
#include "media/engine/unsupported_task.h"
#include "media/metadata/date_injection.h"
#include "run/date_search.h"
#include "run/missing_date_broker.h"
#include "run/worker_pool.h"

namespace fs = std::filesystem;

namespace zelvo::run {

namespace {

const std::string RULE(60, '=');

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool something_at(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

std::int64_t size_of(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

// True when `path` lies inside `folder` (not the folder itself).
bool inside(const std::string& path, const std::string& folder) {
    const fs::path p = fs::path(normalize_path(path));
    const fs::path f = fs::path(normalize_path(folder));
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;
        if (pi == p.end() || *pi != *fi) return false;
    }
    return pi != p.end();
}

struct Walker {
    const RunInputs& in;
    const RunState& state;
    RunHost& host;
    ScanLists& lists;
    InputLinkRule links{in.input_folders};
    std::int64_t total_files_found = 0;

    // A folder that cannot be read is named in the log: its files would otherwise be missing from
    // the output without a word, and the phone's copies may be deleted on the strength of the report.
    void walk(const std::string& top, const std::string& dir) {
        std::error_code ec;
        fs::directory_iterator it(fs::path(dir), ec);
        if (ec) {
            unreadable(dir, ec);
            return;
        }
        std::vector<std::string> files, subdirs;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                // What was listed before the error is still processed.
                unreadable(dir, ec);
                break;
            }
            const fs::directory_entry& e = *it;
            const std::string name = e.path().filename().string();
            std::error_code ec2;
            if (e.is_directory(ec2)) {
                if (!e.is_symlink(ec2)) subdirs.push_back(name);
            } else {
                files.push_back(name);
            }
        }
        total_files_found += static_cast<std::int64_t>(files.size());
        if (total_files_found % 50 == 0)
            host.post_status("Scanning inputs... Found " + std::to_string(total_files_found) + " files");
        for (const auto& name : files) {
            if (state.cancel_requested.load()) break;
            const std::string full = join_path(dir, name);
            if (links.leads_outside(full)) {
                log::logger().warning(link_outside_line(full));
                continue;
            }
            // Pipes, sockets, devices and dangling links would hang or fail a task.
            std::error_code ec3;
            if (!fs::is_regular_file(fs::path(full), ec3)) continue;
            const std::string ext = file_extension(name);
            ScannedFile f{top, dir, name};
            if (!ext.empty() && has_ext(current_exts()->VALID_EXTENSIONS, ext)) {
                lists.valid_data.push_back(std::move(f));
            } else if (const std::string l = lower(name); l == "thumbs.db" || l == "desktop.ini") {
            } else if (in.unsupported_action == "copy") {
                lists.unsupported_data.push_back(std::move(f));
            } else {
                lists.skipped_unsupported_data.push_back(std::move(f));
            }
        }
        for (const auto& sub : subdirs) walk(top, join_path(dir, sub));
    }

    static void unreadable(const std::string& dir, const std::error_code& ec) {
        log::logger().error("Error reading folder " + dir + ": " + ec.message() + ". Its files were not processed.");
    }
};

// Counts a file among those being worked on while it lives.
struct RunningJob {
    explicit RunningJob(std::atomic<int>* n) : n_(n) { n_->fetch_add(1); }
    ~RunningJob() { n_->fetch_sub(1); }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
    std::atomic<int>* n_;
};

using JobResult = std::variant<MediaResult, UnsupportedResult>;

template <class From>
Staged<JobResult> as_job_result(Staged<From> from) {
    Staged<JobResult> to;
    if (from.result) to.result = JobResult(std::move(*from.result));
    to.temp_path = std::move(from.temp_path);
    if (from.finish) to.finish = [finish = std::move(from.finish)](bool durable) { return JobResult(finish(durable)); };
    return to;
}

class PoolStage {
public:
    PoolStage(const RunInputs& in, RunState& state, RunHost& host, RunOutcome& out)
        : in_(in), state_(state), host_(host), out_(out) {}

    void pause_wait() {
        while (state_.paused.load() && !state_.cancel_requested.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            state_.add_idle(0.5);
        }
    }

    void run(const std::map<std::string, std::vector<std::pair<bool, ScannedFile>>>& fb_folder,
             std::int64_t total_input_bytes) {
        total_ = total_input_bytes;
        const int workers = in_.workers > 0 ? in_.workers : default_pool_size();
        log::logger().info("--- Thread Pool Init: Using " + std::to_string(workers) + " workers ---");
        host_.post_progress({"Starting...", 0, total_, state_.process_start_wall_clock.load()});
        const std::atomic<bool>* cancel = &state_.cancel_requested;
        std::function<bool()> check_cancel = [cancel] { return cancel->load(); };

        // Outlives the pool: the pool's jobs hand their finished outputs to it.
        DurableRounds rounds;
        WorkerPool pool(workers);
        for (const auto& folder : in_.input_folders) {
            if (state_.cancel_requested.load()) break;
            pause_wait();
            host_.post_highlight(folder);
            log::logger().log_lines(log::Level::Info, {"", RULE, "\xF0\x9F\x93\x82 PROCESSING FOLDER: " + folder, RULE});

            Batch<JobResult> batch(pool);
            std::vector<std::string> names;
            auto found = fb_folder.find(folder);
            if (found != fb_folder.end()) {
                for (const auto& [valid, sf] : found->second) {
                    FileJob job{sf.top_folder, sf.root, sf.filename, *in_.settings, in_.output_folder, check_cancel};
                    names.push_back(sf.filename);
                    std::atomic<int>* running = &state_.running_jobs;
                    if (valid)
                        batch.submit_staged([job, running] {
                            RunningJob counted(running);
                            return as_job_result(stage_file_task(job));
                        }, rounds);
                    else
                        batch.submit_staged([job, running] {
                            RunningJob counted(running);
                            return as_job_result(stage_unsupported_task(job));
                        }, rounds);
                }
            }
            {
                std::lock_guard lock(state_.count_lock);
                state_.active_worker_count = [&batch] { return batch.unfinished(); };
            }
            bool dropped = false;
            while (auto r = batch.next()) {
                // Jobs not yet started are dropped; the results of those already running are
                // still handled, so nothing written goes unreported.
                if (state_.cancel_requested.load() && !dropped) {
                    batch.cancel();
                    dropped = true;
                }
                if (!dropped) pause_wait();
                try {
                    handle(folder, names[r->first], r->second);
                } catch (const std::exception& e) {
                    if (!state_.cancel_requested.load()) log::logger().error(std::string("Thread Error: ") + e.what());
                }
            }
            {
                std::lock_guard lock(state_.count_lock);
                state_.active_worker_count = nullptr;
            }
            if (state_.cancel_requested.load()) break;
        }
        pool.shutdown();
    }

private:
    void handle(const std::string& folder, const std::string& name, const JobResult& result) {
        if (const auto* u = std::get_if<UnsupportedResult>(&result)) {
            cum_ += u->osz;
            handle_unsupported(folder, *u);
        } else {
            const auto& m = std::get<MediaResult>(result);
            cum_ += m.osz;
            handle_media(folder, m);
        }
        host_.post_progress({name, cum_, total_, state_.process_start_wall_clock.load()});
    }

    void handle_unsupported(const std::string& folder, const UnsupportedResult& u) {
        RunStats& s = out_.s;
        switch (u.status_code) {
            case TaskStatus::UnsupportedCopied:
                // A job that saw the cancel reports a copy that does not exist.
                if (!something_at(u.out_path)) return;
                log_file_status(folder, u.filename, TaskStatus::UnsupportedCopied, std::nullopt, false,
                                MetaStatus::RawCopy);
                ++s.unsupported_copy_cnt;
                out_.unsupported_log_list.push_back(u.out_path);
                break;
            case TaskStatus::SkippedOutputExists:
                ++s.unsupported_exist_cnt;
                log_file_status(folder, u.filename, TaskStatus::UnsupportedExists, std::nullopt, false,
                                MetaStatus::RawCopy);
                out_.unsupported_log_list.push_back(u.out_path + " - Skipped (Unsupported file - Already Exists)");
                break;
            default: ++s.unsupported_fail_cnt; break;
        }
    }

    void handle_media(const std::string& folder, MediaResult r) {
        RunStats& s = out_.s;
        if (r.need_manual_check) {
            const std::string action = get_missing_date_action_safely(state_, host_, r.output_path);
            if (action == "skip") {
                skip_copy(r);
            } else if (action == "inject") {
                auto found = find_date_for_copy(r.output_path, in_.output_folder);
                if (found && inject_date_metadata(r.output_path, found->date).success) {
                    r.meta_status = MetaStatus::Injected;
                    r.date_str = found->date;
                    r.injection_method = found->method;
                } else {
                    r.meta_status = MetaStatus::InjectFailed;
                    state_.failed_injection_files.add(r.output_path);
                }
            } else {
                r.meta_status = MetaStatus::Ignored;
                state_.failed_injection_files.add(r.output_path);
            }
        }
        log_file_status(folder, r.filename, r.status_code, r.new_ext, r.is_fallback, r.meta_status, r.date_str,
                        r.injection_method, r.encoder_used);

        switch (r.status_code) {
            case TaskStatus::SkippedUserSetting: ++s.skip_cnt; break;
            case TaskStatus::SkippedOutputExists: ++s.exist_cnt; break;
            case TaskStatus::SkippedMetadataPolicy: ++s.meta_skip_cnt; break;
            case TaskStatus::Copied:
                if (r.is_fallback) {
                    ++s.fallback_copy_cnt;
                    s.out_size_fallback += r.nsz;
                    s.orig_size_fallback += r.osz;
                    out_.fallback_files_list.push_back(r.output_path);
                } else {
                    ++s.direct_copy_cnt;
                    s.out_size_direct += r.nsz;
                    s.orig_size_direct += r.osz;
                }
                break;
            case TaskStatus::ResizedConverted:
                ++s.resized_cnt;
                s.orig_size_resized += r.osz;
                s.out_size_resized += r.nsz;
                break;
            default: ++s.fail_cnt; break;
        }

        const bool made = r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted;
        if (r.meta_status == MetaStatus::Injected) {
            ++s.injected_cnt;
        } else if ((!r.meta_status || r.meta_status == MetaStatus::Success) && made) {
            ++s.skipped_metadata_existed;
        } else if (r.meta_status == MetaStatus::Unsupported) {
            ++s.unsupported_cnt;
            out_.unsupported_file_paths.push_back(r.output_path);
        }
    }

    // "Skip": the copy is removed, but only a copy this run made inside the output folder. A
    // copy that cannot be removed is a failure, not a skip.
    void skip_copy(MediaResult& r) {
        const bool ours = (r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted) &&
                          inside(r.output_path, in_.output_folder);
        std::string error;
        if (!ours) {
            error = "it is not a copy inside the output folder";
        } else {
            std::error_code ec;
            fs::remove(fs::path(r.output_path), ec);
            if (ec) error = ec.message();
        }
        if (!error.empty()) {
            log::logger().error("Could not remove " + r.output_path + " (no capture date): " + error);
            r.status_code = TaskStatus::Failed;
            return;
        }
        r.status_code = TaskStatus::SkippedMetadataPolicy;
        r.meta_status = MetaStatus::Skipped;
    }

    const RunInputs& in_;
    RunState& state_;
    RunHost& host_;
    RunOutcome& out_;
    std::int64_t total_ = 0;
    std::int64_t cum_ = 0;
};

}  // namespace

ScanLists scan_inputs(const RunInputs& in, const RunState& state, RunHost& host) {
    ScanLists lists;
    Walker w{in, state, host, lists};
    for (const auto& top : in.input_folders) {
        host.post_status("Scanning input folder: " + last_component(top));
        w.walk(top, top);
        if (state.cancel_requested.load()) break;
    }
    return lists;
}

void run_processing(const RunInputs& in, RunState& state, RunHost& host) {
    RunOutcome out;
    try {
        auto& logger = log::logger();
        logger.info("--- Configuration & Tools Check ---");
        logger.info("App Version: " + std::string(APP_VERSION));
        logger.info((something_at(in.exiftool_path) ? "ExifTool: Found at " : "ExifTool: NOT FOUND at ") +
                    in.exiftool_path);
        const std::string active_ffmpeg = in.settings ? in.settings->ffmpeg_path : "unknown";
        logger.info("Active FFmpeg Path: " + active_ffmpeg);
        logger.info(something_at(active_ffmpeg) ? "FFmpeg Status: Ready"
                                                : "FFmpeg Status: Not Found (Will try system PATH)");
        logger.info("--- Scanning folders... ---");
        if (!in.settings) throw std::runtime_error("the run has no settings");

        // A run that was killed left its half-written files under names of ours; none is an output.
        if (const int removed = remove_our_temporaries(in.output_folder); removed > 0)
            logger.info("Removed " + std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files") +
                        " left in the ZelvoFolder by an earlier run that was interrupted.");

        ScanLists lists = scan_inputs(in, state, host);

        host.post_status("Analyzing ZelvoFolder content... (This may take a moment)");
        out.zelvo_stats_start = scan_folder_composition(in.output_folder);

        host.post_status("Calculating total input size...");
        std::int64_t media_size = 0, unsupported_size = 0;
        for (std::size_t i = 0; i < lists.valid_data.size(); ++i) {
            if (i % 100 == 0)
                host.post_status("Calculating size: " + std::to_string(i) + "/" +
                                 std::to_string(lists.valid_data.size()));
            media_size += size_of(join_path(lists.valid_data[i].root, lists.valid_data[i].filename));
        }
        for (const auto& f : lists.unsupported_data) unsupported_size += size_of(join_path(f.root, f.filename));
        for (const auto& f : lists.skipped_unsupported_data) {
            out.unsupported_skipped_list.push_back(join_path(f.root, f.filename));
            unsupported_size += size_of(join_path(f.root, f.filename));
        }
        out.s.input_files_size = media_size + unsupported_size;
        out.total_in = static_cast<std::int64_t>(lists.valid_data.size() + lists.unsupported_data.size());
        out.input_media_cnt = static_cast<std::int64_t>(lists.valid_data.size());
        out.input_media_sz = media_size;
        out.input_unsupp_cnt =
            static_cast<std::int64_t>(lists.unsupported_data.size() + lists.skipped_unsupported_data.size());
        out.input_unsupp_sz = unsupported_size;

        state.process_start_wall_clock = wall_clock_now();
        state.processing_active = true;
        host.post_timer_start();

        std::map<std::string, std::vector<std::pair<bool, ScannedFile>>> fb_folder;
        for (const auto& f : in.input_folders) fb_folder[f];
        for (const auto& f : lists.valid_data) fb_folder[f.top_folder].emplace_back(true, f);
        for (const auto& f : lists.unsupported_data) fb_folder[f.top_folder].emplace_back(false, f);

        // The progress total is what the pool will work through: files left out never reach it,
        // so the bar can reach its end.
        std::int64_t progress_total = 0;
        for (const auto& f : lists.valid_data) {
            const std::string p = join_path(f.root, f.filename);
            if (!left_out_by_choice(*in.settings, p)) progress_total += size_of(p);
        }
        for (const auto& f : lists.unsupported_data) progress_total += size_of(join_path(f.root, f.filename));

        PoolStage(in, state, host, out).run(fb_folder, progress_total);
        out.cancelled = state.cancel_requested.load();
    } catch (const std::exception& e) {
        log::logger().error(std::string("Thread Error: ") + e.what());
    } catch (...) {
        log::logger().error("Thread Error: unknown error");
    }
    out.cancelled = out.cancelled || state.cancel_requested.load();
    host.post_finish(std::move(out));
}

}  // namespace zelvo::run
