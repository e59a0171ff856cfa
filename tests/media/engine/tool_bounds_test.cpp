// Files of a few kilobytes to a few megabytes, built from bytes, that make FFmpeg and ffprobe
// work far beyond their size: every tool call stays within its memory ceiling and its time, the
// program's own memory does not grow with a tool's complaints, and each file ends as a copy or a
// fall-back copy with its reason.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vips/vips8>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "engine_run_fixture.h"
#include "media/engine/media_task.h"
#include "media/engine/tool_limits.h"
#include "platform/platform.h"
#include "support/engine_fixtures.h"
#include "support/hostile_files.h"
#include "support/hostile_videos.h"
#include "support/log_capture.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t MB = 1 << 20;
constexpr std::int64_t PEAK_LIMIT = 600 * MB;
// AddressSanitizer keeps freed blocks in a quarantine of its own (256 MB by default) and adds its
// shadow memory to this program's; the tools are not built with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t PROGRAM_PEAK_LIMIT = PEAK_LIMIT + (256 + 64) * MB;
constexpr std::int64_t ANSWER_PEAK_LIMIT = 300 * MB + (256 + 64) * MB;
#else
constexpr std::int64_t PROGRAM_PEAK_LIMIT = PEAK_LIMIT;
constexpr std::int64_t ANSWER_PEAK_LIMIT = 300 * MB;
#endif

// The largest resident memory any tool this test program has run and waited for took. The fixtures
// here are made without tools, so it is the tools of the tasks under test.
std::int64_t tools_peak() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<std::int64_t>(u.ru_maxrss) * 1024;
}

// Sets every conversion's time limit to a share of what it would be, for as long as it lives.
struct ScaledTimeLimit {
    explicit ScaledTimeLimit(double factor) { scale_conversion_time_limit(factor); }
    ~ScaledTimeLimit() { scale_conversion_time_limit(1.0); }
};

class ToolBoundsTest : public test::EngineRunTest {
protected:
    ToolBoundsTest() : EngineRunTest("Camera") {}

    // The fall-back line of `name`, its reason matched by `reason`.
    static bool has_fallback_line(const test::LogCapture& log, const std::string& name, const std::string& reason) {
        const std::regex line("Error processing " + name + ": " + reason + "\\. Attempting fallback copy\\.");
        for (const auto& m : log.messages())
            if (std::regex_match(m, line)) return true;
        return false;
    }
};

// ffprobe builds an index of 24 bytes a sample from a kilobyte that declares two tracks of 40
// million: 1.9 GB unbounded. Held to its ceiling it reads the headers without it, and the video,
// which needs no conversion at these settings, is copied.
TEST_F(ToolBoundsTest, AProbeOfAHugeSampleTableStaysWithinItsCeiling) {
    test::write_huge_index_mp4(in / "index.mp4", 2, 40'000'000);
    ASSERT_LT(fs::file_size(in / "index.mp4"), 28u * 1024);
    ASSERT_LT(tools_peak(), PEAK_LIMIT);
    const MediaResult r = process_file_task(job("index.mp4"));
    EXPECT_LT(tools_peak(), PEAK_LIMIT);
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_FALSE(r.is_fallback);
    ASSERT_FALSE(r.output_path.empty());
    // A video copy carries the record of what it was made from after the input's bytes.
    const std::string input = test::read_file(in / "index.mp4");
    EXPECT_EQ(test::read_file(r.output_path).substr(0, input.size()), input);
}

// A HEIF photo of 64 x 48 that also carries a movie track of one 16000 x 16000 frame: FFmpeg
// decodes the frame (1.9 GB) before it writes a byte of the small picture it was asked for. Held
// to what a picture of the declared size takes, it fails, and libheif decodes the photo.
TEST_F(ToolBoundsTest, AOneFrameDecodeIsHeldToTheDeclaredPicture) {
    test::make_heic(in / "hidden.heic", 64, 48);
    test::append_movie_track(in / "hidden.heic", test::black_jpeg(16000, 16000), 16000, 16000);
    ASSERT_LT(tools_peak(), PEAK_LIMIT);
    const MediaResult r = process_file_task(job("hidden.heic"));
    EXPECT_LT(tools_peak(), PEAK_LIMIT);
    ASSERT_EQ(r.status_code, TaskStatus::ResizedConverted);
    EXPECT_FALSE(r.is_fallback);
    vips::VImage out = vips::VImage::new_from_file(r.output_path.c_str());
    EXPECT_EQ(out.width(), 64);
    EXPECT_EQ(out.height(), 48);
}

// 2000 samples that all point at one frame. Of 16000 x 16000 it is not decoded at all, as a photo
// of that size would not be; of 6000 x 6000 it is, until the conversion's time limit (set low
// here) for what the probe says the video holds stops FFmpeg. Either way the file ends within the
// limit as a fall-back copy with its reason.
TEST_F(ToolBoundsTest, AConversionEndsWithinItsLimits) {
    struct Case {
        std::string name;
        int edge;
        std::string reason;
    };
    const Case cases[] = {
        {"huge.mov", 16000,
         "its frames are 16000 x 16000 pixels \\(256 megapixels\\), more than the 200 megapixels a video is decoded "
         "at"},
        {"slow.mov", 6000,
         "FFmpeg did not finish within [0-9]+ s, the most a video of this length and frame size may take, and was "
         "stopped( \\(frame=.*\\))?"},
    };
    // Well under a minute for these videos, which take FFmpeg several minutes here.
    const ScaledTimeLimit low(0.002);
    const std::chrono::milliseconds limit = conversion_time_limit({66.7, 2000, 30.0}, 6000 * 6000, 720 * 720);
    ASSERT_LT(limit, std::chrono::seconds(40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_one_frame_movie(in / c.name, test::black_jpeg(c.edge, c.edge), c.edge, c.edge, 2000);
        test::LogCapture log;
        const auto t0 = Clock::now();
        const MediaResult r = process_file_task(job(c.name));
        const auto took = Clock::now() - t0;
        EXPECT_EQ(r.status_code, TaskStatus::Copied);
        EXPECT_TRUE(r.is_fallback);
        ASSERT_FALSE(r.output_path.empty());
        EXPECT_EQ(test::read_file(r.output_path), test::read_file(in / c.name));
        EXPECT_TRUE(has_fallback_line(log, c.name, c.reason)) << ::testing::PrintToString(log.messages());
        // The probes and the copy besides the limit, with a wide margin for a loaded machine.
        EXPECT_LT(took, limit + std::chrono::seconds(60));
    }
}

// Four million samples of noise: FFmpeg writes a complaint for each, half a gigabyte in all. The
// program keeps only the end of it, which tells why FFmpeg failed, and the file is a fall-back
// copy.
TEST_F(ToolBoundsTest, AToolsErrorOutputDoesNotGrowTheProgram) {
    test::write_noise_movie(in / "noise.mov", 4'000'000, 4);
    const auto input_size = static_cast<std::int64_t>(fs::file_size(in / "noise.mov"));
    test::LogCapture log;
    MediaResult r;
    std::int64_t peak = 0;
    {
        // Past the bound the test ends at once rather than fill the machine.
        test::ResourceWatch watch(4096 * MB, input_size);
        r = process_file_task(job("noise.mov"));
        peak = watch.peak_rss();
    }
    EXPECT_LT(peak, PROGRAM_PEAK_LIMIT);
    EXPECT_EQ(r.status_code, TaskStatus::Copied);
    EXPECT_TRUE(r.is_fallback);
    EXPECT_TRUE(has_fallback_line(log, "noise.mov", "FFmpeg exited with code [0-9]+ \\(.+\\)"))
        << ::testing::PrintToString(log.messages());
}

// HEIF photos whose XMP DateTimeOriginal holds megabytes of digits. ExifTool, asked for the date
// of the file's copy, reads them within its ceiling and answers with all of them; the program reads
// no more than its bound of that answer: the file's tags are not read, its metadata step fails
// with the reason, and it is not offered for a date. A burst of two pictures is copied as it is;
// a photo whose tags pass what any phone writes is not opened by libheif at all (which would
// read them whole) but copied as its fall-back, and ExifTool is not asked for its date at all.
TEST_F(ToolBoundsTest, ExifToolsAnswerIsBounded) {
    struct Case {
        std::string name;
        int frames;
        std::int64_t value_bytes;
        const char* fallback_reason;  // none: copied as it is
        std::string unread;           // why its tags were not read
    };
    const Case cases[] = {
        {"burst.heic", 2, 8 * MB, nullptr,
         "ExifTool's answer passed 4 MB, more than the tags of any photo or video take, and was not read"},
        {"photo.heic", 1, 120 * MB,
         "its tags take 121 MB, more than any phone writes into a photo \\(16 MB at most are read\\)",
         "its tags take 121 MB, more than any phone writes into a photo (16 MB at most are read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.frames > 1) test::make_frames(in / c.name, c.frames);
        else test::make_heic(in / c.name, 64, 48);
        test::write_huge_xmp_date(in / c.name, static_cast<std::size_t>(c.value_bytes));
        test::LogCapture log;
        MediaResult r;
        std::int64_t peak = 0;
        {
            test::ResourceWatch watch(4096 * MB, 1024 * MB);
            r = process_file_task(job(c.name));
            peak = watch.peak_rss();
        }
        EXPECT_LT(peak, ANSWER_PEAK_LIMIT);
        EXPECT_EQ(r.status_code, TaskStatus::Copied);
        EXPECT_EQ(r.is_fallback, c.fallback_reason != nullptr);
        if (c.fallback_reason)
            EXPECT_TRUE(has_fallback_line(log, c.name, c.fallback_reason)) << ::testing::PrintToString(log.messages());
        EXPECT_EQ(r.meta_status, MetaStatus::Failed);
        EXPECT_FALSE(r.need_manual_check);
        EXPECT_TRUE(log.contains("Metadata Error " + c.name + ": its tags cannot be read: " + c.unread))
            << ::testing::PrintToString(log.messages());
    }
}

TEST(ToolLimits, ConversionTimeGrowsWithWhatTheProbeSays) {
    const std::int64_t hd = 1920 * 1080, sd = 1280 * 720, uhd8k = 7680 * 4320;
    const auto minute_hd = conversion_time_limit({60.0, 1800, 30.0}, hd, sd);
    // Longer, larger, more frames: more time.
    EXPECT_GT(conversion_time_limit({600.0, 18000, 30.0}, hd, sd), minute_hd);
    EXPECT_GT(conversion_time_limit({60.0, 1800, 30.0}, uhd8k, hd), minute_hd);
    EXPECT_GT(conversion_time_limit({60.0, 14400, 240.0}, hd, sd), minute_hd);
    // Frames a video's duration cannot hold count no more than a phone's fastest filming gives.
    EXPECT_EQ(conversion_time_limit({60.0, 40'000'000, 30.0}, hd, sd),
              conversion_time_limit({60.0, 61 * 240, 30.0}, hd, sd));
    // The frame count from the rate when the index gives none.
    EXPECT_EQ(conversion_time_limit({60.0, std::nullopt, 30.0}, hd, sd),
              conversion_time_limit({60.0, 1801, 30.0}, hd, sd));
    // Generous for a slow machine: a minute of 1080p that this machine converts in a minute or two
    // under load, a minute of 8K in about twenty.
    EXPECT_GT(minute_hd, std::chrono::minutes(10));
    EXPECT_GT(conversion_time_limit({60.0, 1800, 30.0}, uhd8k, hd), std::chrono::minutes(60));
    // A video whose length nobody tells still has a limit.
    const auto unknown = conversion_time_limit({}, hd, sd);
    EXPECT_GT(unknown, std::chrono::hours(3));
    EXPECT_LT(unknown, std::chrono::hours(24 * 365));
}

TEST(ToolLimits, MemoryCeilingsFollowTheFrameSize) {
    const std::int64_t w8k = 7680, h8k = 4320;
    // What FFmpeg takes here for 8K HEVC to 1080p (2.6 GB of data) and for 8K kept at 8K by
    // libx264 (12.8 GB) fits with room to spare; a machine with less memory gets what it has.
    const std::uint64_t to_1080 = conversion_memory_limit(w8k, h8k, 1920, 1080);
    EXPECT_GE(to_1080, std::min<std::uint64_t>(std::uint64_t{4} << 30, platform::total_physical_memory()));
    EXPECT_GT(conversion_memory_limit(w8k, h8k, w8k, h8k), to_1080);
    EXPECT_LT(conversion_memory_limit(320, 240, 320, 240), to_1080);
    EXPECT_GT(picture_decode_memory_limit(16320, 12240), 3ull << 30);  // 200 megapixels
    EXPECT_LT(picture_decode_memory_limit(64, 48), picture_decode_memory_limit(16320, 12240) / 4);
    EXPECT_EQ(frame_over_pixel_limit(7680, 4320), std::nullopt);
    EXPECT_EQ(frame_over_pixel_limit(14000, 14000), std::nullopt);
    EXPECT_NE(frame_over_pixel_limit(16000, 16000), std::nullopt);
    EXPECT_NE(frame_over_pixel_limit(std::int64_t{1} << 32, std::int64_t{1} << 32), std::nullopt);
}

}  // namespace
}  // namespace zelvo
