// The one runner through which every external tool is started: an argument vector, an absolute
// program path, no shell, nothing on standard input, standard output and error read together,
// no other descriptor or handle of this program passed on, an optional time-out that kills the
// child and the helpers it started. On Windows the window stays hidden.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

struct ProcessOptions {
    // Kill the child (and the process group it leads) when it runs longer than this.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessResult {
    bool started = false;   // false: the program could not be started (see error)
    bool timed_out = false; // killed because the time-out passed
    int exit_code = -1;     // the exit code when the child ended by itself
    int signal = 0;         // the signal that ended the child, 0 when none
    std::string out;        // standard output, raw bytes
    std::string err;        // standard error, raw bytes
    std::string error;      // why the program could not be started or did not end normally

    bool exited() const { return started && !timed_out && signal == 0; }
    bool ok() const { return exited() && exit_code == 0; }
};

// Runs `program` with `args` (not including the program itself) and waits for it to end.
// A bare name is looked up on the search path (never in the current folder) first.
// Never throws: every failure is described by the result.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// Output as text: UTF-8 with invalid bytes dropped, CR LF and lone CR turned into LF.
std::string decode_text(std::string_view bytes);

// The last line of a tool's output that holds more than white space, decoded as above; "" when none.
std::string last_output_line(std::string_view bytes);

// The Windows command line for a program path and its arguments, quoted so that the C runtime's
// parser gives back exactly these arguments: blanks, quotes and backslashes survive, an empty
// argument stays an argument.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace zelvo::platform
