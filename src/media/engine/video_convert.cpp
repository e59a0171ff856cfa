// The video step: ffprobe decides, FFmpeg re-encodes (or the file is copied), ExifTool carries
// the metadata over.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "base/constants.h"
#include "media/engine/conversion_step.h"
#include "media/engine/h264_encoders.h"
#include "media/engine/output_file.h"
#include "media/engine/tool_args.h"
#include "media/engine/tool_limits.h"
#include "media/engine/video_check.h"
#include "media/engine/video_plan.h"
#include "media/engine/video_probe.h"
#include "media/metadata/metadata_transfer.h"
#include "platform/process.h"

namespace zelvo {

namespace {

std::string seconds_text(std::chrono::milliseconds ms) {
    return std::to_string((ms.count() + 999) / 1000) + " s";
}

// The frame size FFmpeg encodes: the input's, or scaled so that its shorter side is the setting's.
std::pair<std::int64_t, std::int64_t> output_frame(std::int64_t w, std::int64_t h, const VideoPlan& plan,
                                                   const std::string& setting) {
    if (!plan.scale || w <= 0 || h <= 0) return {w, h};
    std::int64_t edge = 0;
    for (char c : setting) {
        if (c < '0' || c > '9' || edge > 1'000'000) return {w, h};
        edge = edge * 10 + (c - '0');
    }
    if (edge <= 0) return {w, h};
    const double f = static_cast<double>(edge) / static_cast<double>(std::min(w, h));
    return {static_cast<std::int64_t>(static_cast<double>(w) * f), static_cast<std::int64_t>(static_cast<double>(h) * f)};
}

ConversionOutcome run(const ConversionRequest& r) {
    // A video ffprobe cannot read is no video to copy as if judged: a file still being copied in,
    // or a damaged one, goes the fall-back way with its reason.
    const VideoProbe probe = probe_video(r.input_path, r.ffmpeg_exe);
    if (probe.error) throw std::runtime_error(*probe.error);
    // As a photo of that size would not be: decoding such frames takes gigabytes.
    const std::int64_t in_w = probe.metadata.width.value_or(0), in_h = probe.metadata.height.value_or(0);
    if (auto why = frame_over_pixel_limit(in_w, in_h)) throw std::runtime_error(*why);
    VideoPlanInput in;
    in.probe = probe.metadata;
    in.ext = r.ext;
    in.final_ext = r.final_ext;
    in.vid_s = r.settings->vid_s;
    in.use_advanced_encoders = r.settings->use_advanced_encoders;
    in.best_h264_encoder = get_best_h264_encoder;
    const VideoPlan plan = plan_video(in);
    if (!plan.error.empty()) throw std::runtime_error(plan.error);

    ConversionOutcome outcome;
    if (!plan.reencode) {
        std::string err;
        if (!copy_with_times(r.input_path, r.write_path, r.times, &err)) throw std::runtime_error(err);
        outcome = ConversionOutcome::copied();
    } else {
        if (r.cancel_check && r.cancel_check()) return ConversionOutcome::cancelled();
        // What the encoded video must last, and what the conversion may take. FFmpeg's own log is
        // no source: the file's name and tags are printed in it too.
        const std::optional<VideoExtent> extent = probe_extent(r.input_path, r.ffmpeg_exe);
        const std::optional<double> input_seconds = extent ? extent->seconds : std::nullopt;
        // A frame size the probe does not tell is taken for the largest a phone films.
        const std::int64_t w = in_w > 0 && in_h > 0 ? in_w : 7680, h = in_w > 0 && in_h > 0 ? in_h : 4320;
        const auto [out_w, out_h] = output_frame(w, h, plan, r.settings->vid_s);
        platform::ProcessOptions limits;
        limits.timeout = conversion_time_limit(extent.value_or(VideoExtent{}), w * h, out_w * out_h);
        limits.memory_limit = conversion_memory_limit(w, h, out_w, out_h);
        auto cmd = ffmpeg_command(r.ffmpeg_exe, tool_path_arg(r.input_path), plan, tool_path_arg(r.write_path));
        std::vector<std::string> args(cmd.begin() + 1, cmd.end());
        auto result = platform::run_process(cmd.front(), args, limits);
        if (!result.started) throw std::runtime_error("FFmpeg cannot be started: " + result.error);
        if (!result.ok()) {
            std::string why =
                result.timed_out
                    ? "FFmpeg did not finish within " + seconds_text(*limits.timeout) +
                          ", the most a video of this length and frame size may take, and was stopped"
                : result.out_of_memory()
                    ? "FFmpeg needs more than the " + platform::memory_text(result.memory_limit) +
                          " of memory a video of this frame size may take"
                : result.exited() ? "FFmpeg exited with code " + std::to_string(result.exit_code)
                                  : "FFmpeg " + result.error;
            // A failed write says more than FFmpeg's closing "Conversion failed!".
            std::string line = ffmpeg_write_error(result.err).value_or(platform::last_output_line(result.err));
            if (!line.empty()) why += " (" + line + ")";
            throw std::runtime_error(why);
        }
        // Exit code 0 does not prove the output whole: a write that failed is only in the log.
        if (auto line = ffmpeg_write_error(result.err))
            throw std::runtime_error("FFmpeg could not write the output (" + *line + ")");
        if (auto fault = encoded_video_fault(r.write_path, r.ffmpeg_exe, input_seconds))
            throw std::runtime_error("the encoded video is not whole: " + *fault);
        std::string err;
        if (!platform::set_file_times(r.write_path, r.times.atime, r.times.mtime, &err)) throw std::runtime_error(err);
        outcome = ConversionOutcome::done(TaskStatus::ResizedConverted);
        outcome.encoder_used = plan.encoder;
    }

    std::error_code ec;
    if ((r.final_ext == ".mp4" || r.final_ext == ".mov" || r.final_ext == ".webm") &&
        std::filesystem::exists(EXIFTOOL_PATH(), ec)) {
        outcome.unchanged = false;
        const bool ok = transfer_metadata(r.input_path, r.write_path, r.ext, r.times.atime, r.times.mtime);
        outcome.meta_status = ok ? MetaStatus::Success : MetaStatus::Failed;
    }
    return outcome;
}

}  // namespace

bool copy_with_times(const std::string& from, const std::string& to, const platform::FileTimes& times,
                     std::string* error) {
    return copy_file_contents(from, to, error) && platform::set_file_times(to, times.atime, times.mtime, error);
}

ConversionOutcome convert_video(const ConversionRequest& request) {
    try {
        return run(request);
    } catch (const std::exception& e) {
        return ConversionOutcome::failed(e.what());
    } catch (...) {
        return ConversionOutcome::failed("unknown error");
    }
}

}  // namespace zelvo
