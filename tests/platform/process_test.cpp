#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/child_session.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace zelvo::platform;
using zelvo::test::TempDir;
using namespace std::chrono_literals;

namespace {

// A child that hangs would hang the test: every run here is bounded.
constexpr auto LIMIT = 60s;

ProcessResult sh(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_process("sh", args, {LIMIT});
}

bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // Reparented and not yet reaped: a zombie has ended all the same.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto paren = text.rfind(')');
    return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

// Waits for a killed process to be gone; the limit only keeps a test from hanging, as a loaded
// machine may take its time to run down a killed process.
bool ends(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!process_gone(pid)) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Waits until `done` holds, or the limit has passed.
template <class F>
bool eventually(F done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The descriptors a process holds, as listed from outside it.
std::vector<int> descriptors_of(pid_t pid) {
    std::vector<int> fds;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        fds.push_back(std::stoi(e.path().filename().string()));
    std::sort(fds.begin(), fds.end());
    return fds;
}

}  // namespace

TEST(RunProcess, CapturesOutputAndExitCode) {
    auto r = sh("echo out; echo err >&2; exit 3");
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.exited());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.ok());
}

TEST(RunProcess, ReturnsEveryExitCode) {
    for (int code : {0, 1, 2, 42, 127, 255}) {
        auto r = sh("exit " + std::to_string(code));
        EXPECT_TRUE(r.exited()) << code;
        EXPECT_EQ(r.exit_code, code);
        EXPECT_EQ(r.ok(), code == 0);
        EXPECT_EQ(r.signal, 0);
    }
}

TEST(RunProcess, PassesEachArgumentUnchangedWithoutAShell) {
    std::vector<std::string> args = {"", "two words", "it's \"quoted\"", "$HOME `id` ;|&", "line\nfeed",
                                     "caf\xc3\xa9 \xf0\x9f\x98\x80", "-n", "*"};
    auto r = run_process("printf", [&] {
        std::vector<std::string> a{"[%s]\\n"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }(), {LIMIT});
    ASSERT_TRUE(r.ok()) << r.error << r.err;
    std::string want;
    for (auto& a : args) want += "[" + a + "]\n";
    EXPECT_EQ(r.out, want);
}

TEST(RunProcess, MissingProgramIsAValueNotACrash) {
    for (std::string program : {"zelvorant-no-such-tool", "/nonexistent/folder/tool", ""}) {
        auto r = run_process(program, {"x"});
        EXPECT_FALSE(r.started) << program;
        EXPECT_FALSE(r.exited());
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(RunProcess, NotExecutableIsRefused) {
    TempDir dir;
    auto plain = dir / "plain.sh";
    zelvo::test::write_file(plain, "#!/bin/sh\necho ran\n");
    ::chmod(plain.c_str(), 0644);
    auto r = run_process(plain.string(), {});
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("not an executable"), std::string::npos) << r.error;

    // A folder is no program either.
    r = run_process(dir.path().string(), {});
    EXPECT_FALSE(r.started);

    // Executable rights on text that is no program: never handed to a shell instead.
    auto garbage = dir / "garbage";
    zelvo::test::write_file(garbage, "echo ran\n");
    ::chmod(garbage.c_str(), 0755);
    r = run_process(garbage.string(), {});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.error.empty());
}

TEST(RunProcess, BareNameIsNeverTakenFromTheCurrentFolder) {
    TempDir dir;
    auto tool = dir / "zelvo-local-tool";
    zelvo::test::write_file(tool, "#!/bin/sh\necho ran\n");
    ::chmod(tool.c_str(), 0755);
    auto old_cwd = std::filesystem::current_path();
    const char* old_path = std::getenv("PATH");
    zelvo::test::ScopedEnv env;
    env.set("PATH", ":.:bin:" + std::string(old_path ? old_path : ""));
    std::filesystem::current_path(dir.path());
    auto r = run_process("zelvo-local-tool", {});
    std::filesystem::current_path(old_cwd);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.out, "");
}

TEST(RunProcess, ChildKilledBySignal) {
    for (int sig : {SIGTERM, SIGKILL, SIGSEGV}) {
        auto r = sh("kill -" + std::to_string(sig) + " $$; sleep 5");
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, sig);
        EXPECT_FALSE(r.exited());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find("signal"), std::string::npos);
    }
}

TEST(RunProcess, ChildGetsDefaultSigpipeThoughThisProgramIgnoresIt) {
    auto old = std::signal(SIGPIPE, SIG_IGN);
    // `yes` must end quietly by SIGPIPE when `head` stops reading, not complain about a write error.
    auto r = sh("yes | head -c 1 >/dev/null");
    std::signal(SIGPIPE, old);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.err, "");
}

TEST(RunProcess, TimeOutKillsTheChildAndItsHelpers) {
    auto start = std::chrono::steady_clock::now();
    // The helper started in the background keeps the pipes open: it must be killed too.
    auto r = run_process("sh", {"-c", "sleep 120 & echo $!; wait"}, {300ms});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.exited());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "timed out");
    EXPECT_LT(took, 30s);
    ASSERT_FALSE(r.out.empty());  // what came before the time-out is kept
    EXPECT_TRUE(ends(std::stoi(r.out)));
}

// A cancel ends the child and its helpers within moments, asked through the options or through
// the thread's scope, also once the child has closed its output; once the answer is yes, no
// child is started at all.
TEST(RunProcess, ACancelEndsTheChildAndItsHelpersAtOnce) {
    TempDir dir;
    const std::string running = (dir / "running").string();
    // The cancel comes once the child says it runs, its helper started or its output closed.
    const std::string with_helper = "sleep 120 & echo $!; : > '" + running + "'; wait";
    const std::string silent = "exec >/dev/null 2>&1; : > '" + running + "'; sleep 120";
    for (const std::string& script : {with_helper, silent}) {
        for (bool through_scope : {false, true}) {
            std::filesystem::remove(running);
            std::optional<std::chrono::steady_clock::time_point> cancelled_at;
            const auto cancel = [&] {
                if (!cancelled_at && std::filesystem::exists(running)) cancelled_at = std::chrono::steady_clock::now();
                return cancelled_at.has_value();
            };
            ProcessResult r;
            if (through_scope) {
                ChildCancelScope scope(cancel);
                r = run_process("sh", {"-c", script}, {LIMIT});
            } else {
                ProcessOptions o;
                o.timeout = LIMIT;
                o.cancel = cancel;
                r = run_process("sh", {"-c", script}, o);
            }
            const auto ended = std::chrono::steady_clock::now();
            SCOPED_TRACE(script + (through_scope ? " (scope)" : " (options)"));
            EXPECT_TRUE(r.started);
            EXPECT_TRUE(r.cancelled);
            EXPECT_FALSE(r.timed_out);
            EXPECT_FALSE(r.exited());
            EXPECT_EQ(r.error, "cancelled");
            // Far sooner than the time-out, even on a machine that is slow to run down a child.
            ASSERT_TRUE(cancelled_at.has_value());
            EXPECT_LT(ended - *cancelled_at, LIMIT / 4);
            if (script == with_helper) {
                ASSERT_FALSE(r.out.empty());
                EXPECT_TRUE(ends(std::stoi(r.out)));
            }
        }
    }
    ChildCancelScope scope([] { return true; });
    auto r = run_process("sh", {"-c", "echo ran"}, {LIMIT});
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.out, "");
    {
        // An inner scope that does not cancel counts over the outer one.
        ChildCancelScope inner([] { return false; });
        EXPECT_TRUE(run_process("sh", {"-c", "echo ran"}, {LIMIT}).ok());
    }
}

// However this program ends, SIGKILL included, the tools it started end with it: none runs on,
// writing into the output folder, after the program is gone.
TEST(RunProcess, ChildrenEndWithAProgramThatIsKilled) {
    TempDir dir;
    const std::string pids = (dir / "pids").string();
    const std::string record = "echo $$ >> '" + pids + "'; exec sleep 60";
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // A single tool run on a thread of its own, and a session on this one.
        std::thread([&] { run_process("sh", {"-c", record}); }).detach();
        ChildSession session;
        session.start("sh", {"-c", record});
        ::sleep(60);
        ::_exit(0);
    }
    std::vector<pid_t> tools;
    eventually([&] {
        std::ifstream in(pids);
        tools.clear();
        for (pid_t p; in >> p;) tools.push_back(p);
        return tools.size() >= 2;
    });
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_EQ(tools.size(), 2u) << "the tools did not start";
    for (pid_t tool : tools) {
        EXPECT_TRUE(ends(tool)) << "tool " << tool << " outlived the program";
        if (!process_gone(tool)) ::kill(tool, SIGKILL);
    }
}

TEST(RunProcess, TimeOutHoldsForAChildThatClosedItsOutput) {
    auto r = run_process("sh", {"-c", "exec >/dev/null 2>&1; sleep 120"}, {300ms});
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
}

TEST(RunProcess, QuickChildIsNotTimedOut) {
    auto r = run_process("sh", {"-c", "echo done"}, {30s});
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "done\n");
}

TEST(RunProcess, TenMegabytesOnEachStreamDoNotDeadlock) {
    const std::string ten_mb = "10485760";
    // Standard error first, then standard output: a reader that waits for one stream to end
    // before it reads the other would hang here.
    auto r = sh("head -c " + ten_mb + " /dev/zero | tr '\\0' e >&2; head -c " + ten_mb + " /dev/zero | tr '\\0' o");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(r.timed_out);
    ASSERT_EQ(r.out.size(), 10485760u);
    ASSERT_EQ(r.err.size(), ERROR_TAIL_BYTES);
    EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);

    // Both at once.
    r = sh("head -c " + ten_mb + " /dev/zero >&2 & head -c " + ten_mb + " /dev/zero; wait");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.out.size(), 10485760u);
    EXPECT_EQ(r.err.size(), ERROR_TAIL_BYTES);
}

// A tool that writes without end to its error output cannot make this program grow with it: the
// last bytes, which say why it ended, are what is kept.
TEST(RunProcess, KeepsTheTailOfTheErrorOutput) {
    struct Case {
        std::string script;
        std::string ends_with;
        size_t size;
    };
    const Case cases[] = {
        {"echo short >&2", "short\n", 6},
        {"head -c 65536 /dev/zero | tr '\\0' a >&2", "aaaa", ERROR_TAIL_BYTES},
        {"head -c 65537 /dev/zero | tr '\\0' a >&2; printf b >&2", "aab", ERROR_TAIL_BYTES},
        {"yes 'Invalid data found when processing input' | head -n 1000000 >&2; echo 'Conversion failed!' >&2",
         "input\nConversion failed!\n", ERROR_TAIL_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = sh(c.script);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.err.size(), c.size);
        ASSERT_GE(r.err.size(), c.ends_with.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.ends_with.size()), c.ends_with);
        EXPECT_LE(r.err.capacity(), 2 * ERROR_TAIL_BYTES);
    }
    EXPECT_EQ(last_output_line(sh(cases[3].script).err), "Conversion failed!");
}

TEST(AppendTail, KeepsTheLastBytes) {
    std::string tail;
    append_tail(tail, "abcdef", 4);
    EXPECT_EQ(tail, "cdef");
    append_tail(tail, "gh", 4);
    EXPECT_EQ(tail, "efgh");
    append_tail(tail, "i", 4);
    EXPECT_EQ(tail, "fghi");
    append_tail(tail, "", 4);
    EXPECT_EQ(tail, "fghi");
    append_tail(tail, "jklm", 4);
    EXPECT_EQ(tail, "jklm");
    tail.clear();
    append_tail(tail, "ab", 4);
    EXPECT_EQ(tail, "ab");
}

// Every child runs under a ceiling on its data; one that asks for more fails its allocation and
// ends, and the result tells so. Perl stands for any tool here: it reports a refused allocation
// as FFmpeg does, with words of its own, and ends.
TEST(RunProcess, EveryChildRunsUnderAMemoryCeiling) {
    auto limit_kb = [](const ProcessOptions& o) {
        auto r = run_process("sh", {"-c", "ulimit -d"}, o);
        EXPECT_TRUE(r.ok()) << r.error;
        return r.out;
    };
    EXPECT_EQ(limit_kb({LIMIT}), std::to_string(TOOL_MEMORY_LIMIT / 1024) + "\n");
    EXPECT_EQ(limit_kb({.timeout = LIMIT, .memory_limit = 300ull << 20}), std::to_string(300 * 1024) + "\n");

    const std::string grab = "my $x = 'a' x (256 * 1024 * 1024); print length($x), qq(\\n);";
    auto r = run_process("perl", {"-e", grab}, {.timeout = LIMIT, .memory_limit = 128ull << 20});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.out_of_memory()) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.memory_limit, 128ull << 20);

    r = run_process("perl", {"-e", grab}, {.timeout = LIMIT, .memory_limit = 1ull << 30});
    EXPECT_TRUE(r.ok()) << r.error << r.err;
    EXPECT_FALSE(r.out_of_memory());
    EXPECT_EQ(r.out, std::to_string(256 * 1024 * 1024) + "\n");

    // The long-lived child of a session is held to its ceiling too.
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "ulimit -d; exec cat"}, 300ull << 20), std::nullopt);
    std::string out, err;
    auto line = [](const std::string& o, const std::string&) { return !o.empty() && o.back() == '\n'; };
    ASSERT_EQ(s.read_until(out, err, line, ChildSession::Clock::now() + LIMIT), ChildSession::ReadResult::Complete);
    EXPECT_EQ(out, std::to_string(300 * 1024) + "\n");
    s.kill();
}

// A child that is one of this project's own programs may run with no ceiling: it keeps only the
// limit this program has, whether none or a lower one, in a single run as in a session.
TEST(RunProcess, AChildGivenNoCeilingKeepsOnlyTheProgramsOwnLimit) {
    auto own_limit_kb = [] {
        struct rlimit data {};
        EXPECT_EQ(getrlimit(RLIMIT_DATA, &data), 0);
        return data.rlim_cur == RLIM_INFINITY ? std::string("unlimited\n") : std::to_string(data.rlim_cur / 1024) + "\n";
    };
    auto seen = [] {
        auto r = run_process("sh", {"-c", "ulimit -d"}, {.timeout = LIMIT, .memory_limit = NO_MEMORY_LIMIT});
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.memory_limit, NO_MEMORY_LIMIT);
        ChildSession s;
        EXPECT_EQ(s.start("sh", {"-c", "ulimit -d; exec cat"}, NO_MEMORY_LIMIT), std::nullopt);
        std::string out, err;
        auto line = [](const std::string& o, const std::string&) { return !o.empty() && o.back() == '\n'; };
        EXPECT_EQ(s.read_until(out, err, line, ChildSession::Clock::now() + LIMIT), ChildSession::ReadResult::Complete);
        s.kill();
        EXPECT_EQ(out, r.out) << "the session's child";
        return r.out;
    };
    EXPECT_EQ(seen(), own_limit_kb());

    // A lower limit of this program's own is kept: one far above what it holds, so that this
    // program, sanitizer shadow included, runs on under it.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &before), 0);
    const rlim_t lower = rlim_t{1} << 52;
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max <= lower) GTEST_SKIP() << "the hard limit is lower already";
    struct rlimit lowered = before;
    lowered.rlim_cur = lower;
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &lowered), 0);
    const std::string with_lower = seen();
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &before), 0);
    EXPECT_EQ(with_lower, std::to_string(lower / 1024) + "\n");
}

// Whether a failed tool's last words tell of a refused allocation.
TEST(RunProcess, OutOfMemoryIsToldByTheToolsOwnWords) {
    const struct {
        std::string err;
        bool yes;
    } cases[] = {
        {"Error while decoding stream #0:0: Cannot allocate memory\n", true},
        {"[bmp @ 0x5574] Failed to allocate packet of size 256001078\nConversion failed!\n", true},
        {"Out of memory!\n", true},
        {"terminate called after throwing an instance of 'std::bad_alloc'\n", true},
        {"x264 [error]: malloc of size 1234 failed\n", true},
        {"Invalid data found when processing input\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tells_out_of_memory(c.err), c.yes) << c.err;
    ProcessResult r;
    r.started = true;
    r.exit_code = 1;
    r.err = cases[0].err;
    EXPECT_TRUE(r.out_of_memory());
    r.exit_code = 0;
    EXPECT_FALSE(r.out_of_memory());  // it ended well whatever it said
    r.exit_code = 1;
    r.timed_out = true;
    EXPECT_FALSE(r.out_of_memory());
}

// Output past the cap ends the child (and the helpers it started): no more than the cap is held,
// however much it would write. Output up to the cap is whole, and standard error is not capped.
TEST(RunProcess, OutputPastTheCapStopsTheChild) {
    struct Case {
        std::string script;
        bool capped;
        size_t kept;
    };
    const size_t cap = 1 << 20;
    const Case cases[] = {
        {"head -c 52428800 /dev/zero", true, cap},
        {"yes 0123456789 & wait", true, cap},
        {"head -c 1048576 /dev/zero", false, cap},
        {"head -c 1000 /dev/zero; head -c 4194304 /dev/zero >&2", false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = run_process("sh", {"-c", c.script}, {.timeout = LIMIT, .max_output = cap});
        EXPECT_EQ(r.output_capped, c.capped);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out.size(), c.kept);
        EXPECT_EQ(r.ok(), !c.capped);
        if (c.capped) {
            EXPECT_EQ(r.error, "stopped: its output passed 1048576 bytes");
        }
    }
}

TEST(RunProcess, StandardInputIsEmpty) {
    auto r = run_process("cat", {}, {LIMIT});
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "");
    r = sh("if read line; then echo got; else echo eof; fi");
    EXPECT_EQ(r.out, "eof\n");
}

// While another run holds its pipes open, a second child gets no descriptor beyond 0, 1 and 2,
// and no more does the first. The descriptors are listed from here while both children wait (a
// shell lists its own as well when asked from inside), each once it has told its pid: by then it
// is done with every file of its own. A program it started anew would not be: it opens and closes
// its libraries and locale files first.
TEST(RunProcess, NoDescriptorLeaksIntoAChild) {
    TempDir dir;
    int spare[2];
    ASSERT_EQ(::pipe(spare), 0);  // without close-on-exec: still must not reach a child
    std::atomic<bool> done{false};
    std::vector<std::thread> runs;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const std::string pid_file = (dir / ("pid" + std::to_string(i))).string();
        runs.emplace_back([&done, pid_file] {
            ProcessOptions o;
            o.timeout = 3 * LIMIT;  // outlives the wait for its descriptors below
            o.cancel = [&done] { return done.load(); };
            run_process("sh", {"-c", "sleep 120 & echo $$ > '" + pid_file + ".new'; mv '" + pid_file + ".new' '" +
                                         pid_file + "'; wait"},
                        o);
        });
        pid_t child = 0;
        const bool waiting = eventually([&] {
            std::ifstream in(pid_file);
            return static_cast<bool>(in >> child);
        });
        EXPECT_TRUE(waiting) << "child " << i << " never came to wait";
        if (waiting) children.push_back(child);
    }
    // Listed again until only the three are left, should a shell hold a file a moment longer
    // than it takes to tell its pid: a descriptor that leaked stays.
    for (pid_t child : children) {
        std::vector<int> fds;
        eventually([&] { return (fds = descriptors_of(child)) == std::vector<int>{0, 1, 2}; });
        EXPECT_EQ(fds, (std::vector<int>{0, 1, 2})) << child;
    }
    done = true;
    for (auto& t : runs) t.join();
    ::close(spare[0]);
    ::close(spare[1]);
}

TEST(RunProcess, ManySpawnsFromEightThreads) {
    constexpr int THREADS = 8, RUNS = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &good] {
            for (int i = 0; i < RUNS; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                auto r = run_process("sh", {"-c", "echo \"$1\"; echo \"$1\" >&2; exit $2", "sh", id,
                                            std::to_string(i % 3)},
                                     {LIMIT});
                if (r.exited() && r.exit_code == i % 3 && r.out == id + "\n" && r.err == id + "\n") ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), THREADS * RUNS);
}

TEST(DecodeText, DropsInvalidBytesAndNormalisesLineEnds) {
    struct Case { std::string in, want; } cases[] = {
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"\r\r\n\n", "\n\n\n"},
        {"end\r", "end\n"},
        {"caf\xc3\xa9 \xff!", "caf\xc3\xa9 !"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xe5\x86\x99", "\xe5\x86\x99"},
        {"\xed\xa0\x80x", "x"},          // an encoded surrogate is not UTF-8
        {"\xc0\xafx", "x"},              // over-long form of '/'
        {"\xe0\x80\xafx", "x"},          // over-long, three bytes
        {"\xf4\x90\x80\x80x", "x"},      // beyond U+10FFFF
        {"\x80\xbfx", "x"},              // stray continuation bytes
        {"ab\xe2\x82", "ab"},            // cut off at the end
        {"\xe2\x28\xa1", "("},           // broken sequence: the next byte stands on its own
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(decode_text(c.in), c.want) << testing::PrintToString(c.in);
}

namespace {
// The C runtime's reading of a command line (after the program name), to check the quoting against.
std::vector<std::string> parse_windows_arguments(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < n && line[i] == '\\') ++backslashes, ++i;
            if (i < n && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) arg += '"';
                else quoted = !quoted;
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
            }
        }
        out.push_back(arg);
    }
    return out;
}
}  // namespace

TEST(WindowsCommandLine, QuotesOnlyWhereNeeded) {
    struct Case { std::vector<std::string> argv; std::string line; } cases[] = {
        {{"C:\\Tools\\FFmpeg\\ffmpeg.exe", "-i", "C:\\My Videos\\a.mp4"},
         "C:\\Tools\\FFmpeg\\ffmpeg.exe -i \"C:\\My Videos\\a.mp4\""},
        {{"C:\\Program Files\\x.exe", ""}, "\"C:\\Program Files\\x.exe\" \"\""},
        {{"p", "a\"b"}, "p \"a\\\"b\""},
        {{"p", "a\\\"b"}, "p \"a\\\\\\\"b\""},
        {{"p", "C:\\My Dir\\"}, "p \"C:\\My Dir\\\\\""},
        {{"p", "C:\\dir\\"}, "p C:\\dir\\"},
        {{"p", "tab\there"}, "p \"tab\there\""},
    };
    for (auto& c : cases) EXPECT_EQ(windows_command_line(c.argv), c.line);
}

TEST(WindowsCommandLine, EveryArgumentComesBackUnchanged) {
    std::vector<std::string> args = {"", " ", "a b", "\"", "\\", "\\\\", "a\\", "a\\\\", "a\\\"", "\\\"\\\"",
                                     "end with space\\ ", "\"quoted\"", "x\"y z\"", "caf\xc3\xa9 \xf0\x9f\x98\x80",
                                     "-charset", "filename=UTF8", "%PATH%", "a&b|c<d>e^f"};
    std::vector<std::string> argv{"prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string line = windows_command_line(argv);
    ASSERT_EQ(line.substr(0, 5), "prog ");
    EXPECT_EQ(parse_windows_arguments(line.substr(5)), args) << line;
}

TEST(LastOutputLine, TakesTheLastLineWithText) {
    EXPECT_EQ(last_output_line("first\r\nError opening input\r\n\n  \n"), "Error opening input");
    EXPECT_EQ(last_output_line("only"), "only");
    EXPECT_EQ(last_output_line(" \n\t\n"), "");
}
