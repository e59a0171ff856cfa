// A run killed outright (SIGKILL, a power-off of the program) in the middle of its encodes: no
// tool of it runs on, and the next run into the same folder clears away what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "media/engine/output_file.h"
#include "run/run_host_fixture.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

// The text of a /proc file; "" once its process has ended.
std::string proc_text(const fs::path& p) {
    try {
        std::ifstream f(p);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return "";
    }
}

struct Proc {
    pid_t pid;
    std::string name;
};

// The live processes whose parent is `parent`.
std::vector<Proc> children_of(pid_t parent) {
    std::vector<Proc> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = proc_text(e.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != "Z")
            out.push_back({std::stoi(name), stat.substr(open + 1, close - open - 1)});
    }
    return out;
}

bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

std::vector<std::string> ours_left(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& f : files_under(dir))
        if (is_our_temporary_name(fs::path(f).filename().string())) out.push_back(f);
    return out;
}

TEST(KilledRun, LeavesNoToolRunningAndTheNextRunClearsWhatItLeft) {
    TempDir dir;
    const fs::path clips = dir / "in" / "Clips";
    const fs::path out = dir / "out";
    fs::create_directories(clips);
    fs::create_directories(out);
    // A small clip that is only copied (its metadata goes over through an ExifTool session), then
    // 1080p clips that are encoded down.
    make_video(clips / "a small.mp4", {.width = 320, .height = 240, .seconds = 1, .rate = 10,
                                       .creation_time = "2021-05-01T12:00:00Z"});
    make_video(clips / "clip 1.mp4", {.width = 1920, .height = 1080, .seconds = 4, .rate = 30,
                                      .creation_time = "2021-05-01T12:00:00Z", .extra_args = {"-b:v", "12M"}});
    for (int i = 2; i <= 4; ++i) fs::copy_file(clips / "clip 1.mp4", clips / ("clip " + std::to_string(i) + ".mp4"));
    run::RunInputs in = WindowlessRun::inputs({clips.string()}, out.string());
    auto settings = std::make_shared<RunSettings>(*in.settings);
    settings->vid_s = "480";
    in.settings = settings;
    in.workers = 2;

    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        WindowlessRun w;
        w.run(in);
        ::_exit(0);
    }
    // Killed once an encode is under way.
    std::vector<Proc> tools;
    const auto limit = std::chrono::steady_clock::now() + 120s;
    bool encoding = false;
    while (!encoding && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(10ms);
        tools = children_of(program);
        for (const auto& t : tools) encoding = encoding || t.name == "ffmpeg";
        encoding = encoding && !ours_left(out).empty();
        if (::waitpid(program, nullptr, WNOHANG) == program) break;  // ended before it could be killed
    }
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_TRUE(encoding) << "no encode was seen";
    // A loaded machine may take its time to run down the killed tools.
    const auto killed = std::chrono::steady_clock::now();
    for (const auto& t : tools) {
        while (!gone(t.pid) && std::chrono::steady_clock::now() - killed < 60s) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(gone(t.pid)) << t.name << " outlived the killed run";
        if (!gone(t.pid)) ::kill(t.pid, SIGKILL);
    }

    // The next run into the same folder.
    const auto left = ours_left(out);
    ASSERT_FALSE(left.empty());
    std::int64_t outputs_before = 0;
    for (const auto& f : files_under(out)) outputs_before += !is_our_temporary_name(fs::path(f).filename().string());
    LogCapture log;
    WindowlessRun w;
    w.run(in);
    ASSERT_TRUE(w.host.outcome.has_value());
    const auto& o = *w.host.outcome;
    EXPECT_TRUE(log.contains("Removed " + std::to_string(left.size()) +
                             (left.size() == 1 ? " temporary file" : " temporary files") +
                             " left in the ZelvoFolder by an earlier run that was interrupted."));
    EXPECT_EQ(files_under(out), (std::vector<std::string>{"Clips/a small.mp4", "Clips/clip 1.mp4", "Clips/clip 2.mp4",
                                                          "Clips/clip 3.mp4", "Clips/clip 4.mp4"}));
    // The folder counts see the outputs only, never what the killed run left.
    EXPECT_EQ(o.zelvo_stats_start.total_cnt, outputs_before);
    EXPECT_EQ(o.zelvo_stats_start.media_cnt, outputs_before);
    EXPECT_EQ(o.s.exist_cnt, outputs_before);
    EXPECT_EQ(o.s.resized_cnt + o.s.direct_copy_cnt + o.s.exist_cnt, 5);
    EXPECT_EQ(o.s.fail_cnt, 0);
    EXPECT_EQ(o.s.fallback_copy_cnt, 0);
    EXPECT_FALSE(o.cancelled);
}

}  // namespace
