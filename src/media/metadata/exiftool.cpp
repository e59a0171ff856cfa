/*
 * Runs ExifTool and reports the outcome as an ExifToolRun, with a failure to run as text in
 * `error`. run_exiftool_safe chooses between run_exiftool and run_exiftool_with_arg_file by the
 * path; both try this thread's session first, if sessions are on, and fall back to
 * run_exiftool_process. TagsSource stands apart: its caller checks error() before using arg() and
 * keeps the object alive until the run has ended, because its destructor removes the link.
 */
#include "media/metadata/exiftool.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "base/constants.h"
#include "base/helpers.h"
#include "media/metadata/arg_file.h"
#include "media/metadata/exiftool_session.h"
#include "media/metadata/path_extension.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace zelvo {

namespace {

ExifToolRun failed(std::string why) {
    ExifToolRun r;
    r.error = std::move(why);
    return r;
}

long process_id() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// The process id separates processes and the counter separates calls within one; the random part
// makes a clash unlikely with a file left by an earlier process of the same id. A result looks
// like "4711_0_" and 16 hex digits.
std::string unique_suffix() {
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return std::to_string(process_id()) + "_" + std::to_string(counter++) + "_" + buf;
}

// Empty means the usual time-out. Being per thread, an override does not reach runs on other
// threads.
thread_local std::optional<std::chrono::milliseconds> timeout_on_this_thread;

std::chrono::milliseconds exiftool_timeout() { return timeout_on_this_thread.value_or(EXIFTOOL_SESSION_TIMEOUT); }

// "%g" drops needless zeros: 1500 ms gives "1.5 seconds", 1000 ms "1 second".
std::string seconds_text(std::chrono::milliseconds t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(t.count()) / 1000.0);
    return std::string(buf) + (t == std::chrono::seconds(1) ? " second" : " seconds");
}

// The argument file of one run; removed when this goes out of scope, whatever happened meanwhile.
class ArgFile {
public:
    ArgFile() = default;
    ArgFile(const ArgFile&) = delete;
    ArgFile& operator=(const ArgFile&) = delete;
    ~ArgFile() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);  // a file that cannot be removed changes no result
        }
    }

    // Creates the file exclusively in the private temporary folder; the reason when it cannot.
    std::optional<std::string> create(const std::string& content) {
        auto dir = platform::private_temp_dir();
        if (!dir) return "no private temporary folder for the ExifTool argument file";
        int last_errno = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string candidate = join_path(*dir, "exiftool_args_" + unique_suffix());
            // Cleared so that a failure which sets no errno is not blamed on an older error; the
            // message then falls back to EIO.
            errno = 0;
            if (platform::write_new_private_file(candidate, content)) {
                // Set only after the write succeeded, so the destructor cannot remove a file of
                // the same name that belongs to another run.
                path_ = candidate;
                return std::nullopt;
            }
            last_errno = errno;
            // Only a name already taken is worth a new name; other errors end the attempts.
            if (last_errno != EEXIST) break;
        }
        return std::string("cannot write the ExifTool argument file in ") + *dir + ": " +
               std::strerror(last_errno ? last_errno : EIO);
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TagsSource::TagsSource(const std::string& path) : arg_(exiftool_file_arg(path)) {
    if (path.find('%') == std::string::npos) return;
    auto dir = platform::private_temp_dir();
    // A "%" in the folder's name would bring back, in the link's path, what the link is there to
    // avoid.
    if (!dir || dir->find('%') != std::string::npos) {
        error_ = "no temporary folder with a plain name for a link to " + path;
        return;
    }
    std::error_code ec;
    // A relative target would be looked up from the link's folder, not from the working directory,
    // so it is made absolute.
    std::filesystem::path target = std::filesystem::absolute(path, ec);
    if (ec) {
        error_ = "cannot link to " + path + ": " + ec.message();
        return;
    }
    // A plain extension stays: ExifTool takes a file's type from it first.
    std::string ext = path_extension(path);
    // Clearing the text also ends the loop, since its size is then 0. ".jpg" stays, while ".j%g"
    // is dropped whole, which keeps "%" out of the link's name.
    for (size_t i = 1; i < ext.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(ext[i]))) ext.clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string candidate = join_path(*dir, "exiftool_src_" + unique_suffix() + ext);
        std::filesystem::create_symlink(target, candidate, ec);
        if (!ec) {
            // A non-empty link_ is what tells the destructor that there is something to remove.
            link_ = arg_ = candidate;
            return;
        }
        if (ec != std::errc::file_exists) break;
    }
    error_ = "cannot link to " + path + " in " + *dir + ": " + ec.message();
}

TagsSource::~TagsSource() {
    if (link_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(link_, ec);  // removes the link, never the original
}

std::optional<std::string> ExifToolRun::tags_too_large() const {
    if (answer_too_long) return error;
    // Standard error is consulted only after a non-zero exit code; a run that ended with 0 is not
    // taken for one that lacked memory.
    if (ran() && exit_code != 0 && platform::tells_out_of_memory(err))
        return "ExifTool ran out of memory on them (it may take " + platform::memory_text(EXIFTOOL_MEMORY_LIMIT) + ")";
    return std::nullopt;
}

ExifToolTimeoutOnThisThread::ExifToolTimeoutOnThisThread(std::chrono::milliseconds limit)
    : previous_(std::exchange(timeout_on_this_thread, limit)) {}

// Restoring the earlier value lets these objects nest: with 50 ms set inside 100 ms, the end of
// the inner one brings back 100 ms and the end of the outer one the usual time-out. They must
// therefore end in reverse order.
ExifToolTimeoutOnThisThread::~ExifToolTimeoutOnThisThread() { timeout_on_this_thread = previous_; }

std::string exiftool_file_arg(const std::string& path) {
    if (!path.empty() && path.front() == '-') return "./" + path;
    return path;
}

namespace {

// `subject` is the file the run acts on, named when the run has to be stopped.
ExifToolRun run_exiftool_process(const std::vector<std::string>& cmd, const std::string& subject) {
    if (cmd.empty()) return failed("no ExifTool command");
    std::vector<std::string> args(cmd.begin() + 1, cmd.end());
    platform::ProcessOptions options;
    options.timeout = exiftool_timeout();
    options.max_output = EXIFTOOL_ANSWER_LIMIT;
    options.memory_limit = EXIFTOOL_MEMORY_LIMIT;
    platform::ProcessResult p = platform::run_process(cmd.front(), args, options);
    if (!p.started) return failed("cannot start " + cmd.front() + ": " + p.error);
    // Counted only once the process has started; a session counts its own start.
    count_exiftool_process_started();
    // This and the output limit are asked before exited(), so a run stopped for either reason is
    // reported with that reason and not as ended by a signal.
    if (p.timed_out) return failed("ExifTool did not end within " + seconds_text(*options.timeout) + " on " + subject);
    if (p.output_capped) return answer_too_long_run();
    if (!p.exited()) {
        return failed(p.error.empty() ? cmd.front() + " was ended by signal " + std::to_string(p.signal) : p.error);
    }
    ExifToolRun r;
    r.exit_code = p.exit_code;
    r.out = platform::decode_text(p.out);
    r.err = platform::decode_text(p.err);
    return r;
}

// Adds the time until it goes out of scope to the time spent waiting for ExifTool.
struct WaitClock {
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    ~WaitClock() { count_exiftool_wait(std::chrono::steady_clock::now() - t0); }
};

}  // namespace

ExifToolRun run_exiftool(const std::vector<std::string>& cmd) {
    // Declared first, so it is destroyed last and covers both a failed session and the process
    // that follows. The two functions holding a clock do not call each other, so no wait is
    // counted twice.
    WaitClock clock;
    // A session that cannot answer is gone; the call then gets a process of its own.
    if (exiftool_sessions_enabled())
        if (auto r = run_in_exiftool_session(cmd, exiftool_timeout())) return *r;
    return run_exiftool_process(cmd, cmd.size() > 1 ? cmd.back() : std::string());
}

ExifToolRun run_exiftool_with_arg_file(const std::vector<std::string>& cmd, const std::vector<std::string>& lines) {
    WaitClock clock;
    std::vector<std::string> all = {"-charset", "filename=UTF8"};
    all.insert(all.end(), lines.begin(), lines.end());
    // A session reads its arguments as lines already, so the lines go there without a file.
    if (exiftool_sessions_enabled()) {
        std::vector<std::string> direct = cmd;
        direct.insert(direct.end(), all.begin(), all.end());
        if (auto r = run_in_exiftool_session(direct, exiftool_timeout())) return *r;
    }
    auto content = build_arg_file(all);
    if (!content) return failed("an argument holds a line break together with \"$\" or \"@\" and cannot be passed to ExifTool");
    // Must live until the process has ended: the return value below is computed before the
    // destructor removes the file.
    ArgFile file;
    if (auto why = file.create(*content)) return failed(*why);
    std::vector<std::string> full = cmd;
    full.push_back("-@");
    full.push_back(file.path());
    // The command now ends with the argument file's path, so the last of `lines` is named as the
    // subject instead.
    return run_exiftool_process(full, lines.empty() ? std::string() : lines.back());
}

ExifToolRun run_exiftool_safe(const std::vector<std::string>& base_cmd, const std::string& filepath) {
    std::string file = exiftool_file_arg(filepath);
    // Only the path decides; `base_cmd` stays on the command line of a process of its own either
    // way.
    if (is_non_ascii(filepath)) return run_exiftool_with_arg_file(base_cmd, {file});
    std::vector<std::string> cmd = base_cmd;
    // The file goes last because run_exiftool names the last argument when a run exceeds its time.
    cmd.insert(cmd.end(), {"-charset", "filename=UTF8", file});
    return run_exiftool(cmd);
}

}  // namespace zelvo
