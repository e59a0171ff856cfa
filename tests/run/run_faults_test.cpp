// Whole runs that meet bad input or a bad output on the way: files that go after the scan, files
// nobody may read, an output folder nobody may write into, an output on a full file system. Each
// run must go on to the other files, finish once, give the file its result line, count it, leave
// no part-written file behind and leave the inputs as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "media/engine/folder_composition.h"
#include "run/manual_fixes.h"
#include "run/run_host_fixture.h"
#include "run/run_scene.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "ui/report/final_report.h"
#include "ui/report/report_text.h"
#include "ui/report/run_log_file.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

const std::string DATE = "2021:03:15 10:00:00";




// A JPEG made by libvips, with a capture date unless `date` is empty.
void photo(const fs::path& path, int width = 64, int height = 48, const std::string& date = DATE) {
    fs::create_directories(path.parent_path());
    make_jpeg(path, date, width, height);
}

// One run without a window, over input folders under a fresh folder.
struct Scene {
    TempDir dir;
    fs::path in = dir / "Camera";
    fs::path out = dir / "Zelvo";
    WindowlessRun r;
    LogCapture log;
    std::map<std::string, Snapshot> before;  // input folder to what it held before the run

    run::RunInputs inputs(std::vector<std::string> folders) {
        auto i = r.inputs(std::move(folders), out.string());
        i.workers = 1;  // the jobs of a folder one after the other, so a full disk is met the same way every time
        for (const auto& f : i.input_folders) before[f] = snapshot(f);
        return i;
    }

    ui::RunReportInput report_input(const run::RunInputs& i) const {
        ui::RunReportInput ri = ui::report_input_from(*r.host.outcome);
        ri.process_start_wall_clock = r.state.process_start_wall_clock.load();
        ri.output_folder = i.output_folder;
        ri.input_folders = i.input_folders;
        ri.failed_injection_files = r.failed.snapshot();
        return ri;
    }

    // The report's full text, with the output folder counted again now.
    std::string report(const run::RunInputs& i) const {
        return ui::build_report_texts(report_input(i), scan_folder_composition(out.string()),
                                      r.state.process_start_wall_clock.load() + 1, "2026-01-01 00:00:00")
            .full_summary;
    }

    // What every run that met bad files must show: one finish, every input folder worked
    // through, nothing part-written left, the inputs untouched, the output folder's files matching
    // the counters, and a report that counts `media_failed` and `other_failed` failures.
    void expect_sound_end(const run::RunInputs& i, std::int64_t media_failed, std::int64_t other_failed) const {
        ASSERT_EQ(r.host.finishes, 1);
        ASSERT_TRUE(r.host.outcome);
        const run::RunOutcome& o = *r.host.outcome;
        EXPECT_FALSE(o.cancelled);
        EXPECT_EQ(r.host.highlights, i.input_folders);
        for (const auto& [folder, files] : before) EXPECT_EQ(snapshot(folder), files) << folder;
        for (const auto& f : files_under(out)) {
            EXPECT_EQ(f.find(".zelvo-"), std::string::npos) << "part-written file left: " << f;
            EXPECT_EQ(f.find("_exiftool_tmp"), std::string::npos) << "part-written file left: " << f;
        }

        const run::RunStats& s = o.s;
        EXPECT_EQ(s.fail_cnt, media_failed);
        EXPECT_EQ(s.unsupported_fail_cnt, other_failed);
        // Each media file lands in exactly one counter, and so does each other file.
        EXPECT_EQ(s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt + s.exist_cnt + s.skip_cnt +
                      s.meta_skip_cnt + s.fail_cnt,
                  o.input_media_cnt);
        EXPECT_EQ(s.unsupported_copy_cnt + s.unsupported_exist_cnt + s.unsupported_fail_cnt,
                  o.total_in - o.input_media_cnt);

        const FolderComposition end = scan_folder_composition(out.string());
        EXPECT_EQ(end.media_cnt, o.zelvo_stats_start.media_cnt + s.resized_cnt + s.direct_copy_cnt + s.fallback_copy_cnt);
        EXPECT_EQ(end.other_cnt, o.zelvo_stats_start.other_cnt + s.unsupported_copy_cnt);
        const std::string text = report(i);
        const auto has = [&](const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; };
        EXPECT_TRUE(has("ZelvoFolder Check: \t-> OK")) << text;
        EXPECT_TRUE(has("Input Folders Check: \t-> " + std::string(media_failed ? "Check Extended Log" : "OK"))) << text;
        EXPECT_TRUE(has("[\xE2\x9C\x93] Successfully Processed:  " +
                        std::to_string(o.input_media_cnt - media_failed - s.fallback_copy_cnt) + " out of " +
                        std::to_string(o.input_media_cnt) + " files"))
            << text;
        EXPECT_TRUE(has("Media files that failed processing and copying (check error log): " +
                        std::to_string(media_failed)))
            << text;
        if (media_failed) {
            EXPECT_NE(text.find("\nCheck Runtime Log above for " + std::to_string(media_failed) + " failed files."),
                      std::string::npos)
                << text;
        }
        if (other_failed) {
            EXPECT_TRUE(has("Unsupported files that failed copying (check error log): " + std::to_string(other_failed)))
                << text;
        }
        if (media_failed || other_failed) {
            EXPECT_EQ(ui::summary_headline(report_input(i), scan_folder_composition(out.string())).title,
                      "Processing Finished with Errors");
        }
    }
};

// The scan has listed every file; the file goes before its job runs: before the run sums the
// input sizes, or once it has started its pool.
TEST(RunFaults, FilesDeletedAfterTheScan) {
    struct Case {
        const char* when;       // the status text, or the pool's first progress post, that the file goes at
        bool counted_in_sizes;  // the run had summed its size already
    } cases[] = {{"Analyzing ZelvoFolder content", false}, {"Starting...", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        Scene sc;
        const fs::path& in = sc.in;
        photo(in / "keep.jpg");
        photo(in / "gone.jpg");
        make_video(in / "gone clip.mp4", {.creation_time = "2021-03-15T10:20:30Z"});
        write_file(in / "keep.txt", "kept");
        write_file(in / "gone.txt", "going");
        const std::vector<std::string> gone = {"gone.jpg", "gone clip.mp4", "gone.txt"};
        std::int64_t gone_size = 0;
        for (const auto& n : gone) gone_size += static_cast<std::int64_t>(fs::file_size(in / n));
        const auto remove = [&] {
            for (const auto& n : gone) fs::remove(in / n);
        };
        if (c.counted_in_sizes)
            sc.r.host.on_progress = [&](const run::ProgressUpdate& u) {
                if (u.fn == c.when) remove();
            };
        else
            sc.r.host.on_status = [&](const std::string& text) {
                if (text.rfind(c.when, 0) == 0) remove();
            };
        const auto i = sc.inputs({in.string()});
        for (const auto& n : gone) sc.before[in.string()].erase(n);
        sc.r.run(i);

        const auto lines = sc.log.messages();
        EXPECT_TRUE(contains(lines, "Copied image: keep.jpg"));
        EXPECT_TRUE(contains(lines, "Copied (Unsupported type): keep.txt"));
        // A file that is gone has one line, and it says why.
        for (const auto& n : gone)
            EXPECT_TRUE(contains(lines, "Error reading " + (in / n).string() + ": No such file or directory")) << n;
        EXPECT_FALSE(any_starts(lines, "Error processing gone"));
        EXPECT_FALSE(any_starts(lines, "Failed processing "));
        EXPECT_FALSE(any_starts(lines, "Copy Unsupported Error gone.txt: "));
        EXPECT_FALSE(any_starts(lines, "Copied (Unsupported type): gone.txt"));
        EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/keep.jpg", "Camera/keep.txt"}));

        ASSERT_TRUE(sc.r.host.outcome);
        const run::RunOutcome& o = *sc.r.host.outcome;
        EXPECT_EQ(o.input_media_cnt, 3);
        EXPECT_EQ(o.s.input_files_size, static_cast<std::int64_t>(fs::file_size(in / "keep.jpg") +
                                                                  fs::file_size(in / "keep.txt")) +
                                             (c.counted_in_sizes ? gone_size : 0));
        // The bar's total is what could be read when it was summed; the finishing step fills the rest.
        const auto& last = sc.r.host.progress.back();
        EXPECT_EQ(last.cur_size + (c.counted_in_sizes ? gone_size : 0), last.tot_size);
        sc.expect_sound_end(i, 2, 1);
    }
}

TEST(RunFaults, UnreadableFiles) {
    Scene sc;
    const fs::path second = sc.dir / "Second";
    photo(sc.in / "locked.jpg");
    photo(sc.in / "open.jpg");
    write_file(sc.in / "locked.txt", "secret");
    photo(second / "later.jpg");
    photo(sc.in / "Locked folder" / "inside.jpg");
    fs::permissions(sc.in / "locked.jpg", fs::perms::none);
    fs::permissions(sc.in / "locked.txt", fs::perms::none);
    fs::permissions(sc.in / "Locked folder", fs::perms::none);
    const auto i = sc.inputs({sc.in.string(), second.string()});
    if (!without_file_rights(sc.in / "locked.txt", [&] { sc.r.run(i); }))
        GTEST_SKIP() << "this process reads files whatever their rights, and cannot give that up";

    const auto lines = sc.log.messages();
    // Named for what it is: a file that cannot be read, not a picture that cannot be decoded.
    for (const char* n : {"locked.jpg", "locked.txt"})
        EXPECT_TRUE(contains(lines, "Error reading " + (sc.in / n).string() + ": Permission denied")) << n;
    EXPECT_FALSE(any_starts(lines, "Error processing locked.jpg: "));
    EXPECT_FALSE(any_starts(lines, "Failed processing "));
    EXPECT_FALSE(any_starts(lines, "Copy Unsupported Error locked.txt: "));
    EXPECT_TRUE(contains(lines, "Copied image: open.jpg"));
    EXPECT_TRUE(contains(lines, "Copied image: later.jpg"));
    // A folder that cannot be read is named, not passed over in silence.
    EXPECT_TRUE(contains(lines, "Error reading " + (sc.in / "Locked folder").string() + ": Permission denied"));
    EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/open.jpg", "Second/later.jpg"}));
    // Its size could be read, so it is among the inputs' bytes.
    ASSERT_TRUE(sc.r.host.outcome);
    EXPECT_EQ(sc.r.host.outcome->input_media_sz,
              static_cast<std::int64_t>(fs::file_size(sc.in / "locked.jpg") + fs::file_size(sc.in / "open.jpg") +
                                        fs::file_size(second / "later.jpg")));
    sc.expect_sound_end(i, 1, 1);
}

TEST(RunFaults, ReadOnlyOutputSubFolder) {
    Scene sc;
    const fs::path second = sc.dir / "Second";
    photo(sc.in / "a.jpg");
    photo(sc.in / "deeper" / "b.jpg");
    write_file(sc.in / "notes.txt", "notes");
    photo(second / "c.jpg");
    write_file(second / "more.txt", "more");
    // Left read-only by an earlier run or by the user.
    const fs::path locked = sc.out / "Camera";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    write_file(sc.dir / "probe", "");
    fs::permissions(sc.dir / "probe", fs::perms::none);
    const auto i = sc.inputs({sc.in.string(), second.string()});
    const bool made = without_file_rights(sc.dir / "probe", [&] { sc.r.run(i); });
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    if (!made) GTEST_SKIP() << "this process writes into any folder whatever its rights, and cannot give that up";

    const auto lines = sc.log.messages();
    // The file's own folder refuses the new file, and so the fall-back copy too.
    EXPECT_TRUE(any_starts(lines, "Error processing a.jpg: "));
    EXPECT_TRUE(contains(lines, "Failed processing image: a.jpg (Check error log)"));
    // A folder that cannot be made below it fails the file without an error line of its own.
    EXPECT_FALSE(any_starts(lines, "Error processing b.jpg"));
    EXPECT_TRUE(contains(lines, "Failed processing image: b.jpg (Check error log)"));
    EXPECT_TRUE(any_starts(lines, "Copy Unsupported Error notes.txt: "));
    EXPECT_TRUE(contains(lines, "Copied image: c.jpg"));
    EXPECT_TRUE(contains(lines, "Copied (Unsupported type): more.txt"));
    EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Second/c.jpg", "Second/more.txt"}));
    sc.expect_sound_end(i, 2, 1);
}

// The output on a small file system with little room left: whatever writes into it (a copy, the
// image library, FFmpeg, ExifTool, the run log) meets a full disk.
TEST(RunFaults, OutputOnAFullFileSystem) {
    struct Case {
        const char* what;
        std::int64_t free_bytes;  // 0: room for `fits_once` once and a half
        std::function<void(const fs::path&)> make;
        std::vector<std::string> lines;       // result lines, in any order
        std::vector<std::string> errors;      // beginnings of error lines
        std::vector<std::string> outputs;     // what the output folder holds after the run
        std::int64_t media_failed, other_failed;
        std::vector<std::string> undated;     // copies left without a date for the manual fixes
        std::string fits_once;                // an input with room for its copy, not for a second file its size
        std::vector<std::string> too_large;   // inputs larger than the room left
        std::string title = "Processing Finished with Errors";  // the summary's first line
    } cases[] = {
        {"no room for a whole file",
         16 * 1024,
         [](const fs::path& in) {
             photo(in / "small.jpg");
             photo(in / "large.jpg", 1200, 900);
             make_image(in / "large.png", {}, 1600, 1200);
             make_video(in / "clip.avi", {.width = 640, .height = 480, .seconds = 2, .rate = 25});
             write_file(in / "small.txt", "small");
             write_file(in / "large.bin", std::string(200 * 1024, 'b'));
         },
         {"Copied image: small.jpg", "Copied (Unsupported type): small.txt",
          "Failed processing image: large.jpg (Check error log)",
          "Failed processing image: large.png (Check error log)",
          "Failed processing video: clip.avi (Check error log)"},
         {"Error processing large.jpg: ", "Error processing large.png: ", "Error processing clip.avi: ",
          "Copy Unsupported Error large.bin: "},
         {"Camera/small.jpg", "Camera/small.txt"},
         3,
         1,
         {},
         "",
         {"large.jpg", "large.png", "clip.avi", "large.bin"}},
        {"room for a video copy, not for its metadata transfer",
         0,
         [](const fs::path& in) {
             make_video(in / "clip.mp4",
                        {.width = 320, .height = 240, .seconds = 2, .rate = 25, .creation_time = "2021-03-15T10:20:30Z"});
         },
         {"Copied video: clip.mp4 + Metadata Failed"},
         {},
         {"Camera/clip.mp4"},
         0,
         0,
         {},
         "clip.mp4"},  // whole, but without its dates and tags: an error all the same
        {"room for a photo copy, not for its date",
         0,
         [](const fs::path& in) { photo(in / "IMG_20190714_101500.jpg", 1200, 900, ""); },
         {"Copied image: IMG_20190714_101500.jpg + Date Injection Failed"},
         {},
         {"Camera/IMG_20190714_101500.jpg"},
         0,
         0,
         {"Camera/IMG_20190714_101500.jpg"},
         "IMG_20190714_101500.jpg",
         {},
         "Processing Complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene sc;
        SmallFileSystem small(sc.dir / "small", 8 << 20);
        if (!small.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << small.error();
        sc.out = sc.dir / "small" / "Zelvo";
        fs::create_directories(sc.out);
        fs::create_directories(sc.in);
        c.make(sc.in);
        std::int64_t room = c.free_bytes;
        if (!c.fits_once.empty()) room = static_cast<std::int64_t>(fs::file_size(sc.in / c.fits_once)) * 3 / 2;
        for (const auto& f : c.too_large) ASSERT_GT(static_cast<std::int64_t>(fs::file_size(sc.in / f)), room) << f;
        small.fill_leaving(room);
        sc.r.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("inject"); };
        const auto i = sc.inputs({sc.in.string()});
        sc.r.run(i);

        const auto lines = sc.log.messages();
        for (const auto& l : c.lines) EXPECT_TRUE(contains(lines, l)) << l;
        for (const auto& e : c.errors) EXPECT_TRUE(any_starts(lines, e)) << e;
        EXPECT_EQ(files_under(sc.out), c.outputs);
        for (const auto& f : c.outputs)  // copies keep every byte
            EXPECT_EQ(read_file(sc.out / f), read_file(sc.in / fs::path(f).filename())) << f;
        std::vector<std::string> undated;
        for (const auto& f : c.undated) undated.push_back((sc.out / f).string());
        EXPECT_EQ(sc.r.failed.snapshot(), undated);
        sc.expect_sound_end(i, c.media_failed, c.other_failed);
        EXPECT_EQ(ui::summary_headline(sc.report_input(i), scan_folder_composition(sc.out.string())).title, c.title);
        EXPECT_TRUE(datefix_adds_up(sc.report(i))) << sc.report(i);

        // A date typed for such a copy afterwards meets the same full disk.
        std::vector<std::pair<std::string, std::string>> typed;
        for (const auto& p : undated) typed.emplace_back(p, "2019:07:14 12:00:00");
        EXPECT_EQ(run::run_manual_fixes(sc.out.string(), typed, sc.r.failed, nullptr), 0);
        for (const auto& p : undated)
            EXPECT_TRUE(contains(sc.log.messages(), "Failed (Manual): " + fs::path(p).filename().string()));
        EXPECT_EQ(sc.r.failed.snapshot(), undated);
        EXPECT_EQ(files_under(sc.out), c.outputs);

        // Saving the run log into the full output folder fails with the system's reason and
        // leaves nothing there.
        small.fill_leaving(0);
        const auto saved = ui::save_run_log(sc.out.string(), ui::run_log_content(sc.report(i), "messages"),
                                            std::time(nullptr));
        EXPECT_FALSE(saved.ok);
        EXPECT_NE(saved.error.find(std::strerror(ENOSPC)), std::string::npos) << saved.error;
        EXPECT_EQ(files_under(sc.out), c.outputs);
    }
}

// Tags too large to be read: ExifTool's answer on a copy passes its bound (a burst of two HEIF
// pictures, copied as it is, whose XMP DateTimeOriginal holds 8 MB of digits), and a HEIF photo
// whose tags (24 MB) are more than libheif or ExifTool is let to read. The run counts each as a copy
// whose tags were not carried over, asks no date for it, and its summary does not say that all
// is well.
TEST(RunFaults, TagsTooLargeToBeReadAreNotCarriedOver) {
    Scene sc;
    fs::create_directories(sc.in);
    make_frames(sc.in / "burst.heic", 2);
    write_huge_xmp_date(sc.in / "burst.heic", 8 << 20);
    make_image(sc.in / "photo.heic");
    write_huge_xmp_date(sc.in / "photo.heic", 24 << 20);
    int questions = 0;
    sc.r.host.on_question = [&](const std::string&, std::shared_ptr<run::AnswerHolder> h) {
        ++questions;
        h->set("inject");
    };
    const auto i = sc.inputs({sc.in.string()});
    sc.r.run(i);

    const auto lines = sc.log.messages();
    EXPECT_TRUE(contains(lines, "Copied image: burst.heic + Metadata Failed")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(any_starts(lines, "Copied as Fallback")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "Metadata Error burst.heic: its tags cannot be read: ExifTool's answer passed 4 MB, "
                                "more than the tags of any photo or video take, and was not read"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "Metadata Error photo.heic: its tags cannot be read: its tags take 25 MB, more than "
                                "any phone writes into a photo (16 MB at most are read)"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(questions, 0);
    ASSERT_TRUE(sc.r.host.outcome);
    EXPECT_EQ(sc.r.host.outcome->s.meta_failed_cnt, 2);
    EXPECT_EQ(files_under(sc.out), (std::vector<std::string>{"Camera/burst.heic", "Camera/photo.heic"}));
    EXPECT_EQ(ui::summary_headline(sc.report_input(i), scan_folder_composition(sc.out.string())).title,
              "Processing Finished with Errors");
    EXPECT_TRUE(datefix_adds_up(sc.report(i))) << sc.report(i);

    // A second run finds both copies made from these files, and their tags no more readable.
    WindowlessRun again;
    again.host.on_question = sc.r.host.on_question;
    again.run(i);
    ASSERT_TRUE(again.host.outcome);
    EXPECT_EQ(again.host.outcome->s.exist_cnt, 2);
    EXPECT_EQ(again.host.outcome->s.meta_failed_cnt, 2);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(ui::summary_headline(ui::report_input_from(*again.host.outcome), scan_folder_composition(sc.out.string()))
                  .title,
              "Processing Finished with Errors");
}

}  // namespace
