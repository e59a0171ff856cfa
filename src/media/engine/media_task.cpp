#include "media/engine/media_task.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "media/engine/conversion_step.h"
#include "media/engine/left_out_files.h"
#include "media/engine/opened_input.h"
#include "media/engine/output_file.h"
#include "media/engine/output_layout.h"
#include "media/engine/picture_frames.h"
#include "media/engine/source_records.h"
#include "media/metadata/capture_date.h"
#include "media/metadata/date_injection.h"
#include "platform/file_times.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace zelvo {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool cancelled(const FileJob& data) { return data.cancel_check && data.cancel_check(); }

struct Job {
    const FileJob& data;
    std::string input_path;
    std::string name;
    std::string ext;
    std::string out_sub;
    std::string final_ext;
    std::string output_path;
    bool is_img = false;
    bool is_heic = false;
    std::int64_t fsize = 0;
    std::shared_ptr<const OpenedInput> input;

    MediaResult result(TaskStatus status, std::int64_t osz, const std::string& new_ext) const {
        MediaResult r;
        r.status_code = status;
        r.osz = osz;
        r.filename = data.filename;
        r.new_ext = new_ext;
        r.output_path = output_path;
        if (input) r.input_read = input->state();
        return r;
    }
    MediaResult cancelled_during_work() const { return result(TaskStatus::Cancelled, fsize, ext); }
    // The input changed while its output was made: the output is dropped, and the file fails.
    MediaResult input_changed() const {
        input->log_changed();
        MediaResult r = result(TaskStatus::Failed, fsize, ext);
        r.input_fault = InputFault::Changed;
        return r;
    }
};

// Whether the output at `path` (its type `ext`) goes to the missing-date question. A copy whose
// type cannot take a written date is never offered for one: no answer could help it. Nor is one
// whose tags are too large to be read: its metadata step failed, and the log says why.
void settle_date(MediaResult& r, const std::string& path, const std::string& ext) {
    r.need_manual_check = false;
    if (!can_write_capture_date(ext)) return;
    const CaptureDateCheck date = check_capture_date(path);
    r.need_manual_check = date.missing;
    if (date.unreadable) {
        log::logger().error("Metadata Error " + r.filename + ": its tags cannot be read: " + *date.unreadable);
        r.meta_status = MetaStatus::Failed;
    }
}

// The input itself stands in for the output that could not be made. An earlier run's fall-back
// copy of this input, made when it was shorter, is made again in its place.
MediaResult fall_back(const Job& job, const std::string& error, bool published_output) {
    if (cancelled(job.data)) {
        if (published_output) remove_entry(job.output_path);
        return job.cancelled_during_work();
    }
    log::logger().error("Error processing " + job.data.filename + ": " + error + ". Attempting fallback copy.");
    if (published_output) remove_entry(job.output_path);

    const std::string fallback_path = fallback_path_for(job.output_path, job.name, job.ext, job.final_ext);
    MediaResult r = job.result(TaskStatus::Failed, job.fsize, job.final_ext);
    r.output_path = fallback_path;
    // A copy under the input's own type may be there from an earlier run: the run tells whether
    // it was made from this file.
    std::optional<platform::FileState> replacing;
    if (entry_exists(fallback_path)) {
        if (job.input && job.data.records) {
            try {
                replacing = grown_fallback_of(job.input->tool_path(), job.input->state(), fallback_path,
                                              *job.data.records);
            } catch (const std::exception&) {
            }
        }
        if (!replacing) {
            r.status_code = TaskStatus::SkippedOutputExists;
            return r;
        }
    }

    std::string err, from;
    try {
        if (job.input) from = job.input->tool_path();
    } catch (const std::exception&) {
        return r;
    }
    auto temp = TempOutput::create(job.out_sub, job.ext, &err);
    if (from.empty() || !temp || !copy_with_times(from, temp->path(), job.input->times(), &err)) return r;
    if (!job.input->held_still()) return job.input_changed();
    // A later run reports the copy as this one does, and makes it again once its input can be read.
    if (job.data.records) {
        const auto id = source_identity(temp->path());
        const SourceRecords::How how{SourceRecords::Output::Fallback, error};
        if (!id || !job.data.records->record_made(fallback_path, temp->path(), InputIdentity{*id}, how, &err) ||
            !job.data.records->flush(&err)) {
            log::logger().error("Error processing " + job.data.filename + ": " + err);
            return r;
        }
    }
    const auto published = replacing ? temp->replace(fallback_path, *replacing, &err)
                                     : temp->publish(fallback_path, &err);
    if (published != TempOutput::Publish::Done) return r;
    r.status_code = TaskStatus::Copied;
    r.is_fallback = true;
    r.replaced_unfinished = replacing.has_value();
    r.nsz = file_size_of(fallback_path).value_or(0);
    settle_date(r, fallback_path, job.ext);
    return r;
}

// A job whose output is complete under its temporary name, until that name is given up for the
// real one. Holds its own copy of the job, as it may end on another thread after the worker's.
struct PendingMedia {
    FileJob data;
    Job job;
    TempOutput temp;
    MediaResult made;  // the result once the output has its name
    bool recorded;     // its input is in the ZelvoFolder's records
    // The unfinished output of an earlier run that this one replaces, as it was found.
    std::optional<platform::FileState> replacing;

    PendingMedia(const FileJob& d, const Job& j, TempOutput t, MediaResult m, bool r,
                 std::optional<platform::FileState> old)
        : data(d),
          job{data, j.input_path, j.name, j.ext, j.out_sub, j.final_ext, j.output_path, j.is_img, j.is_heic, j.fsize,
              j.input},
          temp(std::move(t)),
          made(std::move(m)),
          recorded(r),
          replacing(std::move(old)) {}

    // The temporary is gone by the time the result is handed on, whatever the outcome.
    MediaResult finish(bool durable) {
        MediaResult r = publish(durable);
        temp.discard();
        return r;
    }

    MediaResult publish(bool durable) {
        bool published = false;
        try {
            // A cancel that came while the tool ran: the finished file never gets its real name.
            if (cancelled(data)) return job.cancelled_during_work();
            // Read again just before the name is given: an output stands only for an input that
            // held still while it was made (a file still being copied in grows meanwhile).
            if (!job.input->held_still()) return job.input_changed();
            std::string err;
            // The record of the input was written before the name is given; it must be on the
            // disk before the name is, or an output could stand without it.
            if (recorded && !durable && !data.records->flush(&err)) throw std::runtime_error(err);
            const auto outcome = replacing ? temp.replace(job.output_path, *replacing, &err, durable)
                                           : temp.publish(job.output_path, &err, durable);
            switch (outcome) {
                case TempOutput::Publish::Done: published = true; break;
                // Another job of this folder wrote the same output name meanwhile.
                case TempOutput::Publish::Taken: return job.result(TaskStatus::SkippedOutputExists, job.fsize, job.ext);
                case TempOutput::Publish::Failed: throw std::runtime_error(err);
            }
            MediaResult r = made;
            r.nsz = file_size_of(job.output_path).value_or(0);
            r.replaced_unfinished = replacing.has_value();
            return r;
        } catch (const std::exception& e) {
            return fall_back(job, e.what(), published);
        }
    }
};

// The result of a finished output, read from its temporary (the same bytes the real name will
// stand for), so that the date test runs on the worker.
MediaResult made_result(const Job& job, const ConversionOutcome& step, const std::string& temp_path) {
    MediaResult r = job.result(step.status, job.fsize, job.final_ext);
    r.meta_status = step.meta_status;
    r.encoder_used = step.encoder_used;
    if (has_ext(current_exts()->UNSUPPORTED_META_EXTS, lower(job.final_ext))) {
        r.meta_status = MetaStatus::Unsupported;
        r.need_manual_check = false;
    } else {
        settle_date(r, temp_path, lower(job.final_ext));
    }
    return r;
}

}  // namespace

std::string choose_ffmpeg(const std::string& ffmpeg_path) {
    std::error_code ec;
    if (!ffmpeg_path.empty() && std::filesystem::exists(ffmpeg_path, ec)) return ffmpeg_path;
    return platform::find_executable("ffmpeg") ? "ffmpeg" : "ffmpeg.exe";
}

Staged<MediaResult> stage_file_task(const FileJob& data) {
    if (cancelled(data)) {
        MediaResult r;
        r.status_code = TaskStatus::Cancelled;
        r.filename = data.filename;
        return done(std::move(r));
    }
    // A file the user left out in the duplicate-name dialog is not touched.
    const std::string input_path = full_input_path(data.root, data.filename);
    if (left_out_by_choice(data.settings, input_path)) {
        MediaResult r;
        r.status_code = TaskStatus::SkippedUserSetting;
        r.filename = data.filename;
        r.new_ext = split_name(data.filename).ext;
        r.output_path = input_path;
        return done(std::move(r));
    }

    // Where the output goes, under which name and extension.
    Job job{data, input_path, "", "", "", "", "", false, false, 0, nullptr};
    NameParts parts = split_name(data.filename);
    job.name = parts.name;
    job.ext = lower(parts.ext);
    job.out_sub = output_sub_folder(data.out_folder, data.top_folder, data.root);
    job.is_img = has_ext(IMAGE_EXTS, job.ext);
    job.is_heic = has_ext(HEIC_EXTS, job.ext);
    job.final_ext = output_extension(job.is_img, job.ext, data.settings.vid_f);
    job.output_path = join_path(job.out_sub, job.name + job.final_ext);
    const std::string ffmpeg_exe = choose_ffmpeg(data.settings.ffmpeg_path);

    // Opened once, here: the tools get this file, whatever its name stands for later. The input
    // may have gone since the scan listed it, or a link may lead elsewhere by now.
    const OpenedInput::Attempt opened = OpenedInput::open(data, input_path, job.ext);
    if (opened.not_regular) {
        // A pipe or device would block the copy and the image loader for good.
        log::logger().error("Error processing " + data.filename + ": not a regular file");
        return done(job.result(TaskStatus::Failed, 0, job.ext));
    }
    if (!opened.input) {
        MediaResult r = job.result(TaskStatus::Failed, 0, job.ext);
        r.input_fault = opened.fault;
        return done(std::move(r));
    }
    job.input = opened.input;
    job.fsize = job.input->size();

    std::error_code ec;
    std::filesystem::create_directories(job.out_sub, ec);
    if (ec || !std::filesystem::is_directory(job.out_sub, ec)) return done(job.result(TaskStatus::Failed, job.fsize, job.ext));

    const std::string& setting = job.is_img ? data.settings.img_s : data.settings.vid_s;
    if (setting == "skip") return done(job.result(TaskStatus::SkippedUserSetting, job.fsize, job.ext));
    // A picture of several frames or pages is copied as it is, under its own type.
    // Counted in the file opened: the name may stand for another by now. Where no path to it can be
    // had, the conversion below meets the same and ends in its fall-back.
    int frames = 1;
    if (job.is_img) {
        try {
            frames = picture_frames(job.input->tool_path(), job.ext);
        } catch (const std::exception&) {
        }
    }
    if (frames > 1) {
        job.final_ext = job.ext;
        job.output_path = join_path(job.out_sub, job.name + job.final_ext);
    }
    // An output there already is left alone, unless the records show it is this program's own
    // output of this very input, left without its tags, or its fall-back copy of it from before the
    // input was whole: it is made again, and replaces it.
    std::optional<platform::FileState> replacing;
    if (entry_exists(job.output_path)) {
        std::string why;
        if (data.records) {
            try {
                const std::string read_path = job.input->tool_path();
                replacing = unfinished_output_of(read_path, job.input->state(), job.output_path, *data.records);
                if (replacing) {
                    why = " was left without the tags of ";
                } else {
                    replacing = grown_fallback_of(read_path, job.input->state(), job.output_path, *data.records);
                    why = " was copied as a fallback of ";
                }
            } catch (const std::exception&) {
            }
        }
        if (!replacing) return done(job.result(TaskStatus::SkippedOutputExists, job.fsize, job.ext));
        log::logger().info("Making again: " + job.output_path + why + job.input_path + " by an earlier run");
    }

    // Convert or copy under a temporary name; only a whole output takes its real name.
    try {
        if (cancelled(data)) return done(job.cancelled_during_work());

        std::string err;
        auto temp = TempOutput::create(job.out_sub, job.final_ext, &err);
        if (!temp) throw std::runtime_error(err);

        ConversionRequest req;
        req.input_path = job.input->tool_path();
        req.output_path = job.output_path;
        req.write_path = temp->path();
        req.filename = data.filename;
        req.ext = job.ext;
        req.final_ext = job.final_ext;
        req.is_heic = job.is_heic;
        req.frames = frames;
        req.ffmpeg_exe = ffmpeg_exe;
        req.settings = &data.settings;
        req.times = job.input->times();
        req.cancel_check = data.cancel_check;
        // A cancel ends the tools of the step at once; their half-written file goes with `temp`.
        std::optional<platform::ChildCancelScope> stop_tools;
        if (data.cancel_check) stop_tools.emplace(data.cancel_check);
        ConversionOutcome step = job.is_img ? convert_photo(req) : convert_video(req);
        stop_tools.reset();
        if (step.end == ConversionOutcome::End::Cancelled) return done(job.cancelled_during_work());
        if (step.end == ConversionOutcome::End::Error) throw std::runtime_error(step.error);
        // A later run tells by this whether an output that is not its input's bytes was made from
        // this input (a copy is told by its bytes), makes again one whose tags were lost, and reports
        // it as this run does.
        const bool recorded = data.records != nullptr;
        if (recorded) {
            const std::string read_path = job.input->tool_path();
            std::optional<InputIdentity> id;
            SourceRecords::How how;
            if (step.unchanged) {
                if (const auto sampled = source_identity(read_path)) id = InputIdentity{*sampled};
                how.state = SourceRecords::Output::Copied;
            } else {
                id = input_identity(read_path, job.input->state().mtime);
                how.state = step.meta_status == MetaStatus::Failed ? SourceRecords::Output::Unfinished
                                                                   : SourceRecords::Output::Finished;
            }
            if (!id || id->sampled.size != job.fsize) throw std::runtime_error("cannot read " + job.input_path);
            if (!data.records->record_made(job.output_path, temp->path(), *id, how, &err))
                throw std::runtime_error(err);
        }

        job.input->close();
        // The output is complete under its temporary name; what is left runs once it is on the disk.
        MediaResult made = made_result(job, step, temp->path());
        auto pending =
            std::make_shared<PendingMedia>(data, job, std::move(*temp), std::move(made), recorded, replacing);
        Staged<MediaResult> staged;
        staged.temp_path = pending->temp.path();
        staged.finish = [pending](bool durable) { return pending->finish(durable); };
        return staged;
    } catch (const std::exception& e) {
        return done(fall_back(job, e.what(), false));
    }
}

MediaResult process_file_task(const FileJob& data) { return stage_file_task(data).run(); }

}  // namespace zelvo
