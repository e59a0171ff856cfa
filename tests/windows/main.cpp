// The Windows test program. Two other roles let tests watch what happens to a whole program:
//   --hold session|process FILE: starts a sleeper (which starts a helper of its own) through the
//     child session or the process runner, lets it write its and its helper's process ids to FILE,
//     then waits to be killed, so a test can see the children end with it.
//   --session-ends-with-thread: asks a kept-alive session on a thread that then ends without
//     closing it, and writes "exit N", the session child's exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <string>
#include <thread>

#include "media/metadata/exiftool_session.h"
#include "platform/child_session.h"
#include "platform/process.h"
#include "win_test_support.h"

namespace {

int hold(const std::string& via, const std::string& file) {
    std::vector<std::string> args{"600000", "--child", "--ready", file};
    std::string sleeper = zelvo::wintest::helper("sleeper");
    if (via == "session") {
        static zelvo::platform::ChildSession session;
        if (session.start(sleeper, args)) return 2;
    } else if (via == "process") {
        std::thread([=] { zelvo::platform::run_process(sleeper, args); }).detach();
    } else {
        return 2;
    }
    Sleep(INFINITE);
    return 0;
}

int session_ends_with_thread() {
    HANDLE child = nullptr;
    std::thread([&] {
        auto r = zelvo::run_in_exiftool_session({zelvo::wintest::helper("session"), "-pid"}, std::chrono::seconds(60));
        if (r) child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   zelvo::wintest::number_after(r->out, "pid"));
    }).join();
    DWORD code = 0;
    if (!child || WaitForSingleObject(child, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(child, &code)) return 1;
    std::printf("exit %lu\n", code);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--session-ends-with-thread") return session_ends_with_thread();
    if (argc == 4 && std::wstring(argv[1]) == L"--hold")
        return hold(zelvo::platform::narrow(argv[2]), zelvo::platform::narrow(argv[3]));
    // A crash ends the program with its code instead of waiting on a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
