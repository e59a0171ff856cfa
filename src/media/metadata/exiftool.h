// The one way ExifTool is run: a path made of ASCII characters travels on the command line, any
// other path only through a UTF-8 argument file, so names in every script arrive intact.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

// The longest answer read from ExifTool on one file. What this program asks for (a few dates, the
// tags of a WebM video) takes under a kilobyte for a phone's photo or video, and even every tag
// of a richly tagged photo takes about 10 kB; a longer answer comes from tags built to fill
// memory, and ExifTool is stopped.
inline constexpr std::size_t EXIFTOOL_ANSWER_LIMIT = std::size_t{4} << 20;

// The most memory an ExifTool may take. Its largest real work, copying the tags of a four-hour
// video of 60 frames a second with its sound (whose sample tables it reads whole), needs about
// 300 MB; the tags of a photo need under 64 MB.
inline constexpr std::uint64_t EXIFTOOL_MEMORY_LIMIT = std::uint64_t{1} << 30;

// One finished ExifTool run, or why none could be made.
struct ExifToolRun {
    // Set when ExifTool could not be run: its argument file could not be written, the program
    // could not be started, it did not end by itself, or its answer passed EXIFTOOL_ANSWER_LIMIT.
    // The other fields are then meaningless.
    std::optional<std::string> error;
    bool answer_too_long = false;  // the error is that of the answer's length
    int exit_code = -1;
    std::string out;  // standard output, decoded (invalid UTF-8 dropped, line ends as LF)
    std::string err;  // standard error, decoded the same way

    bool ran() const { return !error.has_value(); }
    // Why the file's tags are too large to be read: the answer passed its limit, or ExifTool ran
    // out of memory on them. None otherwise. Asking again gets no further.
    std::optional<std::string> tags_too_large() const;
};

// Every run below, in a kept-alive session or as a process of its own, is stopped when it takes
// longer than the session's time-out (EXIFTOOL_SESSION_TIMEOUT) and then ends with an error.

// Runs `base_cmd` (the ExifTool program first, then the options) on the one file `filepath` and
// waits for it. An ASCII path is appended after "-charset" "filename=UTF8"; any other path is
// passed through a private argument file holding those two lines and the path, removed again
// before the call returns. Any exit code is returned as it is; `base_cmd` is left unchanged.
ExifToolRun run_exiftool_safe(const std::vector<std::string>& base_cmd, const std::string& filepath);

// Runs `cmd` (program first) exactly as given.
ExifToolRun run_exiftool(const std::vector<std::string>& cmd);

// Runs `cmd` followed by "-@" and a private argument file whose lines are "-charset",
// "filename=UTF8" and then `lines`; the file is removed in every case before the call returns.
ExifToolRun run_exiftool_with_arg_file(const std::vector<std::string>& cmd,
                                       const std::vector<std::string>& lines);

// For tests: while one lives, the ExifTool runs started on its thread are stopped after `limit`
// instead of the usual time-out.
class ExifToolTimeoutOnThisThread {
public:
    explicit ExifToolTimeoutOnThisThread(std::chrono::milliseconds limit);
    ~ExifToolTimeoutOnThisThread();
    ExifToolTimeoutOnThisThread(const ExifToolTimeoutOnThisThread&) = delete;
    ExifToolTimeoutOnThisThread& operator=(const ExifToolTimeoutOnThisThread&) = delete;

private:
    std::optional<std::chrono::milliseconds> previous_;
};

// A file path as ExifTool must be given it so that it can never be read as an option: a relative
// path that begins with "-" gets "./" in front; every other path is returned unchanged.
std::string exiftool_file_arg(const std::string& path);

// The original as it must be named after "-tagsFromFile". ExifTool reads "%d", "%e", "%f" and
// their kin in that name as parts of the target's own path and has no escape for them, so the
// tags would come from another file, or from none while the run still succeeds. A path holding
// "%" is therefore passed as a symbolic link under a plain name in the private temporary folder,
// removed again with this object; any other path is passed as it is.
class TagsSource {
public:
    explicit TagsSource(const std::string& path);
    ~TagsSource();
    TagsSource(const TagsSource&) = delete;
    TagsSource& operator=(const TagsSource&) = delete;

    // The argument that names the original; meaningless when error() is set.
    const std::string& arg() const { return arg_; }
    // Why the link could not be made.
    const std::optional<std::string>& error() const { return error_; }

private:
    std::string arg_;
    std::string link_;
    std::optional<std::string> error_;
};

}  // namespace zelvo
