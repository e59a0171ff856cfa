/*
 * Copies files the program does not convert and compares each result with the output folder and
 * the log. The fixture gives every test an `in`, an `out` and a `job()` that may carry a cancel
 * callback. `process_unsupported_task` runs a copy from start to end, while the last test takes
 * `stage_unsupported_task` and `finish` apart so that it can alter the input between them. The
 * checks on `out` look at the whole tree where they can, so a stray partial file fails a test as
 * much as a missing copy does.
 */
#include "media/engine/unsupported_task.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine_run_fixture.h"
#include "platform/opened_file.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// `r` with the state of `input` as it is now: what a job that opened it records.
UnsupportedResult reading(UnsupportedResult r, const fs::path& input) {
    // Taken when the helper is called, so the input must still be as the job saw it; a change made
    // in between would give a state the job never recorded.
    r.input_read = platform::file_state(input.string());
    EXPECT_TRUE(r.input_read) << input;
    return r;
}

// "Docs" is the folder below `out` in which the tests expect their copies.
class UnsupportedTaskTest : public test::EngineRunTest {
protected:
    UnsupportedTaskTest() : EngineRunTest("Docs") {}
};

TEST_F(UnsupportedTaskTest, CopiesBytesTimesAndReadOnlyFlag) {
    test::write_file(in / "sub" / "Notes.Final.TXT", "some notes");
    test::write_file(in / "README", "");
    // 500 hours back, so that a copy merely stamped with the current time would not match.
    fs::last_write_time(in / "sub" / "Notes.Final.TXT", fs::file_time_type::clock::now() - std::chrono::hours(500));
    fs::permissions(in / "sub" / "Notes.Final.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Taken after the time and mode are set; the comparison near the end shows that the task left
    // the input tree alone.
    const auto before = test::snapshot_tree(in);

    FileJob deep = job("Notes.Final.TXT");
    // The root is the subfolder itself, yet the copy is expected in Docs/sub: the path below `in`
    // is kept.
    deep.root = (in / "sub").string();
    UnsupportedResult r = process_unsupported_task(deep);
    const fs::path o = out / "Docs" / "sub" / "Notes.Final.TXT";
    // "some notes" is 10 bytes, the size both of the input and of the copy.
    EXPECT_EQ(r, reading({TaskStatus::UnsupportedCopied, 10, 10, "Notes.Final.TXT", o.string()},
                         in / "sub" / "Notes.Final.TXT"));
    EXPECT_EQ(test::read_file(o), "some notes");
    EXPECT_EQ(fs::last_write_time(o), fs::last_write_time(in / "sub" / "Notes.Final.TXT"));
    EXPECT_EQ(fs::status(o).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // An empty file is a copy like any other: both sizes are 0 and the status is still
    // UnsupportedCopied.
    UnsupportedResult empty = process_unsupported_task(job("README"));
    EXPECT_EQ(empty, reading({TaskStatus::UnsupportedCopied, 0, 0, "README", (out / "Docs" / "README").string()},
                             in / "README"));
    EXPECT_EQ(test::snapshot_tree(in), before);
    EXPECT_EQ(test::files_in(out), (std::vector<std::string>{"Docs/README", "Docs/sub/Notes.Final.TXT"}));
}

TEST_F(UnsupportedTaskTest, OnlyRegularFilesAreCopied) {
    // A named pipe would block the copy for good; a link to a file in the input folder is copied
    // like the file.
    ASSERT_EQ(mkfifo((in / "pipe.txt").c_str(), 0600), 0);
    fs::create_directories(in / "sub");
    test::write_file(in / "sub" / "target.txt", "linked");
    fs::create_symlink(in / "sub" / "target.txt", in / "link.txt");
    test::LogCapture log;
    UnsupportedResult r = process_unsupported_task(job("pipe.txt"));
    // The result names the path the copy would have had, though nothing is made there, and the
    // expected value leaves `input_read` unset.
    EXPECT_EQ(r, (UnsupportedResult{TaskStatus::Failed, 0, 0, "pipe.txt", (out / "Docs" / "pipe.txt").string()}));
    EXPECT_TRUE(log.contains("Copy Unsupported Error pipe.txt: not a regular file"));
    EXPECT_EQ(process_unsupported_task(job("link.txt")).status_code, TaskStatus::UnsupportedCopied);
    EXPECT_EQ(test::read_file(out / "Docs" / "link.txt"), "linked");
    EXPECT_EQ(test::files_in(out), std::vector<std::string>{"Docs/link.txt"});
}

TEST_F(UnsupportedTaskTest, ExistingOutputIsReportedNotReplaced) {
    test::write_file(in / "a.txt", "new");
    test::write_file(out / "Docs" / "a.txt", "older and longer");
    // Reported even while a cancel is pending.
    UnsupportedResult r = process_unsupported_task(job("a.txt", [n = 0]() mutable { return ++n > 1; }));
    // The callback counts its calls: the first gives 1 > 1, no cancel, and each later one asks for
    // it. The task gets past its first check and must then report the existing file.
    EXPECT_EQ(r.status_code, TaskStatus::SkippedOutputExists);
    EXPECT_EQ(r.osz, 3);
    // The size of the file already there, "older and longer", not of the 3 bytes that would have
    // been copied.
    EXPECT_EQ(r.nsz, 16);
    EXPECT_EQ(test::read_file(out / "Docs" / "a.txt"), "older and longer");

    // A link to nothing: a check that follows links would find the name free, and writing through
    // it would create `nowhere`. The name counts as taken.
    fs::create_symlink(dir / "nowhere", out / "Docs" / "b.txt");
    test::write_file(in / "b.txt", "b");
    EXPECT_EQ(process_unsupported_task(job("b.txt")).status_code, TaskStatus::SkippedOutputExists);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(UnsupportedTaskTest, CancelPoints) {
    test::write_file(in / "a.txt", "abc");
    // Before it begins: nothing is made.
    EXPECT_EQ(process_unsupported_task(job("a.txt", [] { return true; })),
              (UnsupportedResult{TaskStatus::Cancelled, 0, 0, "a.txt", ""}));
    // Not even the output folder is made.
    EXPECT_FALSE(fs::exists(out));
    // Before the copy, and after it: the folder stays, the copy does not.
    for (int at : {2, 3}) {
        // With `at` 2 the second check cancels, with 3 the third; the checks before it answer
        // false.
        UnsupportedResult r = process_unsupported_task(job("a.txt", [at, n = 0]() mutable { return ++n >= at; }));
        // Unlike the cancel at the start, the input's 3 bytes, its state and the output path are
        // already known; the new size stays 0.
        EXPECT_EQ(r, reading({TaskStatus::Cancelled, 3, 0, "a.txt", (out / "Docs" / "a.txt").string()}, in / "a.txt"))
            << at;
        EXPECT_TRUE(fs::is_directory(out / "Docs"));
        EXPECT_TRUE(test::files_in(out).empty()) << at;
    }
}

TEST_F(UnsupportedTaskTest, FailuresAreLoggedAndLeaveNothing) {
    // Lives through both halves of the test, so the messages of the second follow that of the
    // first.
    test::LogCapture capture;
    UnsupportedResult gone = process_unsupported_task(job("gone.txt"));
    EXPECT_EQ(gone.status_code, TaskStatus::Failed);
    EXPECT_EQ(gone.osz, 0);
    EXPECT_EQ(gone.input_fault, InputFault::NotRead);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Error reading " + (in / "gone.txt").string() + ": No such file or directory"});

    test::write_file(in / "big.bin", std::string(200000, 'z'));
    // The mount needs an existing folder to cover.
    fs::create_directories(out);
    // 64 KB cannot hold the 200000 bytes, so the copy runs out of space midway. Mounting takes
    // privileges; without them the rest is skipped, after the checks on the missing file have run.
    if (::mount("tmpfs", out.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) GTEST_SKIP() << "no tmpfs";
    UnsupportedResult full = process_unsupported_task(job("big.bin"));
    // Listed before the unmount, which would uncover the empty folder beneath and hide anything
    // left behind.
    auto files = test::files_in(out);
    ::umount2(out.c_str(), MNT_DETACH);
    EXPECT_EQ(full, (UnsupportedResult{TaskStatus::Failed, 200000, 0, "big.bin", (out / "Docs" / "big.bin").string()}));
    EXPECT_TRUE(files.empty());
    // Must hold before the second message is looked at by its index.
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_NE(capture.messages()[1].find("No space left on device"), std::string::npos) << capture.messages()[1];
}

// What happens to the input between the copy and the moment it would take its name: each change
// keeps the copy from ever being published, and names the input.
TEST_F(UnsupportedTaskTest, ACopyOfAnInputThatChangedMeanwhileIsNeverPublished) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"more bytes arrive", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"its time is set anew",
         [](const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5)); }},
        {"another file takes its name, with the same size and time",
         [](const fs::path& p) {
             // "vwxyz" is five bytes like "abcde" and gets the same modification time, so a
             // comparison of size and time alone would let the swap pass.
             const fs::path other = p.string() + ".new";
             test::write_file(other, "vwxyz");
             fs::last_write_time(other, fs::last_write_time(p));
             fs::rename(other, p);
         }},
        {"it is deleted", [](const fs::path& p) { fs::remove(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = in / "notes.txt";
        test::write_file(input, "abcde");
        auto staged = stage_unsupported_task(job("notes.txt"));
        // No result yet means that staging did not settle the outcome and `finish` has still to
        // decide it.
        ASSERT_FALSE(staged.result);
        c.change(input);
        // Started after staging, so the one message expected comes from the change or from
        // `finish`.
        test::LogCapture capture;
        const UnsupportedResult r = staged.finish(false);
        EXPECT_EQ(r.status_code, TaskStatus::Failed);
        EXPECT_EQ(r.input_fault, InputFault::Changed);
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{"Not processed: " + input.string() +
                                           " changed while it was being read (is it still being copied?)"});
        EXPECT_TRUE(test::files_in(out).empty());
        // Clears the name for the next case; where the case deleted the input itself, this does
        // nothing and raises no error.
        fs::remove(input);
    }
}

}  // namespace
}  // namespace zelvo
