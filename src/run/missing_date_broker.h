// The run thread's way to a missing-date answer: one question at a time, the remembered answer
// without asking, "ignore" once the run is cancelled, and the wait booked as idle time while no
// other job of the folder is working.
#pragma once

#include <string>

#include "run/run_host.h"

namespace zelvo::run {

// Run thread only (the host answers on its own thread). Returns "inject", "ignore" or "skip".
std::string get_missing_date_action_safely(RunState& state, RunHost& host, const std::string& filename);

}  // namespace zelvo::run
