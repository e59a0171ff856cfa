// The body of the run thread: the scan and preparation, then the pool stage that hands every
// file to its per-file task and handles the results, then the hand-over to the finishing step.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/engine/task_types.h"
#include "run/run_host.h"
#include "run/run_scan.h"

namespace zelvo::run {

// The whole run. Posts finish exactly once, whatever happens; returns after the pool's jobs
// have all ended.
void run_processing(const RunInputs& in, RunState& state, RunHost& host);

}  // namespace zelvo::run
