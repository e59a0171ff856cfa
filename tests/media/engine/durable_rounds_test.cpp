// A round vouches for its files only when the flush of their file system succeeded; a file the
// round cannot vouch for is flushed by itself, and in every case before it takes its real name.
#include "media/engine/durable_rounds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine_run_fixture.h"
#include "media/engine/flush_calls.h"
#include "media/engine/media_task.h"
#include "media/engine/source_records.h"
#include "support/disk_event_log.h"
#include "support/engine_fixtures.h"
#include "support/media_fixtures.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// Stands in for the system's flush calls: each call is noted with the file or folder it was made
// on and whether the watched output had its real name at that moment; a file system flush fails
// on request, as it does after a write the disk lost.
struct FlushWatch {
    struct Call {
        std::string what;  // "syncfs" or "fsync"
        std::string path;
        bool published;
    };
    static inline std::mutex mutex;
    static inline std::vector<Call> calls;
    static inline bool syncfs_fails = false;
    static inline std::string output;

    FlushWatch() : old_syncfs(flush_calls::syncfs), old_fsync(flush_calls::fsync) {
        flush_calls::syncfs = [](int fd) {
            note("syncfs", fd);
            if (syncfs_fails) {
                errno = EIO;
                return -1;
            }
            return ::syncfs(fd);
        };
        flush_calls::fsync = [](int fd) {
            note("fsync", fd);
            return ::fsync(fd);
        };
        forget();
    }
    ~FlushWatch() {
        flush_calls::syncfs = old_syncfs;
        flush_calls::fsync = old_fsync;
    }

    static void note(const char* what, int fd) {
        std::error_code ec;
        const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        std::lock_guard lock(mutex);
        calls.push_back({what, path.string(), !output.empty() && fs::exists(output, ec)});
    }
    static std::vector<Call> taken() {
        std::lock_guard lock(mutex);
        return calls;
    }
    static void forget() {
        std::lock_guard lock(mutex);
        calls.clear();
    }

    int (*old_syncfs)(int);
    int (*old_fsync)(int);
};

// Adds `path` to the rounds and waits for its verdict.
bool verdict(DurableRounds& rounds, const fs::path& path) {
    std::promise<bool> durable;
    rounds.add(path.string(), [&](bool d) { durable.set_value(d); });
    return durable.get_future().get();
}

TEST(DurableRounds, AFileIsDurableOnlyWhenItsFileSystemFlushSucceeded) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush succeeds");
        test::TempDir dir;
        FlushWatch watch;
        FlushWatch::syncfs_fails = fails;
        DurableRounds rounds;
        test::write_file(dir / "first", "x");
        // Written before the round held a handle on its file system: not vouched for.
        EXPECT_FALSE(verdict(rounds, dir / "first"));
        test::write_file(dir / "second", "x");
        EXPECT_EQ(verdict(rounds, dir / "second"), !fails);
        const auto calls = FlushWatch::taken();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, "syncfs");
        EXPECT_EQ(calls[0].path, fs::canonical(dir.path()).string());
    }
}

class DurableOutputTest : public test::EngineRunTest {
protected:
    DurableOutputTest() : EngineRunTest("Camera") { settings.img_s = "as original"; }

    // Runs the job for `name` through the rounds as a run does.
    MediaResult through_rounds(DurableRounds& rounds, const std::string& name) {
        Staged<MediaResult> staged = stage_file_task(job(name));
        if (staged.result) return *staged.result;
        std::promise<MediaResult> result;
        rounds.add(staged.temp_path, [&](bool durable) { result.set_value(staged.finish(durable)); });
        return result.get_future().get();
    }
};

// An output the round could not vouch for is flushed by itself before it takes its name; one the
// round made durable is not flushed again. The round's own flush comes before the name too.
TEST_F(DurableOutputTest, AnOutputIsOnTheDiskBeforeItTakesItsName) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the round's flush fails" : "the round's flush succeeds");
        const std::string name = fails ? "failed.jpg" : "flushed.jpg";
        test::make_jpeg(in / "first.jpg");
        test::make_jpeg(in / name);
        FlushWatch watch;
        FlushWatch::syncfs_fails = fails;
        DurableRounds rounds;
        // The first output opens the round's handle on the output's file system.
        ASSERT_EQ(through_rounds(rounds, "first.jpg").status_code, TaskStatus::Copied);
        fs::remove(out_sub / "first.jpg");
        FlushWatch::forget();
        FlushWatch::output = (out_sub / name).string();

        const MediaResult r = through_rounds(rounds, name);
        EXPECT_EQ(r.status_code, TaskStatus::Copied);
        EXPECT_FALSE(r.is_fallback);
        EXPECT_EQ(test::read_file(out_sub / name), test::read_file(in / name));
        const auto calls = FlushWatch::taken();
        ASSERT_EQ(calls.size(), fails ? 2u : 1u);
        EXPECT_EQ(calls[0].what, "syncfs");
        EXPECT_FALSE(calls[0].published);
        if (fails) {
            EXPECT_EQ(calls[1].what, "fsync");
            EXPECT_EQ(fs::path(calls[1].path).parent_path(), fs::canonical(out_sub));
            EXPECT_NE(fs::path(calls[1].path).filename(), name);
            EXPECT_FALSE(calls[1].published);
        }
        FlushWatch::output.clear();
        fs::remove(in / "first.jpg");
    }
}

// A converted output's record of its input is on the disk before the output takes its name: a
// power cut in between leaves a record of an output that is not there, never an output without
// its record. Whether the job ends on its own or its round could not vouch for the disk.
TEST_F(DurableOutputTest, TheRecordOfAConvertedOutputIsOnTheDiskBeforeTheOutputTakesItsName) {
    for (const bool through_a_round : {false, true}) {
        SCOPED_TRACE(through_a_round ? "through a round whose flush fails" : "on its own");
        const std::string name = through_a_round ? "round" : "alone";
        test::make_image(in / (name + ".png"), {.date_time = "2021:03:15 10:00:01"});
        FileJob j = job(name + ".png");
        j.records = std::make_shared<SourceRecords>(out.string());
        FlushWatch flushes;
        FlushWatch::syncfs_fails = true;
        test::DiskEventLog log;
        MediaResult r;
        if (through_a_round) {
            DurableRounds rounds;
            Staged<MediaResult> staged = stage_file_task(j);
            ASSERT_FALSE(staged.result);
            std::promise<MediaResult> result;
            rounds.add(staged.temp_path, [&](bool durable) { result.set_value(staged.finish(durable)); });
            r = result.get_future().get();
        } else {
            r = process_file_task(j);
        }
        ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
        ASSERT_EQ(r.output_path, (out_sub / (name + ".jpg")).string());
        const int synced = log.first("synced", j.records->file_path()), named = log.first("named", r.output_path);
        EXPECT_NE(named, -1);
        EXPECT_NE(synced, -1) << "the record was put on the disk";
        EXPECT_LT(synced, named);
        EXPECT_TRUE(SourceRecords(out.string()).recorded_for(r.output_path));
    }
}

}  // namespace
}  // namespace zelvo
