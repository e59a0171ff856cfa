// A file opened once for reading and handed to the tools as that opened file: a path that can be
// swapped (a link pointed elsewhere, a folder replaced) after it was checked is never opened again
// by name. opened_file_posix.cpp and opened_file_win.cpp implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_times.h"

namespace zelvo::platform {

// Which file it is and what it holds, as read at one moment.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t id = 0;  // the inode; the file index on Windows
    std::int64_t size = 0;
    FileTime mtime{};
    bool operator==(const FileState&) const = default;
};

// The state of the file that `path` names now, links followed; none when it cannot be read.
std::optional<FileState> file_state(const std::string& path);

// Accepts or refuses a place in the file system: the real path of a file, links resolved.
using PlaceRule = std::function<bool(const std::string& real_path)>;

class OpenedFile {
public:
    enum class Outcome {
        Opened,
        Refused,     // a link, or a folder on the way, leads to a place the rule refuses
        NotRegular,  // a pipe, socket, device or folder
        Failed,      // it cannot be opened; `error` says why
    };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        std::shared_ptr<const OpenedFile> file;  // when Opened
        std::string error;                        // the system's reason, when Failed
    };

    // Opens the regular file `path` names, for reading, never waiting on a pipe or device. When
    // the last part of `path` is a link, its target (links resolved all the way) is opened only
    // when `allowed` accepts it; and the file opened must lie where `allowed` accepts, as the
    // system names the opened file's place, so that a link or folder swapped in the meantime is
    // refused rather than followed. `tool_suffix` (the extension of the name the file is known
    // by) ends the name of tool_path(), for tools that tell a type by the name.
    static Attempt open(const std::string& path, const PlaceRule& allowed, std::string_view tool_suffix);

    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // A path that leads to this opened file and to no other while this object lives, for this
    // program and for the tools it starts; made on first use (a job that ends before any tool
    // runs needs none). Empty when it cannot be made; tool_path_error() says why.
    const std::string& tool_path() const;
    const std::string& tool_path_error() const { return tool_error_; }
    // The state read when it was opened, and its access and modification times then.
    const FileState& opened_state() const { return opened_; }
    const FileTimes& opened_times() const { return times_; }
    // The state of the opened file itself, read now; none when it cannot be read.
    std::optional<FileState> state_now() const;

private:
    OpenedFile() = default;
    std::intptr_t native_ = -1;  // the descriptor, or the Windows handle
    std::string tool_suffix_;
    mutable std::once_flag tool_once_;
    mutable std::string tool_path_;
    mutable std::string tool_error_;
    mutable std::string link_;  // a link of ours that leads to the opened file, removed with it
    FileState opened_;
    FileTimes times_{};
};

}  // namespace zelvo::platform
