#include "run/run_processing.h"

#include <algorithm>
#include <chrono>
#include <deque>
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
#include "media/engine/input_walk.h"
#include "media/engine/result_line.h"
#include "media/engine/source_records.h"
#include "media/engine/unsupported_task.h"
#include "media/metadata/capture_date.h"
#include "media/metadata/date_injection.h"
#include "platform/file_times.h"
#include "run/date_search.h"
#include "run/end_check.h"
#include "run/missing_date_broker.h"
#include "run/worker_pool.h"
#include "run/zelvo_folder_hold.h"

namespace fs = std::filesystem;

namespace zelvo::run {

namespace {

const std::string RULE(60, '=');
// How often a paused run looks whether it may go on.
constexpr std::chrono::milliseconds PAUSE_STEP{500};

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
    RunOutcome& out;
    InputLinkRule links{in.input_folders};
    std::int64_t total_files_found = 0;

    void walk(const std::string& top) {
        walk_input_folder(
            top, [&](const std::string& dir, const std::vector<std::string>& files) { return folder(top, dir, files); },
            {}, [&](const WalkIssue& issue) { met(issue); });
    }

    bool folder(const std::string& top, const std::string& dir, const std::vector<std::string>& files) {
        lists.met.insert(dir);
        total_files_found += static_cast<std::int64_t>(files.size());
        if (total_files_found % 50 == 0)
            host.post_status("Scanning inputs... Found " + std::to_string(total_files_found) + " files");
        for (const auto& name : files) {
            if (state.cancel_requested.load()) return false;
            const std::string full = join_path(dir, name);
            lists.met.insert(full);
            if (links.leads_outside(full)) {
                log::logger().warning(link_outside_line(full));
                ++out.s.skipped_entry_cnt;
                continue;
            }
            const std::string ext = file_extension(name);
            ScannedFile f{top, dir, name};
            if (!ext.empty() && has_ext(current_exts()->VALID_EXTENSIONS, ext)) {
                lists.valid_data.push_back(std::move(f));
            } else if (never_handled(name)) {
            } else if (in.unsupported_action == "copy") {
                lists.unsupported_data.push_back(std::move(f));
            } else {
                lists.skipped_unsupported_data.push_back(std::move(f));
            }
        }
        return !state.cancel_requested.load();
    }

    // Whatever the walk could not hand on is named and counted: the phone's copies may be deleted
    // on the strength of the report.
    void met(const WalkIssue& issue) {
        lists.met.insert(issue.path);
        switch (issue.kind) {
            case WalkIssue::Kind::Unreadable:
                log::logger().error("Error reading " + issue.path + ": " + issue.reason);
                ++out.s.unread_cnt;
                out.unread_list.push_back(issue.path + ": " + issue.reason);
                break;
            case WalkIssue::Kind::NotRegular:
                log::logger().info("Skipped (not a regular file): " + issue.path);
                ++out.s.skipped_entry_cnt;
                break;
            case WalkIssue::Kind::LinkToFolder:
                log::logger().info("Skipped (link to a folder): " + issue.path);
                ++out.s.skipped_entry_cnt;
                break;
        }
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

// A job's result, with what its worker found out about an output that was there already: whether
// it was made from this input, and whether it lacks a capture date. Read on the worker, so a
// resumed run reads its thousands of outputs in parallel.
struct JobOutcome {
    JobResult result;
    bool made_from_input = false;
    bool undated = false;
};

JobOutcome checked(JobResult result, const std::string& input, SourceRecords* records) {
    JobOutcome o{std::move(result)};
    if (const auto* m = std::get_if<MediaResult>(&o.result)) {
        if (m->status_code != TaskStatus::SkippedOutputExists) return o;
        o.made_from_input = zelvo::made_from_input(input, m->output_path, records);
        const std::string out_ext = lower(file_extension(m->output_path));
        o.undated = o.made_from_input && can_write_capture_date(out_ext) && check_file_metadata(m->output_path);
    } else if (const auto& u = std::get<UnsupportedResult>(o.result); u.status_code == TaskStatus::SkippedOutputExists) {
        o.made_from_input = zelvo::made_from_input(input, u.out_path, records);
    }
    return o;
}

// One job of a folder: the file, and whether it is a media file.
struct PoolJob {
    bool valid;
    ScannedFile file;
};
using FolderJobs = std::map<std::string, std::vector<PoolJob>>;

// A job that threw: a failed result of its file, with the reason in the log.
JobResult thrown(const PoolJob& job, const std::string& what) {
    const std::string& name = job.file.filename;
    if (!job.valid) {
        log::logger().error("Copy Unsupported Error " + name + ": " + what);
        return UnsupportedResult{TaskStatus::Failed, size_of(join_path(job.file.root, name)), 0, name, ""};
    }
    log::logger().error("Error processing " + name + ": " + what);
    MediaResult r;
    r.status_code = TaskStatus::Failed;
    r.filename = name;
    r.new_ext = lower(split_name(name).ext);
    r.osz = size_of(join_path(job.file.root, name));
    return r;
}

// A staged job's outcome: whatever part of the job gives the result, the worker's findings about
// an output that was there already come with it.
template <class From>
Staged<JobOutcome> as_outcome(Staged<From> from, const std::string& input, const std::shared_ptr<SourceRecords>& records) {
    Staged<JobOutcome> to;
    if (from.result) to.result = checked(JobResult(std::move(*from.result)), input, records.get());
    to.temp_path = std::move(from.temp_path);
    if (from.finish)
        to.finish = [finish = std::move(from.finish), input, records](bool durable) {
            return checked(JobResult(finish(durable)), input, records.get());
        };
    return to;
}

// A file whose output stood for it when its result was handled, with what that handling added to
// the counters and lists: the run's last look at the inputs may take the verdict back whole.
struct Standing {
    std::string input;
    platform::FileState read;  // the input as its job read it
    std::string output;
    bool media = true;
    bool made_here = false;  // this run wrote the output
    RunStats counted;
    std::vector<std::pair<std::vector<std::string>*, std::string>> listed;
    bool undated_listed = false;  // on the list of copies without a date
};

// The output that stands for a file once its result is handled.
struct Stood {
    std::string output;
    bool made_here = false;
};

class PoolStage {
public:
    PoolStage(const RunInputs& in, RunState& state, RunHost& host, RunOutcome& out,
              std::shared_ptr<SourceRecords> records)
        : in_(in), state_(state), host_(host), out_(out), records_(std::move(records)) {}

    bool held_by_pause() const { return state_.paused.load() && !state_.cancel_requested.load(); }

    void pause_wait() {
        while (held_by_pause()) {
            std::this_thread::sleep_for(PAUSE_STEP);
            state_.add_idle(0.5);
        }
    }

    // True when handling `o` would ask the user what to do about a copy without a date.
    bool asks_user(const JobOutcome& o) const {
        const auto* m = std::get_if<MediaResult>(&o.result);
        if (!m || m->input_fault != InputFault::None) return false;
        if (state_.missing_date_action.has_value() || state_.cancel_requested.load()) return false;
        switch (m->status_code) {
            case TaskStatus::SkippedOutputExists: return o.made_from_input && o.undated;
            case TaskStatus::SkippedMetadataPolicy:
            case TaskStatus::Cancelled: return false;
            default: return m->need_manual_check;
        }
    }

    void run(const FolderJobs& fb_folder, std::int64_t total_input_bytes) {
        total_ = total_input_bytes;
        const int workers = in_.workers > 0 ? in_.workers : default_pool_size();
        log::logger().info("--- Thread Pool Init: Using " + std::to_string(workers) + " workers ---");
        host_.post_progress({"Starting...", 0, total_, state_.process_start_wall_clock.load()});
        const std::atomic<bool>* cancel = &state_.cancel_requested;
        std::function<bool()> check_cancel = [cancel] { return cancel->load(); };

        // Each job applies the walk's link rule again to the file it opens.
        const auto link_rule = std::make_shared<const InputLinkRule>(in_.input_folders);
        // Outlives the pool: the pool's jobs hand their finished outputs to it.
        DurableRounds rounds;
        WorkerPool pool(workers);
        for (const auto& folder : in_.input_folders) {
            auto found = fb_folder.find(folder);
            static const std::vector<PoolJob> none;
            const std::vector<PoolJob>& jobs = found != fb_folder.end() ? found->second : none;
            // The files of a folder not reached after a cancel are cancelled too, each named.
            if (state_.cancel_requested.load()) {
                for (const auto& job : jobs) cancelled(job);
                continue;
            }
            pause_wait();
            host_.post_highlight(folder);
            log::logger().log_lines(log::Level::Info, {"", RULE, "\xF0\x9F\x93\x82 PROCESSING FOLDER: " + folder, RULE});

            // No job starts once the cancel is confirmed, whenever the next result comes.
            Batch<JobOutcome> batch(
                pool, check_cancel,
                [&jobs](std::size_t i, const std::string& what) { return JobOutcome{thrown(jobs[i], what)}; },
                &state_.pool_jobs);
            std::atomic<int>* running = &state_.running_jobs;
            for (const auto& job : jobs) {
                FileJob fj{job.file.top_folder, job.file.root, job.file.filename, *in_.settings, in_.output_folder,
                           check_cancel, link_rule, records_};
                const std::string input = full_input_path(job.file.root, job.file.filename);
                if (job.valid)
                    batch.submit_staged([fj, input, running] {
                        RunningJob counted(running);
                        return as_outcome(stage_file_task(fj), input, fj.records);
                    }, rounds);
                else
                    batch.submit_staged([fj, input, running] {
                        RunningJob counted(running);
                        return as_outcome(stage_unsupported_task(fj), input, fj.records);
                    }, rounds);
            }
            {
                std::lock_guard lock(state_.count_lock);
                state_.active_worker_count = [&batch] { return batch.unfinished(); };
            }
            std::vector<bool> answered(jobs.size(), false);
            auto take = [&](std::size_t index, const JobOutcome& outcome) {
                answered[index] = true;
                const PoolJob& job = jobs[index];
                try {
                    handle(folder, job, outcome);
                } catch (const std::exception& e) {
                    handle(folder, job, JobOutcome{thrown(job, e.what())});
                }
            };
            // The jobs already handed to the pool run on through a pause, and their files are
            // logged, counted and shown as they end; only a question about a missing date waits
            // for the run to go on. After a cancel the results of the jobs already running are
            // still handled, so nothing written goes unreported.
            std::deque<std::pair<std::size_t, JobOutcome>> held;
            for (;;) {
                for (; !held.empty() && !held_by_pause(); held.pop_front()) take(held.front().first, held.front().second);
                // Waiting while paused is idle time, booked in the pause wait's steps.
                if (!batch.ready_within(PAUSE_STEP)) {
                    if (held_by_pause()) state_.add_idle(0.5);
                    continue;
                }
                auto r = batch.next();
                if (!r) break;
                if (held_by_pause() && asks_user(r->second))
                    held.push_back(std::move(*r));
                else
                    take(r->first, r->second);
            }
            if (!held.empty()) pause_wait();
            for (const auto& [index, outcome] : held) take(index, outcome);
            {
                std::lock_guard lock(state_.count_lock);
                state_.active_worker_count = nullptr;
            }
            // Jobs that never ran (the cancel) or gave no result still end in one outcome each.
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                if (answered[i]) continue;
                if (state_.cancel_requested.load())
                    cancelled(jobs[i]);
                else
                    handle(folder, jobs[i], JobOutcome{thrown(jobs[i], "the job ended without a result")});
            }
        }
        // A run paused as its last files ended finishes only once it goes on.
        if (!state_.cancel_requested.load()) pause_wait();
        pool.shutdown();
    }

    // Each file whose output stands for it, looked at once more with a stat: one changed since
    // its job read it is not processed after all (the output this run made of it goes, so that
    // the next run makes it anew), and an output gone meanwhile is named.
    void look_again() {
        for (const Standing& f : standing_) {
            if (changed_since(f.input, f.read)) {
                take_back(f);
            } else if (!entry_exists(f.output)) {
                log::logger().error("Output vanished from the ZelvoFolder during the run: " + f.output);
                out_.vanished_outputs.push_back(f.output);
            }
        }
    }

private:
    void take_back(const Standing& f) {
        take_away(out_.s, f.counted);
        for (const auto& [list, entry] : f.listed)
            if (auto at = std::find(list->begin(), list->end(), entry); at != list->end()) list->erase(at);
        if (f.undated_listed) state_.failed_injection_files.remove_first(f.output);
        log::logger().error("Not processed: " + f.input + " changed after it was processed (run again to process it)");
        if (f.made_here) {
            std::error_code ec;
            fs::remove(fs::path(f.output), ec);
            if (ec) log::logger().error("Could not remove " + f.output + ": " + ec.message());
        }
        ++(f.media ? out_.s.fail_cnt : out_.s.unsupported_fail_cnt);
    }

    void cancelled(const PoolJob& job) {
        log::logger().info("Cancelled: " + job.file.filename);
        ++(job.valid ? out_.s.cancelled_cnt : out_.s.unsupported_cancelled_cnt);
    }

    void handle(const std::string& folder, const PoolJob& job, const JobOutcome& outcome) {
        const RunStats before = out_.s;
        std::vector<std::string>* const lists[] = {&out_.fallback_files_list, &out_.unsupported_file_paths,
                                                   &out_.unsupported_log_list};
        std::size_t sizes[3];
        for (std::size_t i = 0; i < 3; ++i) sizes[i] = lists[i]->size();
        const std::size_t undated = state_.failed_injection_files.size();
        std::optional<Stood> stood;
        const std::optional<platform::FileState>* read = nullptr;
        if (const auto* u = std::get_if<UnsupportedResult>(&outcome.result)) {
            cum_ += u->osz;
            stood = handle_unsupported(folder, job, outcome, *u);
            read = &u->input_read;
        } else {
            const auto& m = std::get<MediaResult>(outcome.result);
            cum_ += m.osz;
            stood = handle_media(folder, job, outcome, m);
            read = &m.input_read;
        }
        if (stood && *read) {
            Standing f{full_input_path(job.file.root, job.file.filename), **read, stood->output, job.valid,
                       stood->made_here, difference(out_.s, before)};
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t at = sizes[i]; at < lists[i]->size(); ++at) f.listed.emplace_back(lists[i], (*lists[i])[at]);
            f.undated_listed = state_.failed_injection_files.size() > undated;
            standing_.push_back(std::move(f));
        }
        host_.post_progress({job.file.filename, cum_, total_, state_.process_start_wall_clock.load()});
    }

    // A link that led out of the inputs by the time its job opened it: counted as the walk counts
    // one it meets, among the skipped entries and not among the files found.
    void link_outside(bool media) {
        ++out_.s.skipped_entry_cnt;
        --out_.total_in;
        --(media ? out_.input_media_cnt : out_.input_unsupp_cnt);
    }

    void made_from_other(const std::string& output) {
        log::logger().error("Not processed: " + output + " already exists and was made from another file");
        ++out_.s.made_from_other_cnt;
    }

    std::optional<Stood> handle_unsupported(const std::string& folder, const PoolJob& job, const JobOutcome& outcome,
                                            const UnsupportedResult& u) {
        RunStats& s = out_.s;
        if (u.input_fault == InputFault::LinkOutside) {
            link_outside(false);
            return std::nullopt;
        }
        TaskStatus status = u.status_code;
        // A copy reported that is not there: the job saw the cancel, or something took it away.
        if (status == TaskStatus::UnsupportedCopied && !something_at(u.out_path)) {
            if (state_.cancel_requested.load()) {
                status = TaskStatus::Cancelled;
            } else {
                log::logger().error("Copy Unsupported Error " + u.filename + ": the copy is not in the output folder");
                status = TaskStatus::Failed;
            }
        }
        switch (status) {
            case TaskStatus::UnsupportedCopied:
                log_file_status(folder, u.filename, TaskStatus::UnsupportedCopied, std::nullopt, false,
                                MetaStatus::RawCopy);
                ++s.unsupported_copy_cnt;
                out_.unsupported_log_list.push_back(u.out_path);
                return Stood{u.out_path, true};
            case TaskStatus::SkippedOutputExists:
                if (!outcome.made_from_input) {
                    made_from_other(u.out_path);
                    ++s.unsupported_fail_cnt;
                    break;
                }
                ++s.unsupported_exist_cnt;
                log_file_status(folder, u.filename, TaskStatus::UnsupportedExists, std::nullopt, false,
                                MetaStatus::RawCopy);
                out_.unsupported_log_list.push_back(u.out_path + " - Skipped (Unsupported file - Already Exists)");
                return Stood{u.out_path, false};
            case TaskStatus::Cancelled: cancelled(job); break;
            default: ++s.unsupported_fail_cnt; break;
        }
        return std::nullopt;
    }

    std::optional<Stood> handle_media(const std::string& folder, const PoolJob& job, const JobOutcome& outcome,
                                      MediaResult r) {
        RunStats& s = out_.s;
        // The task named the fault in the log; that line is the file's outcome.
        if (r.input_fault == InputFault::LinkOutside) {
            link_outside(true);
            return std::nullopt;
        }
        if (r.input_fault != InputFault::None) {
            ++s.fail_cnt;
            return std::nullopt;
        }
        // The task's word for a job that saw the cancel, whichever it gives.
        if (r.status_code == TaskStatus::SkippedMetadataPolicy || r.status_code == TaskStatus::Cancelled) {
            cancelled(job);
            return std::nullopt;
        }
        bool existing_redated = false;
        if (r.status_code == TaskStatus::SkippedOutputExists) {
            if (!outcome.made_from_input) {
                made_from_other(r.output_path);
                ++s.fail_cnt;
                return std::nullopt;
            }
            // A killed run may have left this copy before its missing date was settled.
            if (outcome.undated) {
                r.need_manual_check = true;
                existing_redated = true;
            }
        }
        bool listed = false;
        // A failed tag transfer stays counted whatever the date question then does with the copy.
        const bool made = r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted;
        const bool tags_lost = made && r.meta_status == MetaStatus::Failed;
        if (tags_lost) ++s.meta_failed_cnt;
        if (r.need_manual_check) {
            const std::string action = get_missing_date_action_safely(state_, host_, r.output_path);
            if (action == "skip") {
                skip_copy(r, existing_redated);
                existing_redated = false;
            } else if (action == "inject") {
                auto found = find_date_for_copy(r.output_path, in_.output_folder);
                if (found && inject_date_recorded(r.output_path, found->date, records_.get()).success) {
                    r.meta_status = MetaStatus::Injected;
                    r.date_str = found->date;
                    r.injection_method = found->method;
                } else {
                    r.meta_status = MetaStatus::InjectFailed;
                    state_.failed_injection_files.add(r.output_path);
                    listed = true;
                }
            } else {
                r.meta_status = MetaStatus::Ignored;
                state_.failed_injection_files.add(r.output_path);
                listed = true;
            }
        }
        log_file_status(folder, r.filename, r.status_code, r.new_ext, r.is_fallback, r.meta_status, r.date_str,
                        r.injection_method, r.encoder_used, tags_lost);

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

        std::optional<Stood> stood;
        if (r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted)
            stood = Stood{r.output_path, true};
        else if (r.status_code == TaskStatus::SkippedOutputExists)
            stood = Stood{r.output_path, false};

        // Every copy made, and every existing copy dated again, falls in exactly one date bucket.
        const bool kept = r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted;
        if (!kept && !existing_redated) return stood;
        if (existing_redated) ++s.redated_existing_cnt;
        if (r.meta_status == MetaStatus::Injected) {
            ++s.injected_cnt;
        } else if (listed) {
            // Counted through the list of copies without a date.
        } else if (r.meta_status == MetaStatus::Unsupported) {
            ++s.unsupported_cnt;
            out_.unsupported_file_paths.push_back(r.output_path);
        } else {
            ++s.skipped_metadata_existed;
        }
        return stood;
    }

    // "Skip": the copy is removed, but only a copy this run made (or an earlier run made from the
    // same file) inside the output folder. A copy that cannot be removed is a failure, not a skip.
    void skip_copy(MediaResult& r, bool existing) {
        const bool ours = (existing || r.status_code == TaskStatus::Copied ||
                           r.status_code == TaskStatus::ResizedConverted) &&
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
    std::shared_ptr<SourceRecords> records_;
    std::int64_t total_ = 0;
    std::int64_t cum_ = 0;
    std::vector<Standing> standing_;
};

}  // namespace

ScanLists scan_inputs(const RunInputs& in, const RunState& state, RunHost& host, RunOutcome& out) {
    ScanLists lists;
    Walker w{in, state, host, lists, out};
    for (const auto& top : in.input_folders) {
        host.post_status("Scanning input folder: " + last_component(top));
        w.walk(top);
        if (state.cancel_requested.load()) break;
    }
    return lists;
}

void run_processing(const RunInputs& in, RunState& state, RunHost& host) {
    RunOutcome out;
    const double started = wall_clock_now();
    bool pool_ended = false;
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

        const HeldZelvoFolder held = hold_zelvo_folder(in.output_folder, out.zelvo_refusal);

        ScanLists lists = scan_inputs(in, state, host, out);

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

        FolderJobs fb_folder;
        for (const auto& f : in.input_folders) fb_folder[f];
        for (const auto& f : lists.valid_data) fb_folder[f.top_folder].push_back({true, f});
        for (const auto& f : lists.unsupported_data) fb_folder[f.top_folder].push_back({false, f});

        // The progress total is what the pool will work through: files left out never reach it,
        // so the bar can reach its end.
        std::int64_t progress_total = 0;
        for (const auto& f : lists.valid_data) {
            const std::string p = join_path(f.root, f.filename);
            if (!left_out_by_choice(*in.settings, p)) progress_total += size_of(p);
        }
        for (const auto& f : lists.unsupported_data) progress_total += size_of(join_path(f.root, f.filename));

        PoolStage pool(in, state, host, out, held.records);
        pool.run(fb_folder, progress_total);
        out.cancelled = state.cancel_requested.load();
        pool_ended = true;

        // What the report will say holds only for inputs that still are as the run found them.
        host.post_status("Checking the input folders once more...");
        pool.look_again();
        // After a cancel the scan may not have met everything there was.
        if (!out.cancelled) {
            for (const auto& path : entries_appeared(in.input_folders, lists.met)) {
                logger.error("Not processed: " + path + " appeared during the run");
                ++out.s.appeared_cnt;
                out.appeared_list.push_back(path);
            }
        }
    } catch (const ZelvoFolderRefused&) {
        // Said in the log already; the report says it too.
    } catch (const std::exception& e) {
        log::logger().error(std::string("Thread Error: ") + e.what());
        out.stopped_by_error = true;
    } catch (...) {
        log::logger().error("Thread Error: unknown error");
        out.stopped_by_error = true;
    }
    // A run that stopped before its clock started still reports when it began.
    if (state.process_start_wall_clock.load() == 0) state.process_start_wall_clock = started;
    // A cancel that comes once every file has its outcome cancels nothing.
    if (!pool_ended) out.cancelled = out.cancelled || state.cancel_requested.load();
    host.post_finish(std::move(out));
}

}  // namespace zelvo::run
