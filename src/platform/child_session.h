// A child process that stays alive between requests: its standard input, output and error are
// pipes of this program. Started like every other tool (absolute program path, no shell, only
// the three standard descriptors reach it, its own process group, hidden window on Windows);
// killed together with its helpers when this object goes, and on Linux also when the thread
// that started it ends, so a crash never leaves it running.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::platform {

class ChildSession {
public:
    using Clock = std::chrono::steady_clock;
    // Told what has arrived so far on each stream; true when the awaited answer is complete.
    using Complete = std::function<bool(const std::string& out, const std::string& err)>;
    enum class ReadResult { Complete, TimedOut, Ended, Failed, Cancelled, TooLong };

    ChildSession();
    ~ChildSession();  // kills the child if it still runs
    ChildSession(const ChildSession&) = delete;
    ChildSession& operator=(const ChildSession&) = delete;

    // Starts `program` (a bare name is looked up on the search path) with `args`, under the
    // memory ceiling `memory_limit` (TOOL_MEMORY_LIMIT when unset, as the process runner's); the
    // reason when it cannot. One child per object.
    std::optional<std::string> start(const std::string& program, const std::vector<std::string>& args,
                                     std::optional<std::uint64_t> memory_limit = std::nullopt);
    bool running() const;

    // Writes all of `bytes` to the child's standard input; false when the child is gone or the
    // deadline passed, or the thread's ChildCancelScope asked to stop, first.
    bool write(std::string_view bytes, Clock::time_point deadline);

    // Appends what the child writes to `out` and `err` until `complete` says so, the deadline
    // passes, the child closes both streams, or the thread's ChildCancelScope asks to stop (the
    // child is left running: the caller decides its end). `err` keeps only its last
    // ERROR_TAIL_BYTES, as the process runner's does; `out` never grows past `most_out` bytes:
    // an answer longer than that ends the wait with TooLong.
    ReadResult read_until(std::string& out, std::string& err, const Complete& complete, Clock::time_point deadline,
                          std::size_t most_out = std::numeric_limits<std::size_t>::max());

    // Sends `farewell` and waits up to `grace` for the child to end by itself, then kills it.
    void close(std::string_view farewell, std::chrono::milliseconds grace);
    // Kills the child and its process group at once and reaps it.
    void kill();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelvo::platform
