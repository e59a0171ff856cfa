// Finished outputs made durable together. A job whose output is complete under its temporary name
// hands the rest of its work here; a round flushes the file system of every waiting file once,
// then each job goes on (its output takes its real name, its result is made). One flush per round
// instead of one per file, and a real name still never stands for data not yet on the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvo {

// The rest of a job once its output is finished under a temporary name. `finish(durable)` gives
// the output its name and returns the result; `durable` true means the caller has flushed the
// temporary to the disk, false that `finish` must do so itself.
template <class R>
struct Staged {
    std::optional<R> result;  // the job ended without an output waiting for its name
    std::string temp_path;
    std::function<R(bool durable)> finish;

    // The whole job on the calling thread.
    R run() { return result ? std::move(*result) : finish(false); }
};

// A job that ended without an output waiting for its name.
template <class R>
Staged<R> done(R r) {
    Staged<R> s;
    s.result = std::move(r);
    return s;
}

// The system's side of a round. The id of the file system that holds `path`; none where the
// system has no flush of a whole file system.
std::optional<std::uint64_t> file_system_id(const std::string& path);
// A handle on that file system, opened through `path`; -1 when it cannot be opened.
int open_file_system(const std::string& path);
// Writes out everything written on the handle's file system: true only when it is all on the
// disk and no write there failed since the handle was opened or last flushed.
bool flush_file_system(int handle);
void close_file_system(int handle);

class DurableRounds {
public:
    DurableRounds();
    // Runs what is still waiting, then stops.
    ~DurableRounds();
    DurableRounds(const DurableRounds&) = delete;
    DurableRounds& operator=(const DurableRounds&) = delete;

    // `then(durable)` runs on the rounds' thread once `temp_path` is on the disk (true), or when
    // this could not be established for it (false: it must flush the file itself).
    void add(const std::string& temp_path, std::function<void(bool durable)> then);

private:
    struct Waiting {
        std::string path;
        std::function<void(bool)> then;
    };
    void loop();
    void round(std::vector<Waiting> items);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Waiting> waiting_;
    bool stopping_ = false;
    // One handle per file system, kept open from the first file met on it: a flush reports the
    // write errors that came after its handle was opened.
    std::map<std::uint64_t, int> handles_;
    std::thread thread_;
};

}  // namespace zelvo
