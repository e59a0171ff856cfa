// The daily diagnostic file "Zelvorant_Debug_YYYYMMDD.log" in the local application-data folder,
// and the process-wide logging configuration: threshold INFO at the root, the file and a copy on
// standard output as the root's two handlers.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zelvo {

// "Zelvorant_Debug_" + the local date of `when` as eight digits + ".log".
std::string log_filename(std::chrono::system_clock::time_point when);

// The folder the file belongs in: "Zelvorant" inside the local application-data folder;
// none when that folder cannot be found.
std::optional<std::string> log_folder();

struct LogSetup {
    std::optional<std::string> path;  // the diagnostic file; none when logging could not be set up
    std::string error;                // why not
};

// Creates the log folder (with its parents) and opens the file in it for appending; when the
// folder cannot be had, the file goes into the private temporary folder instead. Then replaces
// the root's handlers by the file (each record written before the call returns) and a copy on
// standard output (dropped when the process has none), at threshold INFO. A file that cannot be
// opened leaves the logging unconfigured and is not tried elsewhere.
LogSetup setup_crash_logging();

}  // namespace zelvo
