// The run's pool stage: every file the scan found goes to its per-file task on the worker pool,
// and each result is logged, counted and shown as it ends; then the last look at what stands.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run/run_host.h"

namespace zelvo {
class SourceRecords;
}

namespace zelvo::run {

// One job of a folder: the file, and whether it is a media file.
struct PoolJob {
    bool valid;
    ScannedFile file;
};
// The jobs of each input folder, by the folder as the user chose it.
using FolderJobs = std::map<std::string, std::vector<PoolJob>>;

class PoolStage {
public:
    PoolStage(const RunInputs& in, RunState& state, RunHost& host, RunOutcome& out,
              std::shared_ptr<SourceRecords> records);
    ~PoolStage();
    PoolStage(const PoolStage&) = delete;
    PoolStage& operator=(const PoolStage&) = delete;

    // Works through the jobs of every input folder in turn; returns once every job has ended.
    void run(const FolderJobs& fb_folder, std::int64_t total_input_bytes);

    // Each file whose output stands for it, looked at once more with a stat: one changed since
    // its job read it is not processed after all (the output this run made of it goes, so that
    // the next run makes it anew), and an output gone meanwhile is named.
    void look_again();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo::run
