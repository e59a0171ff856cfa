// One ExifTool kept alive per thread ("-stay_open True -@ -"), so a call costs a request instead
// of a Perl start-up. Each call gets the same arguments and the same result as one process of its
// own; a session that dies, answers nonsense or takes longer than its time-out is discarded and
// the caller runs the call as a process of its own instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "media/metadata/exiftool.h"

namespace zelvo {

// How long one call in a session may take before the session is killed.
inline constexpr std::chrono::seconds EXIFTOOL_SESSION_TIMEOUT{120};

// The switch between sessions (on by default) and one process per call.
void set_exiftool_sessions(bool on);
bool exiftool_sessions_enabled();

// ExifTool processes started by this program so far, sessions and single runs alike.
long exiftool_processes_started();
void count_exiftool_process_started();
// Time spent waiting for ExifTool so far, summed over all threads.
double exiftool_seconds_waited();
void count_exiftool_wait(std::chrono::steady_clock::duration waited);

// A run whose answer passed EXIFTOOL_ANSWER_LIMIT, in a session or as a process of its own.
ExifToolRun answer_too_long_run();

// Runs `cmd` (program first) in this thread's session, starting one for that program when
// needed. None when the session could not answer; the session is then gone. An answer longer
// than EXIFTOOL_ANSWER_LIMIT ends the session too, and the call with answer_too_long_run().
std::optional<ExifToolRun> run_in_exiftool_session(const std::vector<std::string>& cmd,
                                                   std::chrono::milliseconds timeout = EXIFTOOL_SESSION_TIMEOUT);

// Ends this thread's session, if any ("-stay_open False"); also done when the thread ends.
void close_exiftool_session();

}  // namespace zelvo
