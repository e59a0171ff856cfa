// The video step: ffprobe decides, FFmpeg re-encodes (or the file is copied), ExifTool carries
// the metadata over.
#include <filesystem>
#include <stdexcept>

#include "base/constants.h"
#include "media/engine/conversion_step.h"
#include "media/engine/h264_encoders.h"
#include "media/engine/output_file.h"
#include "media/engine/tool_args.h"
#include "media/engine/video_check.h"
#include "media/engine/video_plan.h"
#include "media/engine/video_probe.h"
#include "media/metadata/metadata_transfer.h"
#include "platform/process.h"

namespace zelvo {

namespace {

ConversionOutcome run(const ConversionRequest& r) {
    // A video ffprobe cannot read is no video to copy as if judged: a file still being copied in,
    // or a damaged one, goes the fall-back way with its reason.
    const VideoProbe probe = probe_video(r.input_path, r.ffmpeg_exe);
    if (probe.error) throw std::runtime_error(*probe.error);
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
        // What the encoded video must last. FFmpeg's own log is no source: the file's name and tags
        // are printed in it too.
        const std::optional<double> input_seconds = probe_duration(r.input_path, r.ffmpeg_exe);
        auto cmd = ffmpeg_command(r.ffmpeg_exe, tool_path_arg(r.input_path), plan, tool_path_arg(r.write_path));
        std::vector<std::string> args(cmd.begin() + 1, cmd.end());
        auto result = platform::run_process(cmd.front(), args);
        if (!result.started) throw std::runtime_error("FFmpeg cannot be started: " + result.error);
        if (!result.ok()) {
            std::string why = result.exited() ? "FFmpeg exited with code " + std::to_string(result.exit_code)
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
