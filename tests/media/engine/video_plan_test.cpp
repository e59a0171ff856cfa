/*
 * Checks the decision whether a clip is copied or re-encoded, and with which FFmpeg arguments.
 * plan_video takes the probed size and rate, the file types, the size setting and a callback for
 * the hardware encoder, and returns an error text, a re-encode flag, an encoder and arguments;
 * ffmpeg_command then wraps those into a full command line. No tool is run and no file is opened,
 * so probe values can be made up freely, absent ones included.
 */
#include "media/engine/video_plan.h"

#include <gtest/gtest.h>

#include "media/engine/h264_encoders.h"

namespace zelvo {
namespace {

using std::nullopt;
using Args = std::vector<std::string>;

const std::string DEF(DEFAULT_H264_ENCODER);
// Sets the short edge to 720 whichever way the clip is turned: 1920x1080 becomes 1280x720 and
// 1080x1920 becomes 720x1280. The -2 derives the other edge as an even number, and the quotes keep
// the commas from being read as filter separators.
const std::string FILTER_720 = "scale=w='if(lt(iw,ih),720,-2)':h='if(lt(iw,ih),-2,720)'";

// One row of the table: the input of plan_video first, then what it must return. For a copy, the
// encoder is absent and the arguments are empty.
struct Case {
    std::string what;
    VideoMetadata probe;
    std::string ext, final_ext, vid_s;
    bool adv;
    // expected
    bool reencode;
    std::optional<std::string> encoder;
    Args args;
};

// Arguments are compared as whole lists, so their order here is part of what is tested.
Args rate_args(const std::string& enc, const std::string& tb, const std::string& max, const std::string& buf) {
    return {"-c:v", enc, "-pix_fmt", "yuv420p", "-b:v", tb, "-maxrate", max, "-bufsize", buf};
}
Args join(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VideoPlan, RulesOfCopyScaleRateAndEncoder) {
    const Args scale = {"-vf", FILTER_720};
    // At "720" the target is 3500k, so the copy limit is 1.4 * 3500k = 4900k, itself still copied.
    // A re-encode gets the lower of the target and 1.1 times the source: 3000000 gives 3300k,
    // while 3181819 gives just over 3500k and so keeps the target. Peak and buffer are 1.5 and 3
    // times the result. Rates are cut to whole k: 1234567 becomes 1234k.
    const std::vector<Case> cases = {
        {"small enough and rate below 1.4x: copied", {1280, 720, 3000000}, ".mp4", ".mp4", "720", false, false, nullopt, {}},
        {"rate above 1.4x: re-encoded, no filter", {1280, 720, 5000000}, ".mp4", ".mp4", "720", false, true, DEF,
         rate_args(DEF, "3500k", "5250k", "10500k")},
        {"rate exactly 1.4x: copied", {1280, 720, 4900000}, ".mp4", ".mp4", "720", false, false, nullopt, {}},
        {"too large: scaled", {1920, 1080, 12000000}, ".mov", ".mov", "720", false, true, DEF,
         join(scale, rate_args(DEF, "3500k", "5250k", "10500k"))},
        {"portrait too large: same filter", {1080, 1920, 3000000}, ".mp4", ".mp4", "720", false, true, DEF,
         join(scale, rate_args(DEF, "3300k", "4950k", "9900k"))},
        {"low-rate source keeps near its rate", {1920, 1080, 2000000}, ".mp4", ".mp4", "720", false, true, DEF,
         join(scale, rate_args(DEF, "2200k", "3300k", "6600k"))},
        {"1.1x not below the target keeps it", {1920, 1080, 3181819}, ".mp4", ".mp4", "720", false, true, DEF,
         join(scale, rate_args(DEF, "3500k", "5250k", "10500k"))},
        {"as original, known rate: own rate", {640, 480, 1234567}, ".avi", ".mp4", "as original", false, true, DEF,
         rate_args(DEF, "1234k", "1851k", "3702k")},
        {"as original never rescales or judges the rate", {3840, 2160, 90000000}, ".mp4", ".mp4", "as original", false,
         false, nullopt, {}},
        {"as original, nothing known: 16000k", {}, ".avi", ".mp4", "as original", false, true, DEF,
         rate_args(DEF, "16000k", "24000k", "48000k")},
        {"as original, short edge under 720", {640, 480, nullopt}, ".avi", ".mp4", "as original", false, true, DEF,
         rate_args(DEF, "5000k", "7500k", "15000k")},
        {"as original, short edge under 1080", {1280, 720, nullopt}, ".avi", ".mp4", "as original", false, true, DEF,
         rate_args(DEF, "8000k", "12000k", "24000k")},
        {"as original, short edge 2160", {3840, 2160, nullopt}, ".avi", ".mp4", "as original", false, true, DEF,
         rate_args(DEF, "35000k", "52500k", "105000k")},
        {"nothing known, same type: copied", {}, ".mp4", ".mp4", "1080", false, false, nullopt, {}},
        {"nothing known, other type: target rate", {}, ".avi", ".mp4", "1080", false, true, DEF,
         rate_args(DEF, "7250k", "10875k", "21750k")},
        {"zero width and rate count as absent", {0, 0, 0}, ".mp4", ".mp4", "480", false, false, nullopt, {}},
        {"extra type: x264 at constant quality", {320, 240, 500000}, ".flv", ".mp4", "720", true, true, "libx264",
         {"-c:v", "libx264", "-preset", "fast", "-pix_fmt", "yuv420p", "-crf", "23"}},
        {"advanced encoders: the chosen hardware", {1280, 720, 9000000}, ".mp4", ".mp4", "720", true, true, "h264_nvenc",
         {"-c:v", "h264_nvenc", "-preset", "p4", "-tune", "hq", "-rc", "vbr", "-pix_fmt", "yuv420p", "-b:v", "3500k",
          "-maxrate", "5250k", "-bufsize", "10500k"}},
        {"mpg keeps its container", {1920, 1080, nullopt}, ".mpg", ".mpg", "720", false, true, "mpeg2video",
         join(scale, {"-q:v", "1", "-c:v", "mpeg2video"})},
        {"3gp keeps its container", {1920, 1080, nullopt}, ".3gp", ".3gp", "720", false, true, "h263",
         join(scale, {"-c:v", "h263"})},
        {"webm keeps its container", {1920, 1080, nullopt}, ".webm", ".webm", "720", false, true, "libvpx-vp9",
         join(scale, {"-c:v", "libvpx-vp9", "-b:v", "3500k"})},
        {"mkv gets H.264", {1920, 1080, nullopt}, ".mkv", ".mkv", "720", false, true, DEF,
         join(scale, rate_args(DEF, "3500k", "5250k", "10500k"))},
    };
    for (const auto& c : cases) {
        // Counts calls of the callback. The FLV row has advanced encoders on and still must not
        // ask, as its type goes to libx264.
        int asked = 0;
        VideoPlanInput in{c.probe, c.ext, c.final_ext, c.vid_s, c.adv, [&] {
                              ++asked;
                              return std::string("h264_nvenc");
                          }};
        VideoPlan p = plan_video(in);
        EXPECT_EQ(p.error, "") << c.what;
        EXPECT_EQ(p.reencode, c.reencode) << c.what;
        EXPECT_EQ(p.encoder, c.encoder) << c.what;
        EXPECT_EQ(p.args, c.args) << c.what;
        // The hardware choice is asked for only where it is used.
        EXPECT_EQ(asked, p.encoder == "h264_nvenc" ? 1 : 0) << c.what;
    }
}

TEST(VideoPlan, HardwareEncoderRows) {
    const std::vector<std::pair<std::string, Args>> rows = {
        {"h264_amf", {"-c:v", "h264_amf", "-quality", "balanced", "-rc", "vbr_peak", "-pix_fmt", "yuv420p", "-b:v",
                      "1250k", "-maxrate", "1875k", "-bufsize", "3750k"}},
        {"h264_qsv", {"-c:v", "h264_qsv", "-preset", "fast", "-pix_fmt", "yuv420p", "-b:v", "1250k", "-maxrate",
                      "1875k", "-bufsize", "3750k"}},
        {"h264_mf", rate_args("h264_mf", "1250k", "1875k", "3750k")},
    };
    for (const auto& [enc, args] : rows) {
        // At 640x480 nothing needs scaling for "480", but 9000000 is far above 1.4 * 1250k =
        // 1750k, so each row is re-encoded with rate arguments alone. The callback keeps its own
        // copy of the name, because a structured binding cannot be captured directly before C++20.
        VideoPlanInput in{{640, 480, 9000000}, ".mp4", ".mp4", "480", true, [e = enc] { return e; }};
        VideoPlan p = plan_video(in);
        EXPECT_EQ(p.encoder, enc);
        EXPECT_EQ(p.args, args) << enc;
    }
}

// A width alone does not tell the short edge, so the plan must report an error instead of
// guessing. This holds for "as original" too, where no scaling would take place. Both values
// absent is a different case, which the table above accepts.
TEST(VideoPlan, WidthWithoutHeightCannotBeJudged) {
    for (const std::string sel : {"720", "as original"}) {
        VideoPlanInput in{{1920, nullopt, nullopt}, ".mp4", ".mp4", sel, false, {}};
        EXPECT_NE(plan_video(in).error, "") << sel;
    }
}

TEST(VideoPlan, WholeCommandLine) {
    // The callback may be left empty here because advanced encoders are off and it is not called.
    VideoPlanInput in{{1920, 1080, 12000000}, ".mp4", ".mp4", "720", false, {}};
    VideoPlan p = plan_video(in);
    // The order matters to FFmpeg: options apply to the file named after them, so the plan's
    // arguments must stand between the input and the output. -y overwrites an existing output
    // without asking.
    EXPECT_EQ(ffmpeg_command("/t/ffmpeg", "/in/a.mp4", p, "/out/a.mp4"),
              (Args{"/t/ffmpeg", "-y", "-i", "/in/a.mp4", "-vf", FILTER_720, "-c:v", DEF, "-pix_fmt", "yuv420p", "-b:v",
                    "3500k", "-maxrate", "5250k", "-bufsize", "10500k", "/out/a.mp4"}));
}

}  // namespace
}  // namespace zelvo
