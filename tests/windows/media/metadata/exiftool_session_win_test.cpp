#include "media/metadata/exiftool_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "win_test_support.h"

using namespace zelvo;
using namespace zelvo::wintest;
using namespace std::chrono_literals;

namespace {

std::optional<DWORD> exit_code_of(HANDLE process, std::chrono::milliseconds within) {
    DWORD code = 0;
    if (!process || WaitForSingleObject(process, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &code))
        return std::nullopt;
    return code;
}

HANDLE open_for_waiting(unsigned long pid) {
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

}  // namespace

// One kept-alive child answers call after call; its CR LF line ends and end markers never reach
// the caller, the status comes back as the exit code, and every argument arrives as it was given.
TEST(ExifToolSessionWin, AnswersCallAfterCallWithoutItsMarkers) {
    std::thread([] {
        const std::string tool = helper("session");
        long started = exiftool_processes_started();
        struct Case {
            std::vector<std::string> args;
            int exit_code;
            std::string out, err;
        };
        const std::vector<Case> cases = {
            {{"first", "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe7\x85\xa7\xe7\x89\x87.jpg"}, 0,
             "arg first\narg caf\xc3\xa9 \xf0\x9f\x98\x80 \xe7\x85\xa7\xe7\x89\x87.jpg\n", ""},
            {{"-status", "2"}, 2, "", "error: status 2\n"},
            {{"line\nfeed", " leading blank", "#hash"}, 0, "arg line\nfeed\narg  leading blank\narg #hash\n", ""},
            {{"{ready4}", "{ready5}"}, 0, "arg {ready4}\narg {ready5}\n", ""},
            {{"-bytes", "3000000"}, 0, std::string(3000000, 'x') + "\n", ""},
        };
        for (const auto& c : cases) {
            std::vector<std::string> cmd{tool};
            cmd.insert(cmd.end(), c.args.begin(), c.args.end());
            auto r = run_in_exiftool_session(cmd, 60s);
            ASSERT_TRUE(r.has_value()) << c.args.front();
            EXPECT_EQ(r->exit_code, c.exit_code) << c.args.front();
            EXPECT_EQ(r->out, c.out) << c.args.front();
            EXPECT_EQ(r->err, c.err) << c.args.front();
        }
        EXPECT_EQ(exiftool_processes_started() - started, 1);
        close_exiftool_session();
    }).join();
}

// A call that gets no answer in time gives none within about its time-out, and its child is
// ended; the next call starts a fresh one. A session that is closed says farewell, and its child
// ends by itself.
TEST(ExifToolSessionWin, TimeOutEndsTheChildAndFarewellEndsItPolitely) {
    HANDLE hung = nullptr, polite = nullptr;
    std::thread([&] {
        const std::string tool = helper("session");
        auto first = run_in_exiftool_session({tool, "-pid"}, 60s);
        ASSERT_TRUE(first.has_value());
        hung = open_for_waiting(number_after(first->out, "pid"));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(run_in_exiftool_session({tool, "-hang"}, 1s), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);
        auto again = run_in_exiftool_session({tool, "-pid"}, 60s);
        ASSERT_TRUE(again.has_value());
        polite = open_for_waiting(number_after(again->out, "pid"));
        close_exiftool_session();
    }).join();
    EXPECT_EQ(exit_code_of(hung, 10s), 1u) << "the child that did not answer still runs";
    EXPECT_EQ(exit_code_of(polite, 10s), 0u) << "the session's child did not end by itself";
    for (HANDLE h : {hung, polite})
        if (h) CloseHandle(h);
}

// A session left open when its thread ends (as each worker's is) is closed as the thread ends,
// politely, and the thread does end. Watched from outside: a thread that never ends would hold
// up this whole program.
TEST(ExifToolSessionWin, SessionIsClosedWhenItsThreadEnds) {
    auto r = zelvo::platform::run_process(zelvo::platform::executable_path().value_or(""),
                                          {"--session-ends-with-thread"}, {.timeout = 60s});
    EXPECT_FALSE(r.timed_out) << "the thread never ended";
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "exit 0\r\n");
}
