// A job's input, opened once before any work on it: the link rule is applied to the file actually
// opened, the tools are handed that file, and before an output takes its name the input is read
// again, so that only an input that held still is ever published.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/input_links.h"
#include "media/engine/task_types.h"
#include "platform/file_times.h"
#include "platform/opened_file.h"

namespace zelvo {

class OpenedInput {
public:
    struct Attempt {
        std::shared_ptr<const OpenedInput> input;  // set when it was opened
        InputFault fault = InputFault::None;       // NotRead or LinkOutside, logged already
        bool not_regular = false;                  // neither: a pipe, device or folder; not logged
    };

    // Opens the job's input `path`, known by the extension `ext`. A file that cannot be read or a
    // link that leads out of the job's input folders is named in the log here.
    static Attempt open(const FileJob& data, const std::string& path, const std::string& ext);

    // The path to hand the tools and the byte copy: it leads to the opened file and no other.
    // After close(), the input is opened again, and only when it is still the file first opened
    // with the same size and time. Throws std::runtime_error when no such path can be had.
    const std::string& tool_path() const;
    std::int64_t size() const { return first_.size; }
    // The file as it was when opened.
    const platform::FileState& state() const { return first_; }
    const platform::FileTimes& times() const { return times_; }

    // Lets go of the opened file once the tools are done with it: finished outputs may wait for
    // their names in great numbers, and each would hold an open file.
    void close() const { file_.reset(); }

    // True when the input still has the size and modification time it had when opened, and its
    // name still stands for the file opened.
    bool held_still() const;
    // "Not processed: {input} changed while it was being read (is it still being copied?)"
    void log_changed() const;

    OpenedInput(std::string path, std::string ext, std::shared_ptr<const InputLinkRule> rule,
                std::shared_ptr<const platform::OpenedFile> file)
        : path_(std::move(path)),
          ext_(std::move(ext)),
          rule_(std::move(rule)),
          first_(file->opened_state()),
          times_(file->opened_times()),
          file_(std::move(file)) {}

private:
    std::string path_;
    std::string ext_;
    std::shared_ptr<const InputLinkRule> rule_;
    platform::FileState first_;
    platform::FileTimes times_;
    // Touched by one thread at a time: the job's worker, then whichever thread names its output.
    mutable std::shared_ptr<const platform::OpenedFile> file_;
};

}  // namespace zelvo
