/*
 * Turns the probe's answer and the size setting into a VideoPlan. plan_video finds out whether the
 * frame must shrink, then settles a target bit rate, and from these and the extensions chooses
 * between copying and re-encoding. The filter, the lowered rate and the encoder's arguments are
 * worked out for a re-encode alone. Bit rates exist in two forms, a number for comparing and a
 * text such as "3500k" for FFmpeg, and both must be set together until that choice is made.
 */
#include "media/engine/video_plan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "base/constants.h"
#include "media/engine/h264_encoders.h"

namespace zelvo {

namespace {

// A probe value of 0 says as little as a missing one.
std::optional<std::int64_t> present(const std::optional<std::int64_t>& v) {
    if (v && *v != 0) return v;
    return std::nullopt;
}

// The whole text must be digits, with at most a minus in front: "720p", an empty text and a number
// too large for 64 bits give none.
std::optional<std::int64_t> whole_number(const std::string& s) {
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string kbps(std::int64_t bps) { return std::to_string(bps / 1000) + "k"; }

// The unsigned char matters: tolower is undefined for the negative values a plain char can have.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

VideoPlan plan_video(const VideoPlanInput& in) {
    VideoPlan plan;
    const auto cw = present(in.probe.width);
    const auto ch = present(in.probe.height);
    const auto bitrate = present(in.probe.bit_rate);
    const bool fmt_match = lower(in.final_ext) == in.ext;
    const std::string& sel = in.vid_s;

    bool res_needed = false;
    std::int64_t target_edge = 0;
    if (sel != "as original" && cw) {
        if (!ch) {
            plan.error = "the video's width is known but not its height";
            return plan;
        }
        auto t = whole_number(sel);
        if (!t) {
            plan.error = "unknown video size setting \"" + sel + "\"";
            return plan;
        }
        target_edge = *t;
        // The shorter side is compared, so upright and wide videos are treated alike. At 720,
        // 1920x1080 is scaled, while 1280x720 is left alone and smaller frames are not enlarged.
        res_needed = std::min(*cw, *ch) > *t;
    }

    // Stays in force for a setting that has no bit rate of its own and is not "as original".
    std::string tb = "3500k";
    std::int64_t target_bps = 3500000;
    if (auto rate = video_bitrate_for(sel)) {
        tb = *rate;
        target_bps = whole_number(rate->substr(0, rate->size() - 1)).value_or(0) * 1000;
    } else if (sel == "as original" && bitrate) {
        // A video measured against its own rate cannot exceed it, so here just a change of format
        // leads to a re-encode.
        target_bps = *bitrate;
        tb = kbps(*bitrate);
    } else if (sel == "as original") {
        if (cw && !ch) {
            plan.error = "the video's width is known but not its height";
            return plan;
        }
        // An unknown size is taken for 1080, which gives 16000k. The test above keeps the height
        // from being read when it is missing.
        const std::int64_t me = cw ? std::min(*cw, *ch) : 1080;
        if (me < 720) tb = "5000k", target_bps = 5000000;
        else if (me < 1080) tb = "8000k", target_bps = 8000000;
        else if (me < 1440) tb = "16000k", target_bps = 16000000;
        else tb = "35000k", target_bps = 35000000;
    }

    // Leaves 40 percent of room: with a target of 3500000, a video of 4800000 is not re-encoded
    // for its rate, one of 5000000 is.
    const bool bitrate_needed = bitrate && static_cast<double>(*bitrate) > static_cast<double>(target_bps) * 1.4;
    plan.reencode = res_needed || bitrate_needed || !fmt_match;
    plan.scale = res_needed;
    if (!plan.reencode) {
        plan.tb = tb;
        return plan;
    }

    if (res_needed) {
        const std::string t = std::to_string(target_edge);
        // The shorter side gets the target and -2 lets FFmpeg derive the other, in proportion and
        // even, as yuv420p needs: 1920x1080 at 720 becomes 1280x720. The inner quotes keep the
        // commas from ending the filter.
        plan.args.push_back("-vf");
        plan.args.push_back("scale=w='if(lt(iw,ih)," + t + ",-2)':h='if(lt(iw,ih),-2," + t + ")'");
    }

    // A source below the target keeps close to its own rate rather than being inflated.
    if (bitrate && *bitrate < target_bps) {
        // With a target of 3500000, a source of 3000000 gets 3300k; one of 3400000 would come to
        // 3740000 and so keeps 3500k. From here on tb, not target_bps, holds the rate.
        const auto new_target = static_cast<std::int64_t>(static_cast<double>(*bitrate) * 1.1);
        if (new_target < target_bps) tb = kbps(new_target);
    }
    plan.tb = tb;

    auto add = [&](std::initializer_list<std::string> a) { plan.args.insert(plan.args.end(), a); };
    if (in.final_ext == ".mpg") {
        plan.encoder = "mpeg2video";
        add({"-q:v", "1", "-c:v", "mpeg2video"});
    } else if (in.final_ext == ".3gp") {
        plan.encoder = "h263";
        add({"-c:v", "h263"});
    } else if (in.final_ext == ".webm") {
        plan.encoder = "libvpx-vp9";
        add({"-c:v", "libvpx-vp9", "-b:v", tb});
    } else if (has_ext(ADVANCED_VIDEO_EXTS, in.ext)) {
        // Chosen by the input's extension, unlike the cases above. -crf steers by quality, so tb
        // is not passed on.
        plan.encoder = "libx264";
        add({"-c:v", "libx264", "-preset", "fast", "-pix_fmt", "yuv420p", "-crf", "23"});
    } else {
        // An unset callback has the same effect as advanced encoders being off.
        std::string enc = in.use_advanced_encoders && in.best_h264_encoder ? in.best_h264_encoder()
                                                                           : std::string(DEFAULT_H264_ENCODER);
        // Read back from tb because it may have been lowered: 3300k gives a maximum of 4950k and a
        // buffer of 9900k.
        const std::int64_t tb_val = whole_number(tb.substr(0, tb.size() - 1)).value_or(0);
        const std::string max_rate = std::to_string(static_cast<std::int64_t>(static_cast<double>(tb_val) * 1.5)) + "k";
        const std::string buf_size = std::to_string(tb_val * 3) + "k";
        if (enc == "h264_nvenc")
            add({"-c:v", "h264_nvenc", "-preset", "p4", "-tune", "hq", "-rc", "vbr"});
        else if (enc == "h264_amf")
            add({"-c:v", "h264_amf", "-quality", "balanced", "-rc", "vbr_peak"});
        else if (enc == "h264_qsv")
            add({"-c:v", "h264_qsv", "-preset", "fast"});
        else
            add({"-c:v", enc});
        add({"-pix_fmt", "yuv420p", "-b:v", tb, "-maxrate", max_rate, "-bufsize", buf_size});
        plan.encoder = enc;
    }
    return plan;
}

std::vector<std::string> ffmpeg_command(const std::string& ffmpeg_exe, const std::string& input_path,
                                        const VideoPlan& plan, const std::string& output_path) {
    // Order matters to FFmpeg: options after the input apply to the output named next. "-y" keeps
    // it from asking about an output that exists. The program comes first, and the video step
    // splits it off again before starting the process.
    std::vector<std::string> cmd{ffmpeg_exe, "-y", "-i", input_path};
    cmd.insert(cmd.end(), plan.args.begin(), plan.args.end());
    cmd.push_back(output_path);
    return cmd;
}

}  // namespace zelvo
