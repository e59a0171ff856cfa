// Writing the capture dates the user typed after a run, one copy after another.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "run/shared_state.h"

namespace zelvo::run {

struct ManualFixStep {
    int counter = 0;  // the file about to be written, from 1
    int total = 0;
    std::string name;      // its base name
    std::string estimate;  // "Calculating..." or "{m}m {s}s"
};

// Writes each date with ExifTool into its copy in the ZelvoFolder `output_folder`, whose record
// of the copy's input follows; calls `on_step` before each file; a written path leaves `failed`.
// Returns how many dates were written. Holds the folder as a run does; when another run holds it
// or it cannot be used, writes nothing and logs why. Runs on the caller's thread.
int run_manual_fixes(const std::string& output_folder,
                     const std::vector<std::pair<std::string, std::string>>& manual_data, PathList& failed,
                     const std::function<void(const ManualFixStep&)>& on_step);

}  // namespace zelvo::run
