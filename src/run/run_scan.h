// The run's scan: what the input folders hold when the run starts.
#pragma once

#include <vector>

#include "run/end_check.h"
#include "run/run_host.h"

namespace zelvo::run {

// What the scan found, in scan order.
struct ScanLists {
    std::vector<ScannedFile> valid_data;                // media files
    std::vector<ScannedFile> unsupported_data;          // other files to copy
    std::vector<ScannedFile> skipped_unsupported_data;  // other files left out
    MetEntries met;                                     // every path the walk met
};

// Walks every input folder top-down, links to folders not followed. Only regular files (or
// links to them) are recorded; "thumbs.db" and "desktop.ini" never. Entries that cannot be read
// and entries that are no regular file are logged and counted in `out`. A cancel stops recording
// at the next file and ends the scan.
ScanLists scan_inputs(const RunInputs& in, const RunState& state, RunHost& host, RunOutcome& out);

}  // namespace zelvo::run
