/*
 * Tests the choice of an H.264 encoder in three parts: which encoder names an FFmpeg lists, which
 * encoder a text of display adapters leads to, and the cached answer that joins an adapter query
 * to that choice. The listing tests mostly run small shell scripts in place of FFmpeg and compare
 * the result and the log. The cache tests replace the query with a lambda that counts or delays
 * its calls. The cached answer is shared by the whole process, so each of those tests installs its
 * query before the first call and the fixture resets it afterwards.
 */
#include "media/engine/h264_encoders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/constants.h"
#include "support/engine_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

// A stand-in FFmpeg that prints `listing` as its encoder list and ends with `code`.
std::string fake_ffmpeg(const test::TempDir& dir, const std::string& name, const std::string& listing, int code = 0) {
    auto path = dir / name;
    // The script prints the listing from a file, so line breaks in it need no shell quoting.
    test::write_file(dir / (name + ".txt"), listing);
    test::write_script(path, "cat '" + (dir / (name + ".txt")).string() + "'\nexit " + std::to_string(code));
    return path.string();
}

TEST(CheckAdvancedEncoders, JudgesTheListedNames) {
    test::TempDir dir;
    struct Case {
        std::string listing;
        int code;
        bool want;
        std::string line;
    };
    // Each true case has all four names, while h264_amf with libx264 alone is false. The names are
    // logged in a fixed order: the first listing begins with libx264, yet its line begins with
    // h264_nvenc. Upper case matches, a name inside a longer word matches, and exit code 1 does
    // not spoil a complete listing.
    const std::vector<Case> cases = {
        {" V....D libx264  x264\n V....D h264_qsv\n V....D h264_amf\n V....D h264_nvenc\n", 0, true,
         "FFmpeg encoders found: h264_nvenc, h264_amf, h264_qsv, libx264"},
        {" V....D h264_amf\n V....D libx264\n", 0, false, "FFmpeg encoders found: h264_amf, libx264"},
        {" V....D mpeg4\n V....D libvpx\n", 0, false, "FFmpeg encoders found: None"},
        {"H264_NVENC H264_AMF H264_QSV LIBX264", 0, true,
         "FFmpeg encoders found: h264_nvenc, h264_amf, h264_qsv, libx264"},
        {"xh264_nvencx h264_amf2 myh264_qsv libx264rgb", 0, true,
         "FFmpeg encoders found: h264_nvenc, h264_amf, h264_qsv, libx264"},
        {"h264_nvenc h264_amf h264_qsv libx264", 1, true,
         "FFmpeg encoders found: h264_nvenc, h264_amf, h264_qsv, libx264"},
    };
    int n = 0;
    for (const auto& c : cases) {
        test::LogCapture capture;
        std::string ffmpeg = fake_ffmpeg(dir, "ffmpeg" + std::to_string(n++), c.listing, c.code);
        EXPECT_EQ(check_advanced_encoders(ffmpeg), c.want) << c.listing;
        // Comparing the whole list allows one message only, so the case with exit code 1 must not
        // log a failure as well.
        EXPECT_EQ(capture.messages(), std::vector<std::string>{c.line}) << c.listing;
    }
}

TEST(CheckAdvancedEncoders, MissingFfmpegIsAFailure) {
    test::TempDir dir;
    test::LogCapture capture;
    EXPECT_FALSE(check_advanced_encoders((dir / "no-ffmpeg").string()));
    auto m = capture.messages();
    ASSERT_EQ(m.size(), 1u);
    // A search that may only start at position 0 is a prefix test. The rest of the message is left
    // open.
    EXPECT_EQ(m[0].rfind("FFmpeg encoder check failed: ", 0), 0u) << m[0];
}

// An FFmpeg that never answers would freeze Start: it is stopped at the time-out.
TEST(CheckAdvancedEncoders, HangingFfmpegIsStoppedAtTheTimeOut) {
    test::TempDir dir;
    const auto ffmpeg = dir / "ffmpeg";
    // A valid encoder name is printed before the sleep, so the test also shows that output from a
    // run cut short is not judged: the log has the failure line, not a list of encoders.
    test::write_script(ffmpeg, "echo ' V....D libx264'\nsleep 600");
    test::LogCapture capture;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_advanced_encoders(ffmpeg.string(), std::chrono::seconds(1)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(120));  // not the stand-in's ten minutes
    auto m = capture.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].rfind("FFmpeg encoder check failed: ", 0), 0u) << m[0];
}

// Depends on the FFmpeg installed: it must have libx264 and lack h264_amf. With another build this
// test fails although the code has not changed.
TEST(CheckAdvancedEncoders, ThisMachinesFfmpegLacksTheAmdEncoder) {
    test::LogCapture capture;
    EXPECT_FALSE(check_advanced_encoders(FFMPEG_PATH()));
    auto m = capture.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].find("h264_amf"), std::string::npos) << m[0];
    EXPECT_NE(m[0].find("libx264"), std::string::npos) << m[0];
}

TEST(ChooseH264Encoder, FirstMatchingWordWins) {
    // The order of the checks decides, not the order of the adapters: Intel comes first in the
    // first two texts, yet NVIDIA and AMD win. "radeon" is enough without "amd", and a text with
    // no known word, or none at all, gives the default.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"intel(r) uhd graphics 630\nnvidia geforce rtx 3060", "h264_nvenc"},
        {"intel(r) uhd graphics\namd radeon rx 6600", "h264_amf"},
        {"radeon pro wx", "h264_amf"},
        {"intel(r) iris(r) xe graphics", "h264_qsv"},
        {"microsoft basic display adapter", std::string(DEFAULT_H264_ENCODER)},
        {"", std::string(DEFAULT_H264_ENCODER)},
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(choose_h264_encoder(out), want) << out;
}

class BestEncoderTest : public ::testing::Test {
protected:
    // Runs even after a fatal assertion. The tests' queries may capture locals by reference, so
    // none may be called once its test has returned.
    void TearDown() override { reset_best_encoder_cache_for_tests(); }
};

TEST_F(BestEncoderTest, AsksOnceAndLogsTheAdapters) {
    int asked = 0;
    reset_best_encoder_cache_for_tests([&] {
        ++asked;
        return platform::TextResult{true, "NVIDIA GeForce RTX 3060\r\nIntel(R) UHD Graphics 630\r\n", ""};
    });
    test::LogCapture capture;
    EXPECT_EQ(get_best_h264_encoder(), "h264_nvenc");
    // The adapter text is logged in lower case, with the line break between the two names turned
    // into one space and the trailing one dropped.
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"PowerShell VideoController output: nvidia geforce rtx 3060 intel(r) uhd graphics 630",
                                        "Enhanced encoder selected: h264_nvenc"}));
    EXPECT_EQ(get_best_h264_encoder(), "h264_nvenc");
    EXPECT_EQ(asked, 1);
    // Still two messages: an answer from the cache logs nothing.
    EXPECT_EQ(capture.messages().size(), 2u);
}

TEST_F(BestEncoderTest, FailedQueryKeepsTheDefaultForGood) {
    int asked = 0;
    reset_best_encoder_cache_for_tests([&] {
        ++asked;
        return platform::TextResult{false, "", "powershell not found"};
    });
    test::LogCapture capture;
    const std::string def(DEFAULT_H264_ENCODER);
    EXPECT_EQ(get_best_h264_encoder(), def);
    // A failure is cached like an answer, so this second call does not run the query again.
    EXPECT_EQ(get_best_h264_encoder(), def);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"PowerShell VideoController check failed: powershell not found",
                                                            "Enhanced encoder selected: " + def}));
}

TEST_F(BestEncoderTest, EmptyAnswerGivesTheDefaultWithoutAFailure) {
    reset_best_encoder_cache_for_tests([] { return platform::TextResult{true, "", ""}; });
    test::LogCapture capture;
    EXPECT_EQ(get_best_h264_encoder(), std::string(DEFAULT_H264_ENCODER));
    // An empty but successful answer is logged as output, with nothing after the colon, and not as
    // a failed check.
    EXPECT_EQ(capture.messages().front(), "PowerShell VideoController output: ");
}

TEST_F(BestEncoderTest, CallsDuringTheQueryGetTheDefaultAtOnce) {
    // The query runs on another thread, so both values are atomic: "asked" shows that it has
    // begun, "release" lets it end.
    std::atomic<bool> release{false};
    std::atomic<int> asked{0};
    reset_best_encoder_cache_for_tests([&] {
        ++asked;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return platform::TextResult{true, "AMD Radeon", ""};
    });
    // This thread must be inside the query before the others start, or one of them could become
    // the caller that runs it.
    std::thread first([] { EXPECT_EQ(get_best_h264_encoder(), "h264_amf"); });
    while (asked == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::thread> others;
    for (int i = 0; i < 8; ++i)
        others.emplace_back([] { EXPECT_EQ(get_best_h264_encoder(), std::string(DEFAULT_H264_ENCODER)); });
    // Joining before the release is the proof that the other callers do not wait: if they did, the
    // test would hang here.
    for (auto& t : others) t.join();
    release = true;
    first.join();
    EXPECT_EQ(asked, 1);
    // The default handed out during the query was not cached; the real answer takes its place.
    EXPECT_EQ(get_best_h264_encoder(), "h264_amf");
}

}  // namespace
}  // namespace zelvo
