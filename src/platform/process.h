// The one runner through which every external tool is started: an argument vector, an absolute
// program path, no shell, nothing on standard input, standard output and error read together,
// no other descriptor or handle of this program passed on, an optional time-out that kills the
// child and the helpers it started, and an optional cap on the output kept. Every child runs under
// a memory ceiling, and only the tail of its error output is kept, so neither a tool nor this
// program grows without bound on a hostile file. On Windows the window stays hidden. The child
// never outlives this program, even one that is killed: on Linux it gets a parent-death signal, on
// Windows it runs in a job object that ends it when the job's last handle closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

struct ProcessOptions {
    // Kill the child (and the process group it leads) when it runs longer than this.
    std::optional<std::chrono::milliseconds> timeout;
    // Asked while the child runs, a few times a second: once it answers true the child and its
    // helpers are killed. A child is not started when it answers true already. Unset: the calling
    // thread's ChildCancelScope, if any, is asked instead.
    std::function<bool()> cancel;
    // Kill the child once its standard output passes this many bytes; no more than this is kept.
    std::optional<std::size_t> max_output;
    // The most memory the child (and each helper it starts) may take: on POSIX its data (heap,
    // private writable mappings, thread stacks), on Windows its committed memory. An allocation
    // past it fails, and the tool ends with its own error. Unset: TOOL_MEMORY_LIMIT;
    // NO_MEMORY_LIMIT: none but a lower limit this program already has.
    std::optional<std::uint64_t> memory_limit;
};

// The ceiling of a tool that is not given one of its own: what FFmpeg takes to decode an 8K video
// with all the threads it starts on a large machine, with room to spare.
inline constexpr std::uint64_t TOOL_MEMORY_LIMIT = std::uint64_t{4} << 30;

// No ceiling, for a child that is no tool but one of this project's own programs: one built with
// a sanitizer reserves terabytes for its shadow memory as it starts, and no ceiling leaves room
// for that.
inline constexpr std::uint64_t NO_MEMORY_LIMIT = std::numeric_limits<std::uint64_t>::max();

// How much of a tool's standard error is kept: its last bytes, which say why it ended.
inline constexpr std::size_t ERROR_TAIL_BYTES = 64 * 1024;

struct ProcessResult {
    bool started = false;   // false: the program could not be started (see error)
    bool timed_out = false; // killed because the time-out passed
    bool cancelled = false; // killed, or never started, because the cancel check said so
    bool output_capped = false;  // killed because its standard output passed max_output
    int exit_code = -1;     // the exit code when the child ended by itself
    int signal = 0;         // the signal that ended the child, 0 when none
    std::string out;        // standard output, raw bytes
    std::string err;        // the last ERROR_TAIL_BYTES of standard error, raw bytes
    std::string error;      // why the program could not be started or did not end normally
    std::uint64_t memory_limit = 0;  // the ceiling it ran under, in bytes

    bool exited() const { return started && !timed_out && !cancelled && !output_capped && signal == 0; }
    bool ok() const { return exited() && exit_code == 0; }
    // It failed, and what it said last tells that an allocation failed: its memory ceiling was
    // reached (a tool ends with its own words when the system refuses it memory).
    bool out_of_memory() const;
};

// Appends `bytes` to `tail`, keeping only its last `most` bytes.
void append_tail(std::string& tail, std::string_view bytes, std::size_t most = ERROR_TAIL_BYTES);

// Whether a tool's error output says that it could not have the memory it asked for.
bool tells_out_of_memory(std::string_view err);

// "2048 MB"
std::string memory_text(std::uint64_t bytes);

// While it lives, every child that this thread runs (run_process without a cancel check of its
// own, ChildSession's waits) is killed once `cancel` answers true, so a job that is called off
// need not wait for the tools it started. Scopes nest; the innermost one counts.
class ChildCancelScope {
public:
    explicit ChildCancelScope(std::function<bool()> cancel);
    ~ChildCancelScope();
    ChildCancelScope(const ChildCancelScope&) = delete;
    ChildCancelScope& operator=(const ChildCancelScope&) = delete;

    // The innermost scope of the calling thread answers true; false without a scope.
    static bool requested();

private:
    std::function<bool()> cancel_;
    ChildCancelScope* outer_;
};

// How often a running child's cancel check is asked.
inline constexpr std::chrono::milliseconds CANCEL_POLL{100};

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
