// Stand-in probes until the engine's own exist: the encoder list check as the engine will do it,
// bounded by a time-out, and an adapter choice that keeps the default encoder.
#include "ui/shell/encoder_services.h"

#include <algorithm>
#include <cctype>

#include "app/log.h"
#include "platform/process.h"

namespace zelvo::ui {

namespace {

bool standin_check_advanced_encoders(const std::string& ffmpeg) {
    platform::ProcessOptions opts;
    opts.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(ENCODER_PROBE_TIMEOUT);
    auto r = platform::run_process(ffmpeg, {"-encoders"}, opts);
    if (!r.started || r.timed_out) {
        log::logger().info("FFmpeg encoder check failed: " + (r.timed_out ? std::string("timed out") : r.error));
        return false;
    }
    std::string out = platform::decode_text(r.out);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* NAMES[] = {"h264_nvenc", "h264_amf", "h264_qsv", "libx264"};
    std::string found;
    int count = 0;
    for (const char* n : NAMES) {
        if (out.find(n) == std::string::npos) continue;
        if (count++) found += ", ";
        found += n;
    }
    log::logger().info("FFmpeg encoders found: " + (count ? found : std::string("None")));
    return count == 4;
}

std::string standin_get_best_h264_encoder() {
    static const std::string chosen = [] {
        std::string enc = "libx264";
        log::logger().info("Enhanced encoder selected: " + enc);
        return enc;
    }();
    return chosen;
}

}  // namespace

EncoderServices default_encoder_services() {
    return {standin_check_advanced_encoders, standin_get_best_h264_encoder};
}

}  // namespace zelvo::ui
