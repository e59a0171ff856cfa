#include "media/engine/video_probe.h"

#include <chrono>
#include <charconv>
#include <filesystem>
#include <vector>

#include "base/constants.h"
#include "base/helpers.h"
#include "media/engine/tool_args.h"
#include "platform/process.h"

namespace zelvo {

namespace {

#ifdef _WIN32
constexpr const char* FFPROBE_NAME = "ffprobe.exe";
#else
constexpr const char* FFPROBE_NAME = "ffprobe";
#endif

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::optional<std::int64_t> digits_value(std::string_view part) {
    if (part.empty()) return std::nullopt;
    for (char c : part)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    return v;
}

bool path_exists(const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

VideoMetadata parse_video_probe_output(std::string_view out) {
    std::string_view s = trim(out);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t x = s.find('x', start);
        parts.push_back(s.substr(start, x == std::string_view::npos ? std::string_view::npos : x - start));
        if (x == std::string_view::npos) break;
        start = x + 1;
    }
    VideoMetadata m;
    if (parts.size() >= 1) m.width = digits_value(parts[0]);
    if (parts.size() >= 2) m.height = digits_value(parts[1]);
    if (parts.size() >= 3) m.bit_rate = digits_value(parts[2]);
    return m;
}

std::string choose_ffprobe(const std::string& ffmpeg_path_override) {
    std::string candidate;
    if (!ffmpeg_path_override.empty() && path_exists(ffmpeg_path_override))
        candidate = join_path(folder_part(ffmpeg_path_override), FFPROBE_NAME);
    else
        candidate = FFPROBE_PATH();
    if (!path_exists(candidate)) return "ffprobe";
    return candidate;
}

VideoProbe probe_video(const std::string& filepath, const std::string& ffmpeg_path_override,
                       std::chrono::milliseconds timeout) {
    std::string program = choose_ffprobe(ffmpeg_path_override);
    platform::ProcessOptions opts;
    opts.timeout = timeout;
    auto r = platform::run_process(program,
                                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height,bit_rate", "-of", "csv=p=0:s=x", tool_path_arg(filepath)},
                                   opts);
    if (!r.started) return {{}, "ffprobe cannot be started: " + r.error};
    if (!r.ok()) {
        std::string why = r.exited() ? "ffprobe cannot read it (exit code " + std::to_string(r.exit_code) + ")"
                                     : "ffprobe cannot read it (" + r.error + ")";
        if (const std::string line = platform::last_output_line(r.err); !line.empty()) why += ": " + line;
        return {{}, why};
    }
    return {parse_video_probe_output(platform::decode_text(r.out)), std::nullopt};
}

VideoMetadata get_video_metadata(const std::string& filepath, const std::string& ffmpeg_path_override,
                                 std::chrono::milliseconds timeout) {
    return probe_video(filepath, ffmpeg_path_override, timeout).metadata;
}

}  // namespace zelvo
