// The job of one file processed alone, for benchmarks that measure a single file in a child process.
#pragma once

#include <filesystem>
#include <string>

#include "media/engine/task_types.h"

namespace zelvo::bench {

// `input` processed into `out` with the given photo and video sizes, videos as "Mixed (+mp4)".
inline FileJob one_file_job(const std::string& input, const std::string& out, const std::string& img_s,
                            const std::string& vid_s) {
    const std::filesystem::path p(input);
    FileJob job;
    job.top_folder = p.parent_path().string();
    job.root = job.top_folder;
    job.filename = p.filename().string();
    job.settings.img_s = img_s;
    job.settings.vid_s = vid_s;
    job.settings.vid_f = "Mixed (+mp4)";
    job.out_folder = out;
    job.cancel_check = [] { return false; };
    return job;
}

}  // namespace zelvo::bench
