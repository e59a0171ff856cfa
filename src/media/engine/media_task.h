// The per-file media task: one photo or video of an input folder becomes its copy in the output
// tree (converted, copied unchanged, or copied as it is after a failed conversion).
#pragma once

#include <string>

#include "media/engine/durable_rounds.h"
#include "media/engine/task_types.h"

namespace zelvo {

// Runs on a worker of the run's pool; takes no lock and reads the cancel flag only through
// `data.cancel_check`. Every output appears under its real name only when complete, and replaces
// nothing but an output that an earlier run made of the same input and that is made again (left
// without its tags, or a fall-back copy of the input when it was shorter). Errors in the
// conversion end in a fall-back copy; none escapes.
MediaResult process_file_task(const FileJob& data);

// The same job in two parts, for a caller that makes many outputs durable together: everything
// up to the output complete under its temporary name, then `finish` (on any thread), which gives
// it its real name and makes the result.
Staged<MediaResult> stage_file_task(const FileJob& data);

// The FFmpeg a job uses: `ffmpeg_path` when something exists there, else the bare name
// "ffmpeg" when the search path has it, else "ffmpeg.exe".
std::string choose_ffmpeg(const std::string& ffmpeg_path);

}  // namespace zelvo
