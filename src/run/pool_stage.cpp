#include "run/pool_stage.h"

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
#include "media/engine/folder_composition.h"
#include "media/engine/left_out_files.h"
#include "media/engine/media_task.h"
#include "media/engine/output_file.h"
#include "media/engine/output_layout.h"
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
    bool other_shown = false;  // a record or the bytes show it was made from another file
    // Why the earlier run that made the output could only copy it as a fall-back, when it did.
    std::optional<std::string> earlier_fallback;
    bool undated = false;
    std::optional<std::string> tags_unreadable;  // why the output's tags are too large to be read
    // The output this job published, as it stood right after: the run's last look tells by it
    // whether another program changed the output since.
    std::optional<platform::FileState> published;
};

JobOutcome checked(JobResult result, const std::string& input, SourceRecords* records) {
    JobOutcome o{std::move(result)};
    if (const auto* m = std::get_if<MediaResult>(&o.result)) {
        if (m->status_code == TaskStatus::Copied || m->status_code == TaskStatus::ResizedConverted)
            o.published = platform::file_state(m->output_path);
        if (m->status_code != TaskStatus::SkippedOutputExists) return o;
        std::optional<SourceRecords::How> how;
        const Origin origin = output_origin(input, m->output_path, records, false, &how);
        o.made_from_input = origin == Origin::ThisInput;
        o.other_shown = origin == Origin::Other;
        if (o.made_from_input && how && how->state == SourceRecords::Output::Fallback) o.earlier_fallback = how->reason;
        // Only an output whose date the run that made it asked about: a type without a date test
        // was never asked about, unless it was a fall-back copy.
        const std::string out_ext = lower(file_extension(m->output_path));
        const bool asked = can_write_capture_date(out_ext) &&
                           (o.earlier_fallback || !has_ext(current_exts()->UNSUPPORTED_META_EXTS, out_ext));
        if (o.made_from_input && asked) {
            const CaptureDateCheck date = check_capture_date(m->output_path);
            o.undated = date.missing;
            o.tags_unreadable = date.unreadable;
        }
    } else if (const auto& u = std::get<UnsupportedResult>(o.result); u.status_code == TaskStatus::SkippedOutputExists) {
        // A file that is no media is only ever copied as it is: other bytes are another file.
        const Origin origin = output_origin(input, u.out_path, records, true);
        o.made_from_input = origin == Origin::ThisInput;
        o.other_shown = origin == Origin::Other;
    } else if (u.status_code == TaskStatus::UnsupportedCopied) {
        o.published = platform::file_state(u.out_path);
    }
    return o;
}

// A job that threw: a failed result of its file, with the reason in the log.
JobResult thrown(const PoolJob& job, const std::string& what) {
    const std::string& name = job.file.filename;
    if (!job.valid) {
        log::logger().error("Copy Unsupported Error " + name + ": " + what);
        return UnsupportedResult{TaskStatus::Failed, file_size_of(join_path(job.file.root, name)).value_or(0), 0, name, ""};
    }
    log::logger().error("Error processing " + name + ": " + what);
    MediaResult r;
    r.status_code = TaskStatus::Failed;
    r.filename = name;
    r.new_ext = lower(split_name(name).ext);
    r.osz = file_size_of(join_path(job.file.root, name)).value_or(0);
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
    std::optional<platform::FileState> published;  // the output as this run left it
    RunStats counted;
    std::vector<std::pair<std::vector<std::string>*, std::string>> listed;
    bool undated_listed = false;  // on the list of copies without a date
};

// The output that stands for a file once its result is handled.
struct Stood {
    std::string output;
    bool made_here = false;
    std::optional<platform::FileState> published;
};

}  // namespace

class PoolStage::Impl {
public:
    Impl(const RunInputs& in, RunState& state, RunHost& host, RunOutcome& out,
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
                // Files still run here, paused or not: this wait is processing time, not idle.
                if (!batch.ready_within(PAUSE_STEP)) continue;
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

    void look_again() {
        for (const Standing& f : standing_) {
            const bool input_changed = changed_since(f.input, f.read);
            // A folder put at an output's name is no output: the output is gone.
            const bool there = counted_as_file(f.output);
            const bool output_changed = there && f.published && changed_since_published(f.output, *f.published);
            if (input_changed || output_changed) {
                take_back(f, input_changed, output_changed, there);
            } else if (!there) {
                log::logger().error("Output vanished from the ZelvoFolder during the run: " + f.output);
                out_.vanished_outputs.push_back(f.output);
                ++(f.media ? out_.s.gone_output_cnt : out_.s.unsupported_gone_output_cnt);
            }
        }
    }

private:
    // The file's verdict taken back whole: its input changed after its job, or the output this run
    // published for it was changed by another program. An output of ours goes only while it is
    // still as this run left it; another program's file in its place is left alone.
    void take_back(const Standing& f, bool input_changed, bool output_changed, bool there) {
        RunStats& s = out_.s;
        take_away(s, f.counted);
        for (const auto& [list, entry] : f.listed)
            if (auto at = std::find(list->begin(), list->end(), entry); at != list->end()) list->erase(at);
        if (f.undated_listed) state_.failed_injection_files.remove_first(f.output);
        if (input_changed)
            log::logger().error("Not processed: " + f.input + " changed after it was processed (run again to process it)");
        if (output_changed) {
            log::logger().error("Output changed in the ZelvoFolder during the run: " + f.output);
            out_.changed_outputs.push_back(f.output);
        }
        bool left = f.made_here && there;
        if (left && !output_changed) {
            std::error_code ec;
            fs::remove(fs::path(f.output), ec);
            if (ec)
                log::logger().error("Could not remove " + f.output + ": " + ec.message());
            else
                left = false;
        }
        // What the ZelvoFolder's count holds that the counters no longer do, and the reverse.
        if (left) ++(f.media ? s.left_output_cnt : s.unsupported_left_output_cnt);
        if (!there && !f.made_here) ++(f.media ? s.gone_output_cnt : s.unsupported_gone_output_cnt);
        ++(f.media ? s.fail_cnt : s.unsupported_fail_cnt);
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
                       stood->made_here, stood->published, difference(out_.s, before)};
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

    void made_from_other(const std::string& output, bool shown) {
        log::logger().error("Not processed: " + output +
                            (shown ? " already exists and was made from another file"
                                   : " already exists, and nothing shows it was made from this file"));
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
        if (status == TaskStatus::UnsupportedCopied && !entry_exists(u.out_path)) {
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
                return Stood{u.out_path, true, outcome.published};
            case TaskStatus::SkippedOutputExists:
                if (!outcome.made_from_input) {
                    made_from_other(u.out_path, outcome.other_shown);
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
                made_from_other(r.output_path, outcome.other_shown);
                ++s.fail_cnt;
                return std::nullopt;
            }
            // Listed again as the run that made it listed it.
            if (outcome.earlier_fallback) {
                ++s.fallback_exist_cnt;
                out_.fallback_files_list.push_back(r.output_path + " - Copied as Fallback by an earlier run: " +
                                                   *outcome.earlier_fallback);
            }
            // A killed run may have left this copy before its missing date was settled.
            if (outcome.undated) {
                r.need_manual_check = true;
                existing_redated = true;
            }
        }
        bool listed = false;
        std::optional<platform::FileState> published = outcome.published;
        // A failed tag transfer stays counted whatever the date question then does with the copy;
        // so does an earlier run's copy whose tags are too large to be read.
        const bool made = r.status_code == TaskStatus::Copied || r.status_code == TaskStatus::ResizedConverted;
        if (outcome.tags_unreadable)
            log::logger().error("Metadata Error " + r.filename + ": its tags cannot be read: " + *outcome.tags_unreadable);
        const bool tags_lost = (made && r.meta_status == MetaStatus::Failed) || outcome.tags_unreadable.has_value();
        if (tags_lost) ++s.meta_failed_cnt;
        if (made && r.replaced_unfinished) ++s.remade_cnt;
        if (r.need_manual_check) {
            const std::string action = get_missing_date_action_safely(state_, host_, r.output_path);
            if (action == "skip") {
                skip_copy(r, existing_redated);
                existing_redated = false;
            } else if (action == "inject") {
                auto found = find_date_for_copy(r.output_path, in_.output_folder);
                const bool injected = found && inject_date_recorded(r.output_path, found->date, records_.get()).success;
                // The date write is this run's own change to the output.
                if (found && published) published = platform::file_state(r.output_path);
                if (injected) {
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
            case TaskStatus::SkippedUserSetting: {
                ++s.skip_cnt;
                const std::string input = full_input_path(job.file.root, job.file.filename);
                if (in_.settings && left_out_by_choice(*in_.settings, input)) out_.left_out_list.push_back(input);
                break;
            }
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
            stood = Stood{r.output_path, true, published};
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

PoolStage::PoolStage(const RunInputs& in, RunState& state, RunHost& host, RunOutcome& out,
                     std::shared_ptr<SourceRecords> records)
    : impl_(std::make_unique<Impl>(in, state, host, out, std::move(records))) {}

PoolStage::~PoolStage() = default;

void PoolStage::run(const FolderJobs& fb_folder, std::int64_t total_input_bytes) {
    impl_->run(fb_folder, total_input_bytes);
}

void PoolStage::look_again() { impl_->look_again(); }

}  // namespace zelvo::run
