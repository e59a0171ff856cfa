// What a per-file task hands back to the run: the status codes shared by the media task, the
// non-media task and the result line, the metadata outcome words, the media task's result, and
// the job record both tasks take.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_links.h"
#include "media/engine/run_settings.h"
#include "platform/opened_file.h"

namespace zelvo {

class SourceRecords;

enum class TaskStatus : int {
    SkippedUserSetting = 0,     // the skip setting of its kind, or left out by the duplicate-name answer
    SkippedOutputExists = 1,    // something already exists at the output path; nothing written
    Copied = 2,                 // copied byte for byte; with is_fallback after a failed conversion
    ResizedConverted = 3,       // re-encoded, resized or both
    Failed = 4,                 // nothing usable was produced
    SkippedMetadataPolicy = 5,  // the run: output removed for a missing date
    Cancelled = 6,              // the job saw the confirmed cancel; nothing of it is left
    UnsupportedExists = 98,     // result line only: a non-media file whose output already exists
    UnsupportedCopied = 99,     // a non-media file copied
};

enum class MetaStatus {
    Success,       // "success": metadata transferred into a video copy
    Failed,        // "failed": that transfer failed
    Unsupported,   // "unsupported": output type whose capture date is not tested
    Injected,      // "injected": the run wrote a date it found
    InjectFailed,  // "inject_failed": no date found, or writing it failed
    Ignored,       // "ignored": the date is left missing
    Skipped,       // "skipped": output removed because its date is missing
    RawCopy,       // "raw_copy": non-media copies, result line only
};

// What a job found wrong with its input itself; the task has logged the line that names it.
enum class InputFault {
    None,
    NotRead,      // it could not be opened or read: "Error reading {path}: {reason}"
    Changed,      // it changed while its output was being made: nothing was published
    LinkOutside,  // a link that leads out of the input folders by the time the job opened it
};

std::string_view meta_status_word(MetaStatus status);
std::optional<MetaStatus> meta_status_from_word(std::string_view word);

struct MediaResult {
    TaskStatus status_code = TaskStatus::Failed;
    std::int64_t osz = 0;  // bytes of the input; 0 where it was not or could not be read
    std::int64_t nsz = 0;  // bytes of the file produced; 0 where nothing was produced
    std::string filename;
    bool is_fallback = false;
    std::string new_ext;  // the output extension with its dot (see process_file_task)
    std::optional<MetaStatus> meta_status;
    std::optional<std::string> date_str;          // filled in by the run, never by the task
    std::optional<std::string> injection_method;  // filled in by the run, never by the task
    std::string output_path;
    bool need_manual_check = false;  // the file produced has no usable capture date
    std::optional<std::string> encoder_used;
    InputFault input_fault = InputFault::None;  // with status Failed
    // The input as its job opened it (size, time, identity); none where it was not opened.
    std::optional<platform::FileState> input_read;
    // The output took the place of the unfinished output an earlier run made of this input, or of
    // its fall-back copy of the input when it was shorter.
    bool replaced_unfinished = false;

    bool operator==(const MediaResult&) const = default;
};

// One file of a run, as the run hands it to a per-file task.
struct FileJob {
    std::string top_folder;  // the input folder as the user chose it
    std::string root;        // the folder holding the file: top_folder or a folder below it
    std::string filename;    // the file's name with its extension
    RunSettings settings;
    std::string out_folder;
    // True once the user has confirmed Cancel; cheap, never blocks, never throws.
    std::function<bool()> cancel_check;
    // Where links may lead: the run's input folders. Unset: `top_folder` alone.
    std::shared_ptr<const InputLinkRule> link_rule;
    // The ZelvoFolder's record of which input each output was made from; unset: none is kept.
    std::shared_ptr<SourceRecords> records;
};

}  // namespace zelvo
