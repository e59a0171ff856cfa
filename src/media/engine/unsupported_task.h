// The non-media task: a file that is no photo or video is copied unchanged into the output tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/engine/durable_rounds.h"
#include "media/engine/task_types.h"

namespace zelvo {

struct UnsupportedResult {
    // UnsupportedCopied, SkippedOutputExists, Failed or Cancelled.
    TaskStatus status_code = TaskStatus::Failed;
    std::int64_t osz = 0;
    std::int64_t nsz = 0;
    std::string filename;
    std::string out_path;  // empty when the job was cancelled before it began
    InputFault input_fault = InputFault::None;  // with status Failed
    // The input as its job opened it; none where it was not opened.
    std::optional<platform::FileState> input_read;

    bool operator==(const UnsupportedResult&) const = default;
};

// Copies the file byte for byte, with its times and read-only flag, to the same relative place
// the media task uses; never replaces anything. `data.settings` is not read. Never throws.
UnsupportedResult process_unsupported_task(const FileJob& data);

// The same copy in two parts, as stage_file_task.
Staged<UnsupportedResult> stage_unsupported_task(const FileJob& data);

}  // namespace zelvo
