/*
 * Runs ffprobe as a child process and turns the text it prints into optional numbers. Both probes
 * pick the program with choose_ffprobe, run it under a timeout and PROBE_MEMORY_LIMIT, and hand
 * the decoded output to a parser that touches neither files nor processes. Each parser fits the
 * "-of" format its probe asks for, so the argument list and the parser have to change together.
 * probe_video words the reason for a failure, while probe_extent and get_video_metadata drop it.
 */
#include "media/engine/video_probe.h"

#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdlib>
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

// The digit loop comes first because from_chars alone would take a leading minus: "-5" and "N/A"
// both give none. A number too large for 64 bits sets `ec` and gives none as well, never a cut-off
// value.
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
    // With an error_code a lookup that fails, for example for lack of rights, counts as "not
    // there" instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

VideoMetadata parse_video_probe_output(std::string_view out) {
    // The line end must go first: the last field would otherwise be "4500000\n", which
    // digits_value refuses.
    std::string_view s = trim(out);
    std::vector<std::string_view> parts;
    size_t start = 0;
    // "1920x1080x4500000" gives three parts and "1920x1080xN/A" gives a size without a bit rate.
    // Empty text still gives one empty part, so every field stays none; parts after the third are
    // ignored.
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
    // This covers both candidates: an existing override with no ffprobe beside it leads straight
    // to the bare name, not to FFPROBE_PATH().
    if (!path_exists(candidate)) return "ffprobe";
    return candidate;
}

VideoProbe probe_video(const std::string& filepath, const std::string& ffmpeg_path_override,
                       std::chrono::milliseconds timeout) {
    std::string program = choose_ffprobe(ffmpeg_path_override);
    platform::ProcessOptions opts;
    opts.timeout = timeout;
    opts.memory_limit = PROBE_MEMORY_LIMIT;
    // "p=0" leaves out the section name and "s=x" puts an "x" between the values. No keys are
    // printed, so the parser knows width, height and bit rate by their position alone.
    auto r = platform::run_process(program,
                                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height,bit_rate", "-of", "csv=p=0:s=x", tool_path_arg(filepath)},
                                   opts);
    if (!r.started) return {{}, "ffprobe cannot be started: " + r.error};
    if (!r.ok()) {
        // The memory limit is tested before the exit code, so that cause is named even if the
        // process also left a code. Whatever is neither of the two is told by r.error.
        std::string why = r.out_of_memory()
                              ? "ffprobe cannot read it (it needs more than its " + platform::memory_text(r.memory_limit) +
                                    " of memory)"
                          : r.exited() ? "ffprobe cannot read it (exit code " + std::to_string(r.exit_code) + ")"
                                       : "ffprobe cannot read it (" + r.error + ")";
        if (const std::string line = platform::last_output_line(r.err); !line.empty()) why += ": " + line;
        return {{}, why};
    }
    return {parse_video_probe_output(platform::decode_text(r.out)), std::nullopt};
}

VideoExtent parse_video_extent(std::string_view out) {
    // strtod needs a terminated string, hence the copy. It must use up the whole text, so "12.5s"
    // gives none, and the last two tests turn away "inf", "nan" and negative lengths.
    auto number = [](std::string_view v) -> std::optional<double> {
        if (v.empty() || v == "N/A") return std::nullopt;
        std::string text(v);
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(d) || d < 0) return std::nullopt;
        return d;
    };
    VideoExtent e;
    std::optional<double> stream_seconds;
    size_t start = 0;
    // Each line is one section, such as "stream|avg_frame_rate=30000/1001|nb_frames=300" or
    // "format|duration=10.05". Fields are found by key, so their order within a line does not
    // matter.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string_view::npos) end = out.size();
        std::string_view line = trim(out.substr(start, end - start));
        start = end + 1;
        const size_t bar = line.find('|');
        const std::string_view section = line.substr(0, bar);
        if (bar == std::string_view::npos || (section != "stream" && section != "format")) continue;
        // `at` may equal the line's size, as after a closing "|": substr then gives an empty
        // field, which is skipped for having no "=". The next step is past the size and ends the
        // loop.
        for (size_t at = bar + 1; at <= line.size();) {
            size_t next = line.find('|', at);
            if (next == std::string_view::npos) next = line.size();
            const std::string_view field = line.substr(at, next - at);
            at = next + 1;
            const size_t eq = field.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
            if (section == "format" && key == "duration") {
                e.seconds = number(value);
            } else if (section == "stream" && key == "duration") {
                stream_seconds = number(value);
            } else if (section == "stream" && key == "nb_frames") {
                e.frames = digits_value(value);
            } else if (section == "stream" && key == "avg_frame_rate") {
                // "30000/1001" gives about 29.97 and a plain "25" is divided by 1. "0/0" leaves
                // frame_rate untouched, and the test on `den` also keeps the division away from
                // zero.
                const size_t slash = value.find('/');
                const auto num = digits_value(value.substr(0, slash));
                const auto den = slash == std::string_view::npos ? std::optional<std::int64_t>(1)
                                                                 : digits_value(value.substr(slash + 1));
                if (num && den && *den > 0 && *num > 0)
                    e.frame_rate = static_cast<double>(*num) / static_cast<double>(*den);
            }
        }
    }
    // Done after the loop so that the container's duration wins whichever line comes first; the
    // stream's own fills in when the container's is absent or "N/A".
    if (!e.seconds) e.seconds = stream_seconds;
    return e;
}

std::optional<VideoExtent> probe_extent(const std::string& filepath, const std::string& ffmpeg_path_override,
                                        std::chrono::milliseconds timeout) {
    platform::ProcessOptions opts;
    opts.timeout = timeout;
    opts.memory_limit = PROBE_MEMORY_LIMIT;
    // Only values are printed: nothing of the file's name or tags is in what is read.
    auto r = platform::run_process(choose_ffprobe(ffmpeg_path_override),
                                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "format=duration:stream=nb_frames,avg_frame_rate,duration", "-of", "compact",
                                    tool_path_arg(filepath)},
                                   opts);
    // None means the run itself failed. A run that ends well but prints nothing usable still
    // returns a VideoExtent.
    if (!r.ok()) return std::nullopt;
    return parse_video_extent(platform::decode_text(r.out));
}

// A failed probe and a video whose three values are unknown look the same here; callers that must
// tell them apart need probe_video.
VideoMetadata get_video_metadata(const std::string& filepath, const std::string& ffmpeg_path_override,
                                 std::chrono::milliseconds timeout) {
    return probe_video(filepath, ffmpeg_path_override, timeout).metadata;
}

}  // namespace zelvo
