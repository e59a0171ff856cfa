#include "run/run_processing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "base/constants.h"
#include "run/run_host_fixture.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {




// A small JPEG made by libvips, with the capture date `date` when given.
void photo(const fs::path& path, const std::string& date = "") {
    fs::create_directories(path.parent_path());
    make_jpeg(path, date);
}

class WholeRun : public ::testing::Test {
protected:
    TempDir dir;
    fs::path in = dir / "Camera";
    // The output folder's own path holds a date that must never be used.
    fs::path out = dir / "Backup 2015-01-01";
    WindowlessRun r;
    LogCapture log;
};

TEST_F(WholeRun, DatesFromNamesCountersAndWhatReachesTheDisk) {
    photo(in / "dated.jpg", "2021:03:15 10:00:00");
    photo(in / "IMG_20190714_101500.jpg");
    photo(in / "Trip 2019-07-14" / "IMG_0001.jpg");
    photo(in / "Trip 2019-07" / "IMG_0002.jpg");
    photo(in / "nodate \xF0\x9F\x98\x80 \xE5\x86\x99\xE7\x9C\x9F.jpg");
    fs::create_directories(in);
    make_video(in / "clip.mp4", {.creation_time = "2021-03-15T10:20:30Z"});
    write_file(in / "notes.txt", "notes");
    write_file(in / "Thumbs.db", "x");
    // A named pipe named like a photo must never reach a task (it would block it for good).
    ASSERT_EQ(mkfifo((in / "pipe.jpg").c_str(), 0600), 0);
    r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("inject"); };

    r.run(r.inputs({in.string()}, out.string()));

    ASSERT_EQ(r.host.finishes, 1);
    const run::RunOutcome& o = *r.host.outcome;
    const fs::path mirror = out / "Camera";
    EXPECT_EQ(exiftool_read(mirror / "IMG_20190714_101500.jpg", "DateTimeOriginal"), "2019:07:14 12:00:00");
    EXPECT_EQ(exiftool_read(mirror / "Trip 2019-07-14" / "IMG_0001.jpg", "DateTimeOriginal"), "2019:07:14 12:00:00");
    EXPECT_EQ(exiftool_read(mirror / "Trip 2019-07" / "IMG_0002.jpg", "DateTimeOriginal"), "2019:07:01 12:00:00");
    const auto lines = log.messages();
    EXPECT_TRUE(contains(lines, "Copied image: IMG_20190714_101500.jpg + Date Injected (Auto) -> "
                                "2019:07:14 12:00:00 [Filename (YYYY)]"));
    EXPECT_TRUE(contains(lines, "Copied image: IMG_0001.jpg + Date Injected (Auto) -> "
                                "2019:07:14 12:00:00 [Folder-Full 'Trip 2019-07-14']"));
    EXPECT_TRUE(contains(lines, "Copied image: IMG_0002.jpg + Date Injected (Auto) -> "
                                "2019:07:01 12:00:00 [Folder-Partial 'Trip 2019-07']"));
    // Nothing of the output folder's own path was used: that copy stays without a date.
    const std::string nodate = (mirror / "nodate \xF0\x9F\x98\x80 \xE5\x86\x99\xE7\x9C\x9F.jpg").string();
    EXPECT_EQ(exiftool_read(nodate, "DateTimeOriginal"), "");
    EXPECT_EQ(r.failed.snapshot(), std::vector<std::string>{nodate});
    EXPECT_TRUE(any_starts(lines, "Copied image: nodate"));
    EXPECT_EQ(r.host.questions.size(), 4u);

    // The counters against what is on disk.
    const auto on_disk = files_under(out);
    EXPECT_EQ(on_disk, (std::vector<std::string>{"Camera/IMG_20190714_101500.jpg", "Camera/Trip 2019-07-14/IMG_0001.jpg",
                                                  "Camera/Trip 2019-07/IMG_0002.jpg", "Camera/clip.mp4",
                                                  "Camera/dated.jpg", "Camera/nodate \xF0\x9F\x98\x80 \xE5\x86\x99\xE7\x9C\x9F.jpg",
                                                  "Camera/notes.txt"}));
    const run::RunStats& s = o.s;
    EXPECT_EQ(s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt, 6);
    EXPECT_EQ(s.injected_cnt, 3);
    EXPECT_EQ(s.unsupported_copy_cnt, 1);
    EXPECT_EQ(s.fail_cnt + s.unsupported_fail_cnt + s.skip_cnt + s.exist_cnt + s.meta_skip_cnt, 0);
    EXPECT_EQ(o.input_media_cnt, 6);
    EXPECT_EQ(o.total_in, 7);
    EXPECT_EQ(o.input_unsupp_cnt, 1);
    EXPECT_EQ(o.unsupported_log_list, std::vector<std::string>{(mirror / "notes.txt").string()});
    EXPECT_EQ(o.zelvo_stats_start.total_cnt, 0);
    EXPECT_FALSE(o.cancelled);
    EXPECT_EQ(s.orig_size_resized + s.orig_size_direct + s.orig_size_fallback, o.input_media_sz);

    // Progress: first "Starting...", then one per file; the bar reaches its end.
    ASSERT_EQ(r.host.progress.size(), 8u);
    EXPECT_EQ(r.host.progress.front().fn, "Starting...");
    EXPECT_EQ(r.host.progress.back().cur_size, r.host.progress.back().tot_size);
    EXPECT_EQ(r.host.progress.back().tot_size, s.input_files_size);
    EXPECT_EQ(r.host.highlights, std::vector<std::string>{in.string()});
    EXPECT_EQ(r.host.timer_starts, 1);
    EXPECT_TRUE(contains(r.host.statuses, "Scanning input folder: Camera"));
    EXPECT_TRUE(contains(r.host.statuses, "Calculating size: 0/6"));
    EXPECT_TRUE(contains(lines, "--- Thread Pool Init: Using 2 workers ---"));
}

TEST_F(WholeRun, EachMissingDateAnswer) {
    struct Case {
        std::string answer;
        bool copy_kept;
        std::string line_end;
        bool listed;
    } cases[] = {
        {"skip", false, "Skipped (Metadata Policy): a.jpg", false},
        {"ignore", true, " + Date Missing (Ignored)", true},
        {"inject", true, " + Date Injection Failed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir d;
        WindowlessRun w;
        LogCapture lines;
        photo(d / "in" / "a.jpg");
        w.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set(c.answer); };
        w.run(w.inputs({(d / "in").string()}, (d / "out").string()));
        const fs::path copy = d / "out" / "in" / "a.jpg";
        EXPECT_EQ(fs::exists(copy), c.copy_kept);
        const auto m = lines.messages();
        EXPECT_TRUE(std::any_of(m.begin(), m.end(), [&](const std::string& l) {
            return l.size() >= c.line_end.size() && l.compare(l.size() - c.line_end.size(), c.line_end.size(), c.line_end) == 0;
        }));
        EXPECT_EQ(w.failed.size(), c.listed ? 1u : 0u);
        ASSERT_TRUE(w.host.outcome);
        EXPECT_EQ(w.host.outcome->s.meta_skip_cnt, c.answer == "skip" ? 1 : 0);
    }
}

TEST_F(WholeRun, DontAskAgainHoldsForTheRestOfTheRun) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) photo(in / n);
    r.host.on_question = [this](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        r.remembered = "skip";  // the box ticked
        h->set("skip");
    };
    r.run(r.inputs({in.string()}, out.string()));
    EXPECT_EQ(r.host.questions.size(), 1u);
    EXPECT_EQ(r.host.outcome->s.meta_skip_cnt, 3);
    EXPECT_TRUE(files_under(out).empty());
}

TEST_F(WholeRun, CancelWhileAQuestionIsOpen) {
    const fs::path second = dir / "Second";
    photo(in / "a.jpg");
    photo(second / "b.jpg", "2020:01:01 10:00:00");
    r.host.on_question = [this](const std::string&, std::shared_ptr<run::AnswerHolder>) {
        r.cancel = true;  // the user cancels while the question is open and never answers
    };
    auto in_ = r.inputs({in.string(), second.string()}, out.string());
    in_.workers = 1;
    auto done = std::async(std::launch::async, [&] { r.run(in_); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(r.host.finishes, 1);
    // The copy stays, is logged as ignored and offered for a manual date; no later folder starts.
    EXPECT_TRUE(fs::exists(out / "Camera" / "a.jpg"));
    EXPECT_EQ(r.failed.snapshot(), std::vector<std::string>{(out / "Camera" / "a.jpg").string()});
    EXPECT_TRUE(any_starts(log.messages(), "Copied image: a.jpg + Date Missing (Ignored)"));
    EXPECT_EQ(r.host.highlights, std::vector<std::string>{in.string()});
    EXPECT_FALSE(fs::exists(out / "Second"));
    EXPECT_TRUE(r.host.outcome->cancelled);
}

// A job still running when the cancel is confirmed finishes, and its file is logged and counted
// as what it became; a job not yet started never starts and is logged as cancelled.
TEST_F(WholeRun, ResultsThatComeAfterACancelAreStillHandled) {
    photo(in / "a.jpg");                                             // no date: a question
    fs::create_directories(in);
    make_jpeg(in / "b.jpg", "2020:01:01 10:00:00", 2400, 1800);  // resized, slower than a.jpg
    photo(in / "c.jpg", "2020:01:01 10:00:00");
    auto i = r.inputs({in.string()}, out.string());
    auto s = std::make_shared<RunSettings>(*i.settings);
    s->img_s = "1080";
    i.settings = s;
    i.workers = 2;
    const fs::path b_out = out / "Camera" / "b.jpg";
    r.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        // The user cancels once b.jpg's copy is written, while its job has not yet reported.
        for (int k = 0; k < 600 && !fs::exists(b_out); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        r.cancel = true;
        h->set("ignore");
    };
    r.run(i);
    ASSERT_EQ(r.host.finishes, 1);
    ASSERT_TRUE(fs::exists(b_out));
    const auto lines = log.messages();
    EXPECT_TRUE(contains(lines, "Copied image: a.jpg + Date Missing (Ignored)"));
    EXPECT_TRUE(any_starts(lines, "Resized/converted image: b.jpg to .jpg"));
    const run::RunStats& st = r.host.outcome->s;
    // c.jpg had not started when the cancel came, unless the second worker was already on it.
    const bool c_made = fs::exists(out / "Camera" / "c.jpg");
    EXPECT_EQ(st.direct_copy_cnt + st.resized_cnt, c_made ? 3 : 2);
    if (!c_made) {
        EXPECT_TRUE(contains(lines, "Cancelled: c.jpg"));
        EXPECT_EQ(st.cancelled_cnt, 1);
    }
    EXPECT_FALSE(any_starts(lines, "Skipped (Metadata Policy)"));
    EXPECT_TRUE(r.host.outcome->cancelled);
}

// The time a question stays open while no other job of the folder runs is idle time.
TEST_F(WholeRun, AQuestionWhileNoOtherJobRunsIsBookedAsIdle) {
    photo(in / "a.jpg");
    std::future<void> answer;
    r.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        answer = std::async(std::launch::async, [h] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            h->set("ignore");
        });
    };
    r.run(r.inputs({in.string()}, out.string()));
    ASSERT_EQ(r.host.finishes, 1);
    EXPECT_GE(r.state.accumulated_idle_time.load(), 1.2);
}

TEST_F(WholeRun, FilesLeftOutAreNotInTheProgressTotal) {
    photo(in / "a.jpg", "2020:01:01 10:00:00");
    photo(in / "dup.jpg", "2020:01:01 10:00:00");
    write_file(in / "notes.txt", std::string(5000, 'n'));
    auto i = r.inputs({in.string()}, out.string(), "skip");
    auto s = std::make_shared<RunSettings>(*i.settings);
    s->conflict_skipped_files = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{(in / "dup.jpg").string()});
    i.settings = s;
    r.run(i);
    const run::RunOutcome& o = *r.host.outcome;
    EXPECT_EQ(o.unsupported_skipped_list, std::vector<std::string>{(in / "notes.txt").string()});
    EXPECT_EQ(o.s.skip_cnt, 1);
    EXPECT_EQ(o.input_unsupp_sz, 5000);
    const auto& last = r.host.progress.back();
    EXPECT_EQ(last.cur_size, last.tot_size);
    EXPECT_EQ(last.tot_size + 5000 + static_cast<std::int64_t>(fs::file_size(in / "dup.jpg")), o.s.input_files_size);
    EXPECT_FALSE(fs::exists(out / "Camera" / "notes.txt"));
}

TEST_F(WholeRun, EmptyAndMissingInputsStillFinishOnce) {
    fs::create_directories(in);
    r.run(r.inputs({in.string(), (dir / "gone").string()}, out.string()));
    ASSERT_EQ(r.host.finishes, 1);
    EXPECT_EQ(r.host.highlights.size(), 2u);
    EXPECT_TRUE(contains(r.host.statuses, "Scanning inputs... Found 0 files"));
    // A run without settings cannot start its pool, yet still hands over.
    WindowlessRun w;
    auto bad = w.inputs({in.string()}, out.string());
    bad.settings = nullptr;
    w.run(bad);
    EXPECT_EQ(w.host.finishes, 1);
}

TEST_F(WholeRun, PauseHoldsTheRunAndIsBookedAsIdle) {
    photo(in / "a.jpg", "2020:01:01 10:00:00");
    r.paused = true;
    auto done = std::async(std::launch::async, [&] { r.run(r.inputs({in.string()}, out.string())); });
    while (r.state.accumulated_idle_time.load() < 1.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.paused = false;
    done.get();
    EXPECT_EQ(r.host.finishes, 1);
    EXPECT_TRUE(fs::exists(out / "Camera" / "a.jpg"));
    EXPECT_GE(r.state.accumulated_idle_time.load(), 1.0);
}

// A pause holds back what comes after the files already handed to the pool, not those files:
// they are processed, logged and shown as they end. Only a question about a missing date waits
// for the run to go on.
TEST_F(WholeRun, APauseLetsTheFilesInThePoolEndAndHoldsOnlyTheirQuestions) {
    photo(in / "dated.jpg", "2020:01:01 10:00:00");
    photo(in / "undated.jpg");
    r.host.on_highlight = [&](const std::string&) { r.paused = true; };
    auto done = std::async(std::launch::async, [&] { r.run(r.inputs({in.string()}, out.string())); });
    auto shown = [&](const std::string& name) {
        std::lock_guard lock(r.host.mutex);
        return std::any_of(r.host.progress.begin(), r.host.progress.end(),
                           [&](const run::ProgressUpdate& u) { return u.fn == name; });
    };
    auto within = [](const std::function<bool()>& done_yet) {
        for (int i = 0; i < 1200 && !done_yet(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done_yet();
    };
    ASSERT_TRUE(within([&] { return shown("dated.jpg"); })) << "the dated photo is shown while paused";
    ASSERT_TRUE(within([&] { return r.state.pool_jobs.load() == 0; })) << "both jobs ended while paused";
    // The run waits for the resume with the undated photo's question held back: its pause wait
    // books idle time.
    const double idle = r.state.accumulated_idle_time.load();
    ASSERT_TRUE(within([&] { return r.state.accumulated_idle_time.load() >= idle + 1.0; }));
    {
        std::lock_guard lock(r.host.mutex);
        EXPECT_TRUE(r.host.questions.empty()) << "no question while paused";
        EXPECT_EQ(r.host.finishes, 0);
    }
    EXPECT_TRUE(fs::exists(out / "Camera" / "undated.jpg"));
    r.paused = false;
    done.get();
    EXPECT_EQ(r.host.questions.size(), 1u);
    EXPECT_EQ(r.host.finishes, 1);
    EXPECT_TRUE(shown("undated.jpg"));
}

}  // namespace
