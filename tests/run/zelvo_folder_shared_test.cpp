// Whole runs into a ZelvoFolder that others share: whatever stands at the record file's name, a
// folder the program cannot write, and a second run into the same folder, alive or killed. A run
// that cannot use its folder processes nothing, turns nothing into a fall-back copy, ends by itself
// and says why in one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/engine/folder_composition.h"
#include "media/engine/output_file.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "platform/disk_events.h"
#include "platform/platform.h"
#include "run/run_host_fixture.h"
#include "run/run_scene.h"
#include "run/zelvo_folder_hold.h"
#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t MB = 1024 * 1024;
// What the program may take while it refuses a record file: far below what reading one whole
// would take, far above what it needs.
constexpr std::int64_t PROGRAM_PEAK_LIMIT = 300 * MB;

// A ZelvoFolder and an input folder whose files all need converting, so that each would need a
// record: a PNG becomes a JPEG, an AVI an MP4.
struct Place {
    TempDir dir;
    fs::path in = dir / "Camera";
    fs::path out = dir / "Zelvo";
    fs::path records = out / std::string(SOURCE_RECORDS_NAME);

    Place() {
        fs::create_directories(in);
        fs::create_directories(out);
        make_image(in / "picture.png");
        make_video(in / "clip.avi", {.seconds = 1});
    }
    // Into `into`, the ZelvoFolder when none is given.
    run::RunInputs inputs(const std::string& ffmpeg = "", const fs::path& into = {}) const {
        auto i = WindowlessRun::inputs({in.string()}, (into.empty() ? out : into).string());
        if (!ffmpeg.empty()) {
            auto s = std::make_shared<RunSettings>(*i.settings);
            s->ffmpeg_path = ffmpeg;
            i.settings = std::move(s);
        }
        return i;
    }
};

// Runs `fn` as a user to whom permission bits apply; false, with `fn` not run, when this process
// cannot give up root's rights past them.
bool as_a_user(const Place& p, const std::function<void()>& fn) {
    const fs::path probe = p.dir / "nobody may read this";
    write_file(probe, "");
    fs::permissions(probe, fs::perms::none);
    return without_file_rights(probe, fn);
}

std::string report_of(const WindowlessRun& r, const Place& p) {
    ui::RunReportInput ri = ui::report_input_from(*r.host.outcome);
    ri.process_start_wall_clock = r.state.process_start_wall_clock.load();
    ri.output_folder = p.out.string();
    ri.input_folders = {p.in.string()};
    return ui::build_report_texts(ri, scan_folder_composition(p.out.string()), ri.process_start_wall_clock + 1,
                                  "2026-01-01 00:00:00")
        .full_summary;
}

int lines_starting(const LogCapture& log, const std::string& head) {
    int n = 0;
    for (const auto& m : log.messages()) n += m.rfind(head, 0) == 0;
    return n;
}

// What a run refused its ZelvoFolder leaves: no output, no fall-back, one line with the reason
// (`reason` is its end), and a report that says the run stopped and checked nothing. `before` is
// what the ZelvoFolder held before the run.
void expect_refused(const WindowlessRun& r, const Place& p, const LogCapture& log, const std::string& reason,
                    const std::vector<std::string>& before = {}) {
    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    EXPECT_TRUE(o.zelvo_refusal.ends_with(reason)) << o.zelvo_refusal;
    EXPECT_EQ(lines_starting(log, "The run was not started: "), 1) << ::testing::PrintToString(log.messages());
    EXPECT_TRUE(log.contains("The run was not started: " + o.zelvo_refusal));
    EXPECT_EQ(lines_starting(log, "Copied as Fallback"), 0);
    EXPECT_EQ(o.s.fallback_copy_cnt + o.s.resized_cnt + o.s.direct_copy_cnt + o.s.fail_cnt, 0);
    EXPECT_FALSE(o.stopped_by_error);
    EXPECT_EQ(files_under(p.out), before);
    const std::string report = report_of(r, p);
    EXPECT_NE(report.find("\nProcess Stopped - The ZelvoFolder Cannot Be Used\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Input Folders Check: \t-> Not Checked\n"), std::string::npos);
    EXPECT_NE(report.find("ZelvoFolder Check: \t-> Cannot Be Used\n"), std::string::npos);
    EXPECT_NE(report.find(o.zelvo_refusal), std::string::npos);
}

// Runs `in` on a thread of its own and waits for it to end; a run still going after a distant
// limit is a failure, and a reader blocked on the pipe at `fifo` is let go so that the test ends.
void run_to_its_end(WindowlessRun& r, const run::RunInputs& in, const fs::path& fifo = {}) {
    std::promise<void> ended;
    auto done = ended.get_future();
    std::thread t([&] {
        r.run(in);
        ended.set_value();
    });
    if (done.wait_for(120s) != std::future_status::ready) {
        ADD_FAILURE() << "the run did not end by itself";
        r.cancel = true;
        if (!fifo.empty()) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    t.join();
}

// Something at the record file's name that no record file is: the run ends at once by itself,
// having read none of it, and the program stays small.
TEST(ZelvoFolderShared, WhateverStandsAtTheRecordFilesNameEndsTheRunWithItsReason) {
    struct Case {
        std::string what;
        std::function<bool(const Place&)> make;  // false: cannot be made here
        std::string reason;
    };
    const std::string record_file = "The ZelvoFolder's record file cannot be used: ";
    const Case cases[] = {
        {"a link to /dev/zero", [](const Place& p) { fs::create_symlink("/dev/zero", p.records); return true; },
         record_file + "it is a link, not a file"},
        {"a pipe", [](const Place& p) { return ::mkfifo(p.records.c_str(), 0644) == 0; },
         record_file + "it is a pipe, socket or device, not a file"},
        {"a sparse file of 20 GB",
         [](const Place& p) {
             write_file(p.records, "");
             std::error_code ec;
             fs::resize_file(p.records, 20ll * 1024 * MB, ec);
             return !ec;
         },
         record_file + "it holds 21474836480 bytes, more than the records of the 0 files in the ZelvoFolder can need"},
        // Records appended there would go into the input.
        {"a second name of an input",
         [](const Place& p) {
             write_file(p.in / "note.txt", "a note to self.\n");
             fs::create_hard_link(p.in / "note.txt", p.records);
             return true;
         },
         record_file + "it has more than one name (a hard link), not a file of its own"},
        // Removed by the run as it ends, the name would go with it.
        {"a lock file that is a second name of an input",
         [](const Place& p) {
             write_file(p.in / "note.txt", "a note to self.\n");
             fs::create_hard_link(p.in / "note.txt", p.out / std::string(ZELVO_LOCK_NAME));
             return true;
         },
         "The ZelvoFolder cannot be locked for this run: cannot lock {lock}: it has more than one name (a hard "
         "link), not a file of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        if (!c.make(p)) {
            ADD_FAILURE() << "cannot make " << c.what << " here";
            continue;
        }
        std::string reason = c.reason;
        if (const auto at = reason.find("{lock}"); at != std::string::npos)
            reason.replace(at, 6, (p.out / std::string(ZELVO_LOCK_NAME)).string());
        else
            reason.insert(record_file.size(), p.records.string() + ": ");
        std::vector<std::pair<std::string, std::string>> inputs;
        for (const auto& f : files_under(p.in)) inputs.emplace_back(f, read_file(p.in / f));
        LogCapture log;
        WindowlessRun r;
        std::int64_t peak = 0;
        {
            test::ResourceWatch watch(2048 * MB, 64ll * 1024 * MB);
            run_to_its_end(r, p.inputs(), p.records);
            peak = watch.peak_rss();
        }
        EXPECT_LT(peak, PROGRAM_PEAK_LIMIT);
        expect_refused(r, p, log, reason);
        EXPECT_EQ(r.host.outcome->zelvo_refusal, reason);
        // What stood there stays as it was, and so does every input.
        EXPECT_TRUE(fs::exists(fs::symlink_status(p.records)) ||
                    fs::exists(fs::symlink_status(p.out / std::string(ZELVO_LOCK_NAME))));
        for (const auto& [name, bytes] : inputs) EXPECT_EQ(read_file(p.in / name), bytes) << name;
    }
}

// A record file that cannot be used is no reason to call a file unreadable: the run is refused
// before its first file, none becomes a fall-back copy. As a user to whom permission bits apply.
TEST(ZelvoFolderShared, ARecordFileThatCannotBeUsedTurnsNothingIntoAFallBack) {
    struct Case {
        std::string what;
        std::function<void(Place&)> make;
        std::string reason;  // the end of the refusal; "{records}" and "{out}" stand for the paths
    };
    const Case cases[] = {
        {"a folder", [](Place& p) { fs::create_directory(p.records); }, "{records}: it is a folder, not a file"},
        {"a read-only record file",
         [](Place& p) {
             write_file(p.records, "Zelvorant: which input each output in this folder was made from.\n");
             fs::permissions(p.records, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "{records}: it cannot be written to: Permission denied"},
        {"a record file that cannot be read",
         [](Place& p) {
             write_file(p.records, "Zelvorant: which input each output in this folder was made from.\n");
             fs::permissions(p.records, fs::perms::owner_write);
         },
         "{records}: it cannot be read: Permission denied"},
        {"a read-only ZelvoFolder",
         [](Place& p) {
             fs::permissions(p.out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         "cannot create a file in {out}: Permission denied"},
        // The lock file a killed run left can still be locked; the folder takes no other file.
        {"a read-only ZelvoFolder holding a killed run's lock file",
         [](Place& p) {
             write_file(p.out / std::string(ZELVO_LOCK_NAME), "");
             fs::permissions(p.out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         "cannot create a file in {out}: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place p;
        c.make(p);
        std::string reason = c.reason;
        for (const auto& [key, value] : {std::pair{std::string("{records}"), p.records.string()},
                                         std::pair{std::string("{out}"), p.out.string()}})
            if (auto at = reason.find(key); at != std::string::npos) reason.replace(at, key.size(), value);
        LogCapture log;
        WindowlessRun r;
        const bool ran = as_a_user(p, [&] { r.run(p.inputs()); });
        fs::permissions(p.out, fs::perms::owner_all, fs::perm_options::add);
        if (fs::is_regular_file(p.records)) fs::permissions(p.records, fs::perms::owner_all, fs::perm_options::add);
        if (!ran) {
            ADD_FAILURE() << "cannot run as a user to whom permission bits apply";
            continue;
        }
        expect_refused(r, p, log, reason);
    }
}

// The path of the first temporary file of ours below `dir`; empty when there is none.
std::string first_temporary(const fs::path& dir) {
    for (const auto& f : files_under(dir))
        if (is_our_temporary_name(fs::path(f).filename().string())) return f;
    return "";
}

// An FFmpeg that, once it has encoded into its temporary file, waits until it is let go: the run
// that calls it holds its ZelvoFolder, that temporary in it, meanwhile.
struct HeldEncoder {
    fs::path started, go, tools;

    explicit HeldEncoder(const fs::path& dir) : started(dir / "encoded"), go(dir / "go"), tools(dir / "tools") {
        const std::string real = platform::find_executable("ffmpeg").value_or("ffmpeg");
        write_script(tools / "ffmpeg", "'" + real + "' \"$@\"\nrc=$?\ncase \"$*\" in *.part*) touch '" +
                                           started.string() + "'; while [ ! -e '" + go.string() +
                                           "' ]; do sleep 0.05; done;; esac\nexit $rc");
        write_script(tools / "ffprobe",
                     "exec '" + platform::find_executable("ffprobe").value_or("ffprobe") + "' \"$@\"");
    }
    std::string ffmpeg() const { return (tools / "ffmpeg").string(); }
    // Waits until `r` has encoded into its temporary; false when it ended first. The limit is only
    // a safety net for a run that never encodes.
    bool wait_for(const WindowlessRun& r) const {
        const auto limit = std::chrono::steady_clock::now() + 300s;
        while (!fs::exists(started) && r.host.finishes == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        return fs::exists(started);
    }
    void let_go() const { write_file(go, ""); }
};

// A second run into a ZelvoFolder that a run is writing is refused, and leaves the first one's
// half-written output alone; the first converts every file.
TEST(ZelvoFolderShared, ASecondRunIntoTheSameZelvoFolderIsRefused) {
    Place p;
    HeldEncoder encoder(p.dir.path());
    LogCapture log;
    WindowlessRun first;
    std::thread a([&] { first.run(p.inputs(encoder.ffmpeg())); });
    const bool encoded = encoder.wait_for(first);
    const std::string part = first_temporary(p.out);
    const bool encoding = encoded && !part.empty();

    WindowlessRun second;
    second.run(p.inputs());
    const bool part_kept = !part.empty() && fs::exists(p.out / part);
    encoder.let_go();
    a.join();
    ASSERT_TRUE(encoding) << "the first run was not seen encoding";
    EXPECT_TRUE(part_kept) << "the second run removed the first one's encoded file";

    ASSERT_EQ(second.host.finishes, 1);
    EXPECT_EQ(second.host.outcome->zelvo_refusal, std::string(ZELVO_FOLDER_BUSY) + ": " + p.out.string());
    EXPECT_EQ(lines_starting(log, "Removed "), 0) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(second.host.outcome->s.resized_cnt + second.host.outcome->s.fail_cnt, 0);

    ASSERT_EQ(first.host.finishes, 1);
    const run::RunOutcome& o = *first.host.outcome;
    EXPECT_TRUE(o.zelvo_refusal.empty()) << o.zelvo_refusal;
    EXPECT_EQ(o.s.resized_cnt, 2);
    EXPECT_EQ(o.s.fail_cnt + o.s.fallback_copy_cnt, 0);
    EXPECT_EQ(files_under(p.out), (std::vector<std::string>{"Camera/clip.mp4", "Camera/picture.jpg"}));
    // Taken again once the first run let go.
    std::string why;
    EXPECT_TRUE(ZelvoFolderClaim::take(p.out.string(), &why)) << why;
}

// A run that was killed held its ZelvoFolder; the system let go of it with the program, and the
// next run takes the folder, never counting the lock file it finds as a file of the folder.
TEST(ZelvoFolderShared, AKilledRunsHoldDoesNotBlockTheNext) {
    Place p;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        std::string refusal;
        try {
            const run::HeldZelvoFolder held = run::hold_zelvo_folder(p.out.string(), refusal);
            const char yes = 'y';
            if (::write(ready[1], &yes, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(ready[1]);
    char answer = 0;
    const bool held = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    // While it lives, the folder is its.
    std::string why;
    const bool taken_while_alive = held && ZelvoFolderClaim::take(p.out.string(), &why) != nullptr;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(held) << "the holder did not take the folder";
    EXPECT_FALSE(taken_while_alive);
    EXPECT_EQ(why, std::string(ZELVO_FOLDER_BUSY) + ": " + p.out.string());
    ASSERT_TRUE(fs::exists(p.out / std::string(ZELVO_LOCK_NAME))) << "the killed holder's lock file is gone";

    LogCapture log;
    WindowlessRun r;
    r.run(p.inputs());
    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    EXPECT_TRUE(o.zelvo_refusal.empty()) << o.zelvo_refusal;
    EXPECT_EQ(o.s.resized_cnt, 2);
    EXPECT_EQ(o.zelvo_stats_start.total_cnt, 0);
    EXPECT_EQ(o.zelvo_stats_start.other_cnt, 0);
    EXPECT_EQ(lines_starting(log, "Removed "), 0);
    // The lock goes with the run that held it.
    EXPECT_EQ(files_under(p.out), (std::vector<std::string>{"Camera/clip.mp4", "Camera/picture.jpg"}));
    EXPECT_FALSE(fs::exists(p.out / std::string(ZELVO_LOCK_NAME)));
}

}  // namespace

namespace {

// The lock file a killed run of another user left, which this user may read but not write, locks
// nothing either.
TEST(ZelvoFolderShared, AnotherUsersLeftLockFileDoesNotBlockTheNext) {
    Place p;
    const fs::path lock = p.out / std::string(ZELVO_LOCK_NAME);
    write_file(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0) << "cannot give the lock file to another user here";
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    WindowlessRun r;
    ASSERT_TRUE(as_a_user(p, [&] { r.run(p.inputs()); }))
        << "cannot run as a user to whom permission bits apply";
    ASSERT_EQ(r.host.finishes, 1);
    EXPECT_EQ(r.host.outcome->zelvo_refusal, "");
    EXPECT_EQ(r.host.outcome->s.resized_cnt, 2);
}

}  // namespace

namespace {

// A run started on a folder around or inside one that another run is writing is refused before it
// makes or clears anything, and the running one's work stays whole: its temporary is not taken for
// a killed run's, its video is converted.
TEST(ZelvoFolderShared, ARunAroundOrInsideAHeldZelvoFolderIsRefused) {
    Place p;
    const fs::path inner = p.out / "inner";
    HeldEncoder encoder(p.dir.path());
    LogCapture log;
    WindowlessRun held;
    std::thread b([&] { held.run(p.inputs(encoder.ffmpeg(), inner)); });
    const bool encoded = encoder.wait_for(held);
    const std::string part = first_temporary(inner);

    struct Case {
        std::string what;
        fs::path out;
        std::string refusal;
    };
    const Case cases[] = {
        {"around", p.out, std::string(ZELVO_FOLDER_INSIDE_BUSY) + ": " + inner.string()},
        {"inside", inner / "deeper", std::string(ZELVO_FOLDER_AROUND_BUSY) + ": " + inner.string()},
    };
    if (encoded && !part.empty()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const auto before = files_under(p.out);
            LogCapture run_log;
            WindowlessRun r;
            r.run(p.inputs("", c.out));
            expect_refused(r, p, run_log, c.refusal, before);
            EXPECT_EQ(r.host.outcome->zelvo_refusal, c.refusal);
            EXPECT_TRUE(fs::exists(inner / part)) << "the held run's temporary is gone";
        }
        EXPECT_FALSE(fs::exists(inner / "deeper")) << "a folder was made in the held run's ZelvoFolder";
    }
    encoder.let_go();
    b.join();
    ASSERT_TRUE(encoded && !part.empty()) << "the held run was not seen encoding";
    EXPECT_EQ(lines_starting(log, "Removed "), 0) << ::testing::PrintToString(log.messages());

    ASSERT_EQ(held.host.finishes, 1);
    const run::RunOutcome& o = *held.host.outcome;
    EXPECT_TRUE(o.zelvo_refusal.empty()) << o.zelvo_refusal;
    EXPECT_EQ(o.s.resized_cnt, 2);
    EXPECT_EQ(o.s.fail_cnt + o.s.fallback_copy_cnt, 0);
    EXPECT_EQ(files_under(inner), (std::vector<std::string>{"Camera/clip.mp4", "Camera/picture.jpg"}));
}

// Called on the run's thread once it holds its ZelvoFolder and has read its inputs.
constexpr const char* RUN_HOLDS_ITS_FOLDER = "Calculating total input size...";

// Another program removes the lock file while a run holds the folder, and a second run gets in
// (nothing can stop that): the first run, as it ends, leaves the second one's lock file, so a third
// is still refused.
TEST(ZelvoFolderShared, ARunsEndLeavesTheLockFileOfARunAfterIt) {
    Place p;
    const fs::path lock = p.out / std::string(ZELVO_LOCK_NAME);
    std::unique_ptr<ZelvoFolderClaim> second;
    std::string why;
    WindowlessRun first;
    first.host.on_status = [&](const std::string& text) {
        if (text != RUN_HOLDS_ITS_FOLDER || second) return;
        fs::remove(lock);
        second = ZelvoFolderClaim::take(p.out.string(), &why);
    };
    first.run(p.inputs());
    ASSERT_TRUE(second) << why;
    ASSERT_EQ(first.host.finishes, 1);
    EXPECT_EQ(first.host.outcome->s.resized_cnt, 2);

    EXPECT_TRUE(fs::exists(lock)) << "the first run removed the second one's lock file";
    LogCapture log;
    WindowlessRun third;
    third.run(p.inputs());
    expect_refused(third, p, log, std::string(ZELVO_FOLDER_BUSY) + ": " + p.out.string(),
                   {"Camera/clip.mp4", "Camera/picture.jpg"});
    second.reset();
    EXPECT_FALSE(fs::exists(lock));
}

// The claim the observer below lets go of when a run has opened the lock file and not yet locked it.
std::unique_ptr<ZelvoFolderClaim> letting_go;
fs::path letting_go_at;

void let_go_when_opened(platform::DiskEvent event, const std::string& path) {
    if (event == platform::DiskEvent::LockFileOpened && path == letting_go_at.string()) letting_go.reset();
}

// A run opens the lock file just as its holder removes it and lets go: the lock the run then takes
// is on a file no longer at the name, which guards nothing. The run locks the file at the name
// instead, and a run after it is refused.
TEST(ZelvoFolderShared, ALockTakenOnARemovedLockFileDoesNotCount) {
    Place p;
    std::string why;
    letting_go = ZelvoFolderClaim::take(p.out.string(), &why);
    ASSERT_TRUE(letting_go) << why;
    letting_go_at = p.out / std::string(ZELVO_LOCK_NAME);
    platform::disk_event_observer = let_go_when_opened;
    std::optional<std::string> refused_meanwhile;
    WindowlessRun r;
    r.host.on_status = [&](const std::string& text) {
        if (text != RUN_HOLDS_ITS_FOLDER || refused_meanwhile) return;
        std::string refusal;
        const auto another = ZelvoFolderClaim::take(p.out.string(), &refusal);
        refused_meanwhile = another ? "" : refusal;
    };
    r.run(p.inputs());
    platform::disk_event_observer = nullptr;
    EXPECT_FALSE(letting_go) << "the run never opened the lock file";
    letting_go.reset();

    ASSERT_EQ(r.host.finishes, 1);
    EXPECT_TRUE(r.host.outcome->zelvo_refusal.empty()) << r.host.outcome->zelvo_refusal;
    EXPECT_EQ(r.host.outcome->s.resized_cnt, 2);
    ASSERT_TRUE(refused_meanwhile) << "the run never held its folder";
    EXPECT_EQ(*refused_meanwhile, std::string(ZELVO_FOLDER_BUSY) + ": " + p.out.string())
        << "a run got in beside the run that held the folder";
}

}  // namespace
