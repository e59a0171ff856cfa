#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/child_session.h"
#include "platform/win_child_startup.h"
#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;
using namespace std::chrono_literals;

namespace {

// The lists echo_args writes: what the C runtime and what CommandLineToArgvW made of its command line.
struct Parsed {
    std::vector<std::string> crt, shell;
    std::string command_line;
};

Parsed parse_echo(const std::string& out) {
    Parsed p;
    size_t at = 0;
    auto item = [&]() -> std::string {
        size_t end = out.find('\0', at);
        if (end == std::string::npos) end = out.size();
        std::string s = out.substr(at, end - at);
        at = std::min(out.size(), end + 1);
        return s;
    };
    for (auto* list : {&p.crt, &p.shell}) {
        unsigned long n = std::strtoul(item().c_str(), nullptr, 10);
        for (unsigned long i = 0; i < n && at < out.size(); ++i) list->push_back(item());
    }
    p.command_line = out.substr(at);
    return p;
}

// Every argument a file name or an option value can be, and the characters that some layer of
// Windows gives a meaning: the C runtime's quotes and backslashes, the command interpreter's
// %, ^, &, | and <>, which must stay plain text because no interpreter is ever in between.
const std::vector<std::string> ARGUMENTS = {
    "plain",
    "two words",
    "",
    "  ",
    " leading and trailing blank ",
    "tab\there",
    "line\nfeed",
    "say \"hi\"",
    "\"",
    "\"\"",
    "\"unbalanced",
    "a\"b c\"d",
    "ends with a backslash\\",
    "C:\\Program Files\\",
    "\\\\server\\share\\",
    "\\",
    "\\\\",
    "a\\\\b",
    "back\\\\\"quote",
    "\\\"",
    "-leading-dash",
    "--version",
    "-",
    "%PATH%",
    "%ZELVO_QUOTING_VAR%",
    "100%",
    "^caret^",
    "a & b",
    "a&b",
    "pipe|d",
    "<in >out",
    "(paren)",
    "*.jpg ?",
    "!bang!",
    "caf\xc3\xa9",
    "\xf0\x9f\x98\x80 emoji \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
    "\xe7\x85\xa7\xe7\x89\x87 2024\\",
    "D:\\DCIM\\IMG 0001 \xe5\x86\x99\xe7\x9c\x9f.HEIC",
    "last",
};

}  // namespace

// Each argument reaches the child exactly as given, whichever of the two usual parsers it uses,
// through the process runner and through the child session alike.
TEST(ProcessWin, ArgumentsArriveUnchanged) {
    SetEnvironmentVariableW(L"ZELVO_QUOTING_VAR", L"expanded");
    std::vector<std::pair<std::string, std::string>> outputs;
    auto r = run_process(helper("echo_args"), ARGUMENTS, {.timeout = 60s});
    ASSERT_TRUE(r.ok()) << r.error;
    outputs.emplace_back("process runner", r.out);
    {
        ChildSession s;
        ASSERT_EQ(s.start(helper("echo_args"), ARGUMENTS), std::nullopt);
        std::string out, err;
        auto never = [](const std::string&, const std::string&) { return false; };
        ASSERT_EQ(s.read_until(out, err, never, ChildSession::Clock::now() + 60s), ChildSession::ReadResult::Ended);
        outputs.emplace_back("child session", out);
    }
    SetEnvironmentVariableW(L"ZELVO_QUOTING_VAR", nullptr);
    for (const auto& [how, out] : outputs) {
        Parsed p = parse_echo(out);
        for (const auto& [parser, got] : {std::pair{"C runtime", p.crt}, std::pair{"CommandLineToArgvW", p.shell}}) {
            ASSERT_EQ(got.size(), ARGUMENTS.size()) << how << ", " << parser << ": " << p.command_line;
            for (size_t i = 0; i < ARGUMENTS.size(); ++i)
                EXPECT_EQ(got[i], ARGUMENTS[i]) << how << ", " << parser << ", argument " << i << ": " << p.command_line;
        }
    }
}

// The child's output and error are read together: a child that fills both pipes in turns never
// blocks, and the output loses no byte; of the error the last ERROR_TAIL_BYTES are kept, so a
// tool that writes without end to it cannot make this program grow. Its exit code comes back.
TEST(ProcessWin, BothStreamsAreReadInFull) {
    const size_t out_size = 6'000'000, err_size = 5'000'000;
    auto r = run_process(helper("spew"), {std::to_string(out_size), std::to_string(err_size), "7"}, {.timeout = 120s});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 7);
    ASSERT_EQ(r.out.size(), out_size);
    ASSERT_EQ(r.err.size(), ERROR_TAIL_BYTES);
    for (size_t i = 0; i < out_size; ++i)
        if (r.out[i] != static_cast<char>('a' + i % 26)) FAIL() << "output differs at byte " << i;
    const size_t first = err_size - ERROR_TAIL_BYTES;
    for (size_t i = 0; i < ERROR_TAIL_BYTES; ++i)
        if (r.err[i] != static_cast<char>('A' + (first + i) % 26)) FAIL() << "error differs at byte " << first + i;

    r = run_process(helper("spew"), {"10", "1000", "0"}, {.timeout = 120s});
    EXPECT_EQ(r.err.size(), 1000u);
}

// Every child runs in a job that holds it to a memory ceiling: the runner's own unless the call
// gives one, in the long-lived session as in a single run. Wine keeps the limits without
// reporting or enforcing them; where the system does (Windows), the child sees its limit and one
// that asks for more is refused and says so.
TEST(ProcessWin, EveryChildRunsUnderAMemoryCeiling) {
    const JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = job_limits(123ull << 20);
    EXPECT_EQ(limits.BasicLimitInformation.LimitFlags,
              static_cast<DWORD>(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY));
    EXPECT_EQ(limits.ProcessMemoryLimit, static_cast<SIZE_T>(123ull << 20));

    auto limit_seen = [](const std::string& out, std::uint64_t want) {
        return out == "job 1 limit 0\n" || out == "job 1 limit " + std::to_string(want) + "\n";
    };
    auto r = run_process(helper("memory"), {}, {.timeout = 60s});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(limit_seen(r.out, TOOL_MEMORY_LIMIT)) << r.out;
    EXPECT_EQ(r.memory_limit, TOOL_MEMORY_LIMIT);

    const std::uint64_t small = 64ull << 20;
    r = run_process(helper("memory"), {}, {.timeout = 60s, .memory_limit = small});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(limit_seen(r.out, small)) << r.out;
    EXPECT_EQ(r.memory_limit, small);

    r = run_process(helper("memory"), {"256"}, {.timeout = 60s, .memory_limit = small});
    ASSERT_TRUE(r.started) << r.error;
    if (r.out.find("held") == std::string::npos) {
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_TRUE(r.out_of_memory()) << r.err;
    } else {
        EXPECT_EQ(r.out, "job 1 limit 0\nheld 256\n") << "a limit the system reports is kept";
    }

    ChildSession s;
    ASSERT_EQ(s.start(helper("memory"), {}, small), std::nullopt);
    std::string out, err;
    auto line = [](const std::string& o, const std::string&) { return !o.empty() && o.back() == '\n'; };
    ASSERT_EQ(s.read_until(out, err, line, ChildSession::Clock::now() + 60s), ChildSession::ReadResult::Complete);
    EXPECT_TRUE(limit_seen(out, small)) << out;
    s.kill();
}

// A child given no ceiling still runs in a job that ends it with this program, but one without a
// memory limit, in a single run as in a session.
TEST(ProcessWin, AChildGivenNoCeilingRunsInAJobWithoutOne) {
    const JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = job_limits(NO_MEMORY_LIMIT);
    EXPECT_EQ(limits.BasicLimitInformation.LimitFlags, static_cast<DWORD>(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE));
    EXPECT_EQ(limits.ProcessMemoryLimit, static_cast<SIZE_T>(0));

    auto r = run_process(helper("memory"), {"256"}, {.timeout = 60s, .memory_limit = NO_MEMORY_LIMIT});
    ASSERT_TRUE(r.ok()) << r.error << r.err;
    EXPECT_EQ(r.out, "job 1 limit 0\nheld 256\n");
    EXPECT_EQ(r.memory_limit, NO_MEMORY_LIMIT);

    ChildSession s;
    ASSERT_EQ(s.start(helper("memory"), {}, NO_MEMORY_LIMIT), std::nullopt);
    std::string out, err;
    auto line = [](const std::string& o, const std::string&) { return !o.empty() && o.back() == '\n'; };
    ASSERT_EQ(s.read_until(out, err, line, ChildSession::Clock::now() + 60s), ChildSession::ReadResult::Complete);
    EXPECT_EQ(out, "job 1 limit 0\n");
    s.kill();
}

// Output past the cap ends the child: no more than the cap is held, and its error stream is read
// as before.
TEST(ProcessWin, OutputPastTheCapStopsTheChild) {
    const size_t cap = 1 << 20;
    auto r = run_process(helper("spew"), {"50000000", "1000", "0"}, {.timeout = 120s, .max_output = cap});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.output_capped);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.out.size(), cap);
    EXPECT_EQ(r.error, "stopped: its output passed 1048576 bytes");

    r = run_process(helper("spew"), {"1000", "1000", "0"}, {.timeout = 120s, .max_output = cap});
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.out.size(), 1000u);
    EXPECT_EQ(r.err.size(), 1000u);
}

// The time-out ends the child and the helper it started, and what it wrote before is kept.
TEST(ProcessWin, TimeOutEndsTheChildAndItsHelpers) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = run_process(helper("sleeper"), {"600000", "--child"}, {.timeout = 1s});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "timed out");
    unsigned long pid = number_after(r.out, "pid"), child = number_after(r.out, "child");
    ASSERT_NE(pid, 0u) << r.out;
    ASSERT_NE(child, 0u) << r.out;
    EXPECT_TRUE(process_ends(pid, 10s));
    EXPECT_TRUE(process_ends(child, 10s));
    end_process(pid);
    end_process(child);
}

// The child gets its three standard handles (input from NUL, output and error on pipes of their
// own) and nothing else: a handle this program made inheritable for other purposes, here a file
// opened for exclusive use, is not held by a child that runs meanwhile.
TEST(ProcessWin, ChildGetsExactlyItsThreeStandardHandles) {
    auto r = run_process(helper("std_handles"), {}, {.timeout = 60s});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.out, "in=char out=pipe err=pipe\n");
    EXPECT_EQ(r.err, "err\n");

    TempFolder dir;
    std::string locked = dir / "locked", ready = dir / "ready";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(widen(locked).c_str(), GENERIC_WRITE, 0, &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ProcessResult sleeping;
    std::thread runner([&] { sleeping = run_process(helper("sleeper"), {"3000", "--ready", ready}, {.timeout = 60s}); });
    auto started = wait_for_file(ready, 30s);
    CloseHandle(h);
    bool deleted = DeleteFileW(widen(locked).c_str());
    DWORD why = GetLastError();
    runner.join();
    ASSERT_TRUE(started.has_value()) << sleeping.error;
    EXPECT_TRUE(deleted) << "the running child holds the file (error " << why << ")";
    EXPECT_TRUE(sleeping.ok()) << sleeping.error;
}

TEST(ProcessWin, MissingProgramIsReportedNotStarted) {
    auto r = run_process("zelvo_no_such_tool", {"x"});
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("zelvo_no_such_tool"), std::string::npos) << r.error;
    TempFolder dir;
    auto missing = run_process(dir / "gone.exe", {});
    EXPECT_FALSE(missing.started);
}
