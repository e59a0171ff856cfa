#include "platform/child_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/platform.h"
#include "platform/process.h"
#include "win_test_support.h"

using namespace zelvo::platform;
using namespace zelvo::wintest;
using namespace std::chrono_literals;

namespace {

ChildSession::Clock::time_point in(std::chrono::milliseconds ms) { return ChildSession::Clock::now() + ms; }

ChildSession::Complete out_has(std::string part) {
    return [part](const std::string& out, const std::string&) { return out.find(part) != std::string::npos; };
}

constexpr std::string_view FAREWELL = "-stay_open\nFalse\n";

// How a process ended: its exit code, or none while it runs (or when it cannot be asked).
struct Watched {
    HANDLE h = nullptr;
    explicit Watched(unsigned long pid) : h(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {}
    ~Watched() {
        if (h) CloseHandle(h);
    }
    std::optional<DWORD> exit_code(std::chrono::milliseconds within) const {
        DWORD code = 0;
        if (!h || WaitForSingleObject(h, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(h, &code))
            return std::nullopt;
        return code;
    }
};

}  // namespace

// A request that gets no answer in time is reported as such, and kill() ends the child and the
// helper it started.
TEST(ChildSessionWin, TimeOutAndKillEndTheChildAndItsHelpers) {
    ChildSession s;
    ASSERT_EQ(s.start(helper("sleeper"), {"600000", "--child"}), std::nullopt);
    std::string out, err;
    ASSERT_EQ(s.read_until(out, err, out_has("child "), in(30s)), ChildSession::ReadResult::Complete);
    unsigned long pid = number_after(out, "pid"), child = number_after(out, "child");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.read_until(out, err, out_has("never"), in(500ms)), ChildSession::ReadResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    s.kill();
    EXPECT_FALSE(s.running());
    EXPECT_TRUE(process_ends(pid, 10s));
    EXPECT_TRUE(process_ends(child, 10s));
    end_process(pid);
    end_process(child);
}

// A child that takes its farewell ends by itself; one that ignores it is ended after the grace
// time; one that has gone already makes reads end and writes fail.
TEST(ChildSessionWin, CloseEndsPoliteAndDeafChildren) {
    {
        ChildSession s;
        ASSERT_EQ(s.start(helper("session"), {"-stay_open", "True", "-@", "-"}), std::nullopt);
        ASSERT_TRUE(s.write("-pid\n-execute1\n", in(10s)));
        std::string out, err;
        ASSERT_EQ(s.read_until(out, err, out_has("{ready1}"), in(30s)), ChildSession::ReadResult::Complete);
        Watched child(number_after(out, "pid"));
        auto t0 = std::chrono::steady_clock::now();
        s.close(FAREWELL, 20s);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
        EXPECT_FALSE(s.running());
        EXPECT_EQ(child.exit_code(10s), 0u);
    }
    {
        ChildSession s;
        ASSERT_EQ(s.start(helper("sleeper"), {"600000"}), std::nullopt);
        std::string out, err;
        ASSERT_EQ(s.read_until(out, err, out_has("\n"), in(30s)), ChildSession::ReadResult::Complete);
        Watched child(number_after(out, "pid"));
        auto t0 = std::chrono::steady_clock::now();
        s.close(FAREWELL, 300ms);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
        EXPECT_FALSE(s.running());
        EXPECT_EQ(child.exit_code(10s), 1u);
    }
    {
        ChildSession s;
        ASSERT_EQ(s.start(helper("std_handles"), {}), std::nullopt);
        std::string out, err;
        EXPECT_EQ(s.read_until(out, err, out_has("never"), in(30s)), ChildSession::ReadResult::Ended);
        EXPECT_EQ(out, "in=pipe out=pipe err=pipe\n");
        EXPECT_EQ(err, "err\n");
        EXPECT_FALSE(s.write(std::string(4 << 20, 'x'), in(10s)));
    }
    ChildSession missing;
    auto why = missing.start("zelvo_no_such_tool", {});
    ASSERT_TRUE(why.has_value());
    EXPECT_FALSE(missing.running());
}

// Only the three pipes reach the child: a file this program holds open through an inheritable
// handle is free as soon as this program closes it, while the child still runs.
TEST(ChildSessionWin, ChildHoldsNoOtherHandleOfThisProgram) {
    TempFolder dir;
    std::string locked = dir / "locked";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(widen(locked).c_str(), GENERIC_WRITE, 0, &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ChildSession s;
    auto why = s.start(helper("sleeper"), {"600000"});
    CloseHandle(h);
    ASSERT_EQ(why, std::nullopt);
    std::string out, err;
    ASSERT_EQ(s.read_until(out, err, out_has("\n"), in(30s)), ChildSession::ReadResult::Complete);
    EXPECT_TRUE(DeleteFileW(widen(locked).c_str())) << "the child holds the file (error " << GetLastError() << ")";
    s.kill();
}

// The children end with this program, even when it is killed: a parent that started a sleeper
// (which started a helper of its own) is ended from outside, and both must end with it.
class ChildrenEndWithTheirParent : public testing::TestWithParam<std::string> {};

TEST_P(ChildrenEndWithTheirParent, WhenItIsKilled) {
    TempFolder dir;
    std::string ids = dir / "ids";
    std::wstring self = widen(executable_path().value_or(""));
    std::wstring command = widen(windows_command_line({narrow(self), "--hold", GetParam(), ids}));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    auto text = wait_for_file(ids, 30s);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(text.has_value()) << "the parent never started its child";
    unsigned long pid = number_after(*text, "pid"), child = number_after(*text, "child");
    ASSERT_NE(pid, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(process_ends(pid, 10s)) << "the child outlived its parent";
    EXPECT_TRUE(process_ends(child, 10s)) << "the child's helper outlived the parent";
    end_process(pid);
    end_process(child);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChildrenEndWithTheirParent, testing::Values("session", "process"));

// A session's child that writes without end to its error output does not make this program grow
// with it: the last bytes are kept, as the process runner keeps them, and the output is whole.
TEST(ChildSessionWin, KeepsTheTailOfTheErrorOutput) {
    ChildSession s;
    ASSERT_EQ(s.start(helper("spew"), {"100000", "3000000", "0"}), std::nullopt);
    std::string out, err;
    auto never = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(s.read_until(out, err, never, in(120s)), ChildSession::ReadResult::Ended);
    EXPECT_EQ(out.size(), 100000u);
    ASSERT_EQ(err.size(), ERROR_TAIL_BYTES);
    const size_t first = 3000000 - ERROR_TAIL_BYTES;
    for (size_t i = 0; i < ERROR_TAIL_BYTES; ++i)
        if (err[i] != static_cast<char>('A' + (first + i) % 26)) FAIL() << "error differs at byte " << first + i;
    s.kill();
}

// A session's child that answers without end does not make this program grow with it either: the
// wait ends once the answer passes its bound, holding no more than that.
TEST(ChildSessionWin, AnAnswerPastItsBoundEndsTheWait) {
    ChildSession s;
    ASSERT_EQ(s.start(helper("spew"), {"50000000", "10", "0"}), std::nullopt);
    std::string out, err;
    auto never = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(s.read_until(out, err, never, in(120s), 100000), ChildSession::ReadResult::TooLong);
    EXPECT_LE(out.size(), 100000u);
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != static_cast<char>('a' + i % 26)) FAIL() << "output differs at byte " << i;
    s.kill();
}
