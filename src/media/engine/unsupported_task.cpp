/*
 * Copies one file to its place in the output tree in two stages. The first opens the input, fills
 * a temporary in the destination folder and returns a closure; the second, run through that
 * closure, gives the temporary its real name. Outcomes settled early, such as a cancel or a name
 * already taken, are wrapped in done() and have no PendingCopy behind them. Otherwise the
 * PendingCopy carries the job, the temporary, the opened input and the half-filled result from one
 * stage to the next.
 */
#include "media/engine/unsupported_task.h"

#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "base/helpers.h"
#include "base/log.h"
#include "media/engine/conversion_step.h"
#include "media/engine/opened_input.h"
#include "media/engine/output_file.h"
#include "media/engine/output_layout.h"
#include "platform/file_times.h"

namespace zelvo {

namespace {

// A copy complete under its temporary name, until it takes its real one.
struct PendingCopy {
    // Held by value: the closure may run after the job that stage_unsupported_task was given by
    // reference is gone.
    FileJob data;
    std::string output_path;
    TempOutput temp;
    // Arrives as UnsupportedCopied with nsz 0, so publish changes the status just for other
    // outcomes.
    UnsupportedResult r;
    std::shared_ptr<const OpenedInput> input;

    // The temporary is gone by the time the result is handed on, whatever the outcome.
    UnsupportedResult finish(bool durable) {
        // publish turns a std::exception into a Failed result, so the discard below is reached on
        // that path too.
        UnsupportedResult result = publish(durable);
        temp.discard();
        return result;
    }

    UnsupportedResult publish(bool durable) {
        try {
            // A cancel after the copy: the copy is dropped before it ever has its real name.
            if (data.cancel_check && data.cancel_check()) {
                r.status_code = TaskStatus::Cancelled;
                return r;
            }
            // The copy stands for the input only when the input held still while it was copied.
            if (!input->held_still()) {
                input->log_changed();
                r.status_code = TaskStatus::Failed;
                r.input_fault = InputFault::Changed;
                return r;
            }
            std::string err;
            switch (temp.publish(output_path, &err, durable)) {
                case TempOutput::Publish::Done: break;
                // Something took the name after the first stage had looked. That is a skip, not a
                // failure, and nsz tells the size of the file that holds the name.
                case TempOutput::Publish::Taken:
                    r.status_code = TaskStatus::SkippedOutputExists;
                    r.nsz = file_size_of(output_path).value_or(0);
                    return r;
                case TempOutput::Publish::Failed: throw std::runtime_error(err);
            }
            r.nsz = file_size_of(output_path).value_or(0);
            return r;
        } catch (const std::exception& e) {
            log::logger().error("Copy Unsupported Error " + data.filename + ": " + e.what());
            return {TaskStatus::Failed, r.osz, 0, data.filename, output_path};
        }
    }
};

}  // namespace

UnsupportedResult process_unsupported_task(const FileJob& data) { return stage_unsupported_task(data).run(); }

Staged<UnsupportedResult> stage_unsupported_task(const FileJob& data) {
    // Refers to the caller's job, so it stays inside this function; the second stage asks the
    // PendingCopy's own copy. A job without a cancel_check counts as not cancelled.
    auto cancelled = [&] { return data.cancel_check && data.cancel_check(); };
    if (cancelled()) return done(UnsupportedResult{TaskStatus::Cancelled, 0, 0, data.filename, ""});

    const std::string input_path = full_input_path(data.root, data.filename);
    const std::string out_sub = output_sub_folder(data.out_folder, data.top_folder, data.root);
    const std::string output_path = join_path(out_sub, data.filename);
    // Opened once: the copy is made from this file, whatever its name stands for later.
    const OpenedInput::Attempt opened = OpenedInput::open(data, input_path, file_extension(data.filename));
    if (opened.not_regular) {
        // A pipe or device would block the copy for good.
        log::logger().error("Copy Unsupported Error " + data.filename + ": not a regular file");
        return done(UnsupportedResult{TaskStatus::Failed, 0, 0, data.filename, output_path});
    }
    if (!opened.input)
        return done(UnsupportedResult{TaskStatus::Failed, 0, 0, data.filename, output_path, opened.fault});
    const std::shared_ptr<const OpenedInput> input = opened.input;
    const std::int64_t fsize = input->size();
    UnsupportedResult r{TaskStatus::UnsupportedCopied, fsize, 0, data.filename, output_path};
    r.input_read = input->state();

    try {
        std::error_code ec;
        // A folder that exists already sets no error. A real one is thrown to the catch below and
        // becomes a Failed result.
        std::filesystem::create_directories(out_sub, ec);
        if (ec) throw std::runtime_error("cannot create the folder " + out_sub + ": " + ec.message());
        if (entry_exists(output_path)) {
            r.status_code = TaskStatus::SkippedOutputExists;
            r.nsz = file_size_of(output_path).value_or(0);
            return done(r);
        }
        // The last cheap moment to stop: no temporary has been made yet.
        if (cancelled()) {
            r.status_code = TaskStatus::Cancelled;
            return done(r);
        }

        std::string err;
        auto temp = TempOutput::create(out_sub, "", &err);
        // The first step that fails ends the chain and leaves its reason in err. Permissions come
        // last, because a copy already made read-only could refuse its contents or times.
        if (!temp || !copy_with_times(input->tool_path(), temp->path(), input->times(), &err) ||
            !copy_permissions(input->tool_path(), temp->path(), &err))
            throw std::runtime_error(err);
        // Closed now so that the file is not kept open until the second stage. The object lives on
        // in the PendingCopy, where publish asks it whether the input held still.
        input->close();
        auto pending = std::make_shared<PendingCopy>(PendingCopy{data, output_path, std::move(*temp), r, input});
        Staged<UnsupportedResult> staged;
        staged.temp_path = pending->temp.path();
        staged.finish = [pending](bool durable) { return pending->finish(durable); };
        return staged;
    } catch (const std::exception& e) {
        log::logger().error("Copy Unsupported Error " + data.filename + ": " + e.what());
        return done(UnsupportedResult{TaskStatus::Failed, fsize, 0, data.filename, output_path});
    }
}

}  // namespace zelvo
