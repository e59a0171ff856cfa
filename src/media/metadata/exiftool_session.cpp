#include "media/metadata/exiftool_session.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "media/metadata/arg_file.h"
#include "platform/child_session.h"
#include "platform/process.h"
#include "platform/thread_object.h"

namespace zelvo {

namespace {

std::atomic<bool> sessions_on{true};
std::atomic<long> processes_started{0};
std::atomic<long long> wait_ns{0};

constexpr auto CLOSE_GRACE = std::chrono::seconds(5);
constexpr std::string_view FAREWELL = "-stay_open\nFalse\n";

// Removes `tail` (with LF or CR LF line ends) from the end of `text`; false when it is not there.
bool strip_line_tail(std::string& text, const std::string& tail) {
    for (const std::string& form : {tail, [&] {
             std::string crlf;
             for (char c : tail) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()}) {
        if (text.size() >= form.size() && text.compare(text.size() - form.size(), form.size(), form) == 0) {
            text.resize(text.size() - form.size());
            return true;
        }
    }
    return false;
}

bool ends_with_line(const std::string& text, const std::string& line) {
    std::string copy = text.size() > line.size() + 2 ? text.substr(text.size() - line.size() - 2) : text;
    return strip_line_tail(copy, line);
}

struct Session {
    std::string program;
    platform::ChildSession child;
    std::string token;  // unlikely in any file's tags, so the end of an answer is never mistaken
    unsigned long calls = 0;

    ~Session() { child.close(FAREWELL, CLOSE_GRACE); }
};

struct ThreadSessions {
    std::unique_ptr<Session> session;  // closed when its thread ends
    // A program whose session never answered is not asked again on this thread: each try could
    // cost the full time-out.
    std::string never_answered;
};

ThreadSessions& this_thread() { return platform::this_thread_object<ThreadSessions>(); }

std::string random_token() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[48];
    std::snprintf(buf, sizeof buf, "{zelvo-%016llx%016llx}", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return buf;
}

Session* session_for(const std::string& program) {
    auto& s = this_thread().session;
    if (s && (s->program != program || !s->child.running())) s.reset();
    if (s) return s.get();
    if (program == this_thread().never_answered) return nullptr;
    auto fresh = std::make_unique<Session>();
    fresh->program = program;
    fresh->token = random_token();
    if (fresh->child.start(program, {"-stay_open", "True", "-@", "-"}, EXIFTOOL_MEMORY_LIMIT)) return nullptr;
    count_exiftool_process_started();
    s = std::move(fresh);
    return s.get();
}

}  // namespace

void set_exiftool_sessions(bool on) { sessions_on = on; }
bool exiftool_sessions_enabled() { return sessions_on; }

long exiftool_processes_started() { return processes_started; }
void count_exiftool_process_started() { ++processes_started; }
double exiftool_seconds_waited() { return static_cast<double>(wait_ns.load()) / 1e9; }
void count_exiftool_wait(std::chrono::steady_clock::duration waited) {
    wait_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
}

void close_exiftool_session() { this_thread().session.reset(); }

ExifToolRun answer_too_long_run() {
    ExifToolRun r;
    r.error = "ExifTool's answer passed " + platform::memory_text(EXIFTOOL_ANSWER_LIMIT) +
              ", more than the tags of any photo or video take, and was not read";
    r.answer_too_long = true;
    return r;
}

std::optional<ExifToolRun> run_in_exiftool_session(const std::vector<std::string>& cmd,
                                                   std::chrono::milliseconds timeout) {
    if (cmd.empty() || platform::ChildCancelScope::requested()) return std::nullopt;
    std::string request;
    for (size_t i = 1; i < cmd.size(); ++i) {
        auto line = arg_file_line(cmd[i]);
        if (!line) return std::nullopt;  // only a command line carries it
        request += *line;
        request += '\n';
    }
    Session* s = session_for(cmd.front());
    if (!s) return std::nullopt;
    const std::string n = std::to_string(++s->calls);
    const std::string end_out = s->token + n;
    const std::string end_err = s->token + n + " ";
    const std::string ready = "{ready" + n + "}";
    // "${status}" is the exit code the same command would have ended a process of its own with.
    request += "-echo3\n" + end_out + "\n-echo4\n" + end_err + "${status}\n-execute" + n + "\n";

    const auto deadline = platform::ChildSession::Clock::now() + timeout;
    std::string out, err;
    auto discard = [&]() -> std::optional<ExifToolRun> {
        // A session stopped by a cancel, or one that ran out of memory on a file's tags, says
        // nothing about whether it would have answered.
        if (s->calls == 1 && !platform::ChildCancelScope::requested() && !platform::tells_out_of_memory(err))
            this_thread().never_answered = s->program;
        s->child.kill();
        this_thread().session.reset();
        return std::nullopt;
    };
    if (!s->child.write(request, deadline)) return discard();

    size_t status_at = std::string::npos;
    auto complete = [&](const std::string& o, const std::string& e) {
        if (!ends_with_line(o, end_out + "\n" + ready + "\n")) return false;
        size_t at = e.rfind(end_err);
        if (at == std::string::npos || e.empty() || e.back() != '\n') return false;
        status_at = at;
        return true;
    };
    // The answer is bounded, with room for the marks that end it.
    const std::size_t most_out = EXIFTOOL_ANSWER_LIMIT + end_out.size() + ready.size() + 4;
    switch (s->child.read_until(out, err, complete, deadline, most_out)) {
        case platform::ChildSession::ReadResult::Complete: break;
        case platform::ChildSession::ReadResult::TooLong:
            // A process of its own would give the same answer: the call ends here.
            s->child.kill();
            this_thread().session.reset();
            return answer_too_long_run();
        default: return discard();
    }

    if (!strip_line_tail(out, end_out + "\n" + ready + "\n")) return discard();
    std::string status_line = err.substr(status_at + end_err.size());
    err.resize(status_at);
    while (!status_line.empty() && (status_line.back() == '\n' || status_line.back() == '\r')) status_line.pop_back();
    if (status_line.empty() || status_line.size() > 3) return discard();
    for (char c : status_line)
        if (!std::isdigit(static_cast<unsigned char>(c))) return discard();

    ExifToolRun r;
    r.exit_code = std::stoi(status_line);
    r.out = platform::decode_text(out);
    r.err = platform::decode_text(err);
    return r;
}

}  // namespace zelvo
