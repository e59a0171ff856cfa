// The contract between the per-file media task and its two conversion steps (photo, video).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "media/engine/run_settings.h"
#include "media/engine/task_types.h"
#include "platform/file_times.h"

namespace zelvo {

struct ConversionRequest {
    std::string input_path;
    std::string output_path;  // the output's real name; nothing is written there by the step
    std::string write_path;   // the temporary file in the output's folder that the step fills
    std::string filename;
    std::string ext;        // the input's extension, lower case
    std::string final_ext;  // the output's extension
    bool is_heic = false;
    int frames = 1;  // of a picture; one of several frames or pages is copied as it is
    std::string ffmpeg_exe;
    const RunSettings* settings = nullptr;
    platform::FileTimes times{};  // the input's access and modification times
    std::function<bool()> cancel_check;
};

struct ConversionOutcome {
    enum class End { Done, Cancelled, Error };
    End end = End::Error;
    TaskStatus status = TaskStatus::Failed;  // Copied or ResizedConverted when done
    std::optional<MetaStatus> meta_status;
    std::optional<std::string> encoder_used;
    std::string error;  // why it failed
    bool unchanged = false;  // done: the output holds the input's bytes as they are

    static ConversionOutcome done(TaskStatus s) { return {End::Done, s, std::nullopt, std::nullopt, {}}; }
    static ConversionOutcome copied() { return {End::Done, TaskStatus::Copied, std::nullopt, std::nullopt, {}, true}; }
    static ConversionOutcome cancelled() { return {End::Cancelled, TaskStatus::Cancelled, std::nullopt, std::nullopt, {}}; }
    static ConversionOutcome failed(std::string why) { return {End::Error, TaskStatus::Failed, std::nullopt, std::nullopt, std::move(why)}; }
};

// The photo step: decode, turn upright, scale, write a JPEG with the photo's metadata (or copy a
// JPEG that needs no work, or a picture of several frames). Never throws.
ConversionOutcome convert_photo(const ConversionRequest& request);

// The video step: probe, then copy or re-encode with FFmpeg, then transfer the metadata. Never throws.
ConversionOutcome convert_video(const ConversionRequest& request);

// Copies `from` into the existing temporary file `to` and gives it `times`.
bool copy_with_times(const std::string& from, const std::string& to, const platform::FileTimes& times,
                     std::string* error);

}  // namespace zelvo
