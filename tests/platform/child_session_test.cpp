#include "platform/child_session.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace zelvo::platform;
using namespace std::chrono_literals;

namespace {

ChildSession::Clock::time_point in(std::chrono::milliseconds ms) { return ChildSession::Clock::now() + ms; }

ChildSession::Complete out_ends_with(std::string tail) {
    return [tail](const std::string& out, const std::string&) {
        return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
    };
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0; }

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

}  // namespace

// Requests and answers go back and forth on the same child; both streams are read.
TEST(ChildSession, AnswersRequestsOnBothStreamsUntilItIsClosed) {
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "while read -r l; do echo \"out $l\"; echo \"err $l\" >&2; done"}), std::nullopt);
    for (std::string word : {"one", "two", "caf\xc3\xa9 \xf0\x9f\x8e\x89"}) {
        ASSERT_TRUE(s.write(word + "\n", in(10s)));
        std::string out, err;
        auto done = [&](const std::string& o, const std::string& e) {
            return o == "out " + word + "\n" && e == "err " + word + "\n";
        };
        EXPECT_EQ(s.read_until(out, err, done, in(10s)), ChildSession::ReadResult::Complete) << out << err;
    }
    auto t0 = std::chrono::steady_clock::now();
    s.close("", 120s);  // end of input ends the loop, long before the grace time would
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s);
    EXPECT_FALSE(s.running());
}

// Only the three standard descriptors reach the child, and it leads a process group of its own.
// The descriptors are listed from here while the child waits on its input: a shell lists its own
// as it builds a pipeline, so a listing from inside would count those too.
TEST(ChildSession, ChildGetsOnlyStandardDescriptorsAndItsOwnGroup) {
    int spare[2];
    ASSERT_EQ(pipe(spare), 0);  // without close-on-exec: still must not reach the child
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "echo $$; read -r line; echo end"}), std::nullopt);
    std::string out, err;
    ASSERT_EQ(s.read_until(out, err, out_ends_with("\n"), in(10s)), ChildSession::ReadResult::Complete);
    const pid_t pid = std::stoi(out);
    std::vector<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.push_back(std::stoi(e.path().filename().string()));
    std::sort(fds.begin(), fds.end());
    const pid_t pgid = ::getpgid(pid);
    ASSERT_TRUE(s.write("go\n", in(10s)));
    out.clear();
    EXPECT_EQ(s.read_until(out, err, out_ends_with("end\n"), in(10s)), ChildSession::ReadResult::Complete);
    ::close(spare[0]);
    ::close(spare[1]);
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pgid, pid);
}

// A child that answers without end does not make this program grow with it: the wait ends once
// the answer passes its bound, holding no more than that, and the child is left to the caller.
TEST(ChildSession, AnAnswerPastItsBoundEndsTheWait) {
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "yes 0123456789 | head -c 3000000; exec sleep 600"}), std::nullopt);
    std::string out, err;
    auto never = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(s.read_until(out, err, never, in(60s), 100000), ChildSession::ReadResult::TooLong);
    EXPECT_LE(out.size(), 100000u);
    EXPECT_EQ(out.substr(0, 22), "0123456789\n0123456789\n");
    EXPECT_TRUE(s.running());
    s.kill();
}

// A child that does not answer in time is reported, and kill() ends it and its helpers.
TEST(ChildSession, TimeOutAndKillEndTheWholeGroup) {
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "sleep 60 & echo $!; wait"}), std::nullopt);
    std::string out, err;
    ASSERT_EQ(s.read_until(out, err, out_ends_with("\n"), in(10s)), ChildSession::ReadResult::Complete);
    pid_t helper = std::stoi(out);
    out.clear();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.read_until(out, err, out_ends_with("never\n"), in(300ms)), ChildSession::ReadResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // the child itself would take a minute
    s.kill();
    EXPECT_FALSE(s.running());
    EXPECT_TRUE(ends(helper));
}

// A child that ignores its farewell is killed after the grace time; one that is gone already
// makes writes fail instead of ending this program with SIGPIPE.
TEST(ChildSession, DeadOrDeafChildren) {
    {
        ChildSession s;
        ASSERT_EQ(s.start("sh", {"-c", "trap '' TERM; exec sleep 60"}), std::nullopt);
        auto t0 = std::chrono::steady_clock::now();
        s.close("bye\n", 200ms);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // the child itself would take a minute
        EXPECT_FALSE(s.running());
    }
    {
        ChildSession s;
        ASSERT_EQ(s.start("sh", {"-c", "exit 0"}), std::nullopt);
        std::string out, err;
        EXPECT_EQ(s.read_until(out, err, out_ends_with("x"), in(10s)), ChildSession::ReadResult::Ended);
        std::string big(1 << 20, 'x');
        EXPECT_FALSE(s.write(big, in(10s)));
    }
    ChildSession missing;
    auto why = missing.start("/nonexistent/tool", {});
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("/nonexistent/tool"), std::string::npos);
    EXPECT_FALSE(missing.running());
}

// The child dies with the thread that started it, so a crash or a forgotten session never
// leaves it running.
TEST(ChildSession, ChildEndsWithTheThreadThatStartedIt) {
    pid_t child = -1;
    ChildSession* leaked = new ChildSession;  // never closed on purpose
    std::thread([&] {
        ASSERT_EQ(leaked->start("sh", {"-c", "echo $$; exec sleep 60"}), std::nullopt);
        std::string out, err;
        ASSERT_EQ(leaked->read_until(out, err, out_ends_with("\n"), in(10s)), ChildSession::ReadResult::Complete);
        child = std::stoi(out);
    }).join();
    ASSERT_GT(child, 0);
    bool ended = false;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto paren = text.rfind(')');
        ended = paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
        if (!ended) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ended);
    delete leaked;  // reaps it
}

// A cancel of the thread's work ends a wait for an answer at once; the child is left to the
// caller, which ends it.
TEST(ChildSession, ACancelEndsAWaitForAnAnswer) {
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "exec sleep 60"}), std::nullopt);
    std::atomic<bool> stop{false};
    std::atomic<ChildSession::Clock::time_point> stopped_at{};
    std::thread later([&] {
        std::this_thread::sleep_for(300ms);  // during the wait, or before it: either way it ends the wait
        stopped_at = ChildSession::Clock::now();
        stop = true;
    });
    ChildCancelScope scope([&] { return stop.load(); });
    std::string out, err;
    EXPECT_EQ(s.read_until(out, err, out_ends_with("never"), in(120s)), ChildSession::ReadResult::Cancelled);
    // Far sooner than the wait's own end.
    EXPECT_LT(ChildSession::Clock::now() - stopped_at.load(), 60s);
    later.join();
    EXPECT_TRUE(s.running());
    s.kill();
    EXPECT_FALSE(s.running());
}

// A session's child that writes without end to its error output does not make this program grow
// with it: only the last bytes are kept, as the process runner keeps them.
TEST(ChildSession, KeepsTheTailOfTheErrorOutput) {
    ChildSession s;
    ASSERT_EQ(s.start("sh", {"-c", "head -c 4194304 /dev/zero | tr '\\0' e >&2; echo last >&2; echo done; cat"}),
              std::nullopt);
    std::string out, err;
    auto done = [](const std::string& o, const std::string& e) {
        return o == "done\n" && e.size() >= 5 && e.compare(e.size() - 5, 5, "last\n") == 0;
    };
    ASSERT_EQ(s.read_until(out, err, done, in(60s)), ChildSession::ReadResult::Complete);
    EXPECT_EQ(err.size(), ERROR_TAIL_BYTES);
    EXPECT_EQ(err.find_first_not_of('e'), err.size() - 5);
    s.kill();
}
