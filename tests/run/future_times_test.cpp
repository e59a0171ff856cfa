// Inputs dated past 2262-04-11, where a count of nanoseconds in 64 bits ends: every output keeps
// its input's modification time to the nanosecond, whatever the run does with the file (a date
// written into it too), and a later run finds them all already there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "run/run_host_fixture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace zelvo;
using namespace zelvo::test;

namespace {

timespec mtime_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim;
}

std::string shown(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

TEST(FutureTimes, OutputsKeepTheirInputsTimePast2262) {
    TempDir dir;
    const fs::path in = dir / "Camera", out = dir / "Zelvo";
    // Copied unchanged, converted to JPEG, copied with its tags carried over, copied as no media,
    // copied and then given the date its name holds.
    const std::map<std::string, std::string> output_of = {
        {"IMG_20210315_100000.jpg", "IMG_20210315_100000.jpg"},
        {"IMG_20210315_100001.png", "IMG_20210315_100001.jpg"},
        {"VID_20210315_100002.mp4", "VID_20210315_100002.mp4"},
        {"notes.txt", "notes.txt"},
        {"IMG_20190714_120000.jpg", "IMG_20190714_120000.jpg"},
    };
    fs::create_directories(in);
    make_jpeg(in / "IMG_20210315_100000.jpg", "2021:03:15 10:00:00");
    make_image(in / "IMG_20210315_100001.png", {.date_time = "2021:03:15 10:00:01"});
    make_video(in / "VID_20210315_100002.mp4", {.creation_time = "2021-03-15T10:00:02Z"});
    write_file(in / "notes.txt", "notes");
    make_jpeg(in / "IMG_20190714_120000.jpg");
    // 2300-06-15 12:34:56.123456789 UTC; ext4 holds times up to 2446.
    const timespec when{10428093296, 123456789};
    for (const auto& [name, output] : output_of) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, (in / name).c_str(), times, 0), 0) << name;
        const timespec held = mtime_of(in / name);
        if (held.tv_sec != when.tv_sec || held.tv_nsec != when.tv_nsec)
            GTEST_SKIP() << "this file system keeps " << shown(held) << " for " << shown(when);
    }

    WindowlessRun first;
    first.host.on_question = [](const std::string&, std::shared_ptr<run::AnswerHolder> h) { h->set("inject"); };
    first.run(first.inputs({in.string()}, out.string(), "copy"));
    ASSERT_EQ(first.host.finishes, 1);
    ASSERT_TRUE(first.host.outcome);
    EXPECT_EQ(first.host.outcome->s.fail_cnt, 0);
    for (const auto& [name, output] : output_of) {
        const fs::path made = out / "Camera" / output;
        ASSERT_TRUE(fs::exists(made)) << output;
        EXPECT_EQ(shown(mtime_of(made)), shown(when)) << output;
    }
    EXPECT_EQ(first.host.outcome->s.resized_cnt + first.host.outcome->s.direct_copy_cnt, 4);
    EXPECT_EQ(exiftool_read(out / "Camera" / "IMG_20190714_120000.jpg", "DateTimeOriginal").substr(0, 10), "2019:07:14");
    EXPECT_EQ(first.host.outcome->s.unsupported_copy_cnt, 1);

    WindowlessRun again;
    again.run(again.inputs({in.string()}, out.string(), "copy"));
    ASSERT_EQ(again.host.finishes, 1);
    ASSERT_TRUE(again.host.outcome);
    const run::RunStats& s = again.host.outcome->s;
    EXPECT_EQ(s.exist_cnt, 4);
    EXPECT_EQ(s.unsupported_exist_cnt, 1);
    EXPECT_EQ(s.fail_cnt + s.made_from_other_cnt + s.unsupported_fail_cnt, 0);
    for (const auto& [name, output] : output_of) EXPECT_EQ(shown(mtime_of(out / "Camera" / output)), shown(when)) << output;
}

}  // namespace
