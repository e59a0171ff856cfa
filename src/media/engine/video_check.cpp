/*
 * Judges a finished video by two sources: what FFmpeg logged while writing it, and what ffprobe
 * finds on reading it back. For the second, encoded_video_fault has the packets listed,
 * parse_packet_listing reduces the listing to a span of time, and that span is held against the
 * input's duration. probe_duration asks just for the duration the container states. The functions
 * share no state, and a fault comes back as text for the user, with none meaning that nothing was
 * found.
 */
#include "media/engine/video_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "media/engine/tool_args.h"
#include "media/engine/tool_limits.h"
#include "media/engine/video_probe.h"
#include "platform/process.h"

namespace zelvo {

namespace {

// Reading every packet of a finished video takes a fraction of its encoding time; a probe that
// takes this long is stuck.
constexpr std::chrono::minutes CHECK_TIMEOUT{10};
// Reading a container's header.
constexpr std::chrono::minutes DURATION_TIMEOUT{2};

// An encoder may pad or trim the last frame or audio block; more than this missing is a cut.
constexpr double MIN_SHORTFALL_SECONDS = 1.0;
constexpr double SHORTFALL_SHARE = 0.05;

// Looked for anywhere in a line and with exact case, since FFmpeg puts file names and other text
// around them.
constexpr std::string_view WRITE_ERRORS[] = {
    "Error closing file",        "Error writing trailer",  "av_interleaved_write_frame()",
    "No space left on device",   "Disk quota exceeded",    "File too large",
};

// Splits at carriage returns too, because FFmpeg redraws its progress line with them and an error
// could otherwise hang on the end of it. Empty pieces are dropped, so "\r\n" makes no blank line.
// The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The text must be a number to its last character: "12.5x" gives none. strtod also accepts "inf"
// and "nan", which the finite test turns away.
std::optional<double> number(std::string_view s) {
    if (s.empty() || s == "N/A") return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

}  // namespace

std::optional<std::string> ffmpeg_write_error(std::string_view log) {
    // Kept in a variable because the lines are views into it; the one returned is copied out.
    const std::string text = platform::decode_text(log);
    for (std::string_view line : lines_of(text))
        for (std::string_view pattern : WRITE_ERRORS)
            if (line.find(pattern) != std::string_view::npos) {
                while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
                return std::string(line);
            }
    return std::nullopt;
}

std::optional<double> probe_duration(const std::string& path, const std::string& ffmpeg_exe) {
    platform::ProcessOptions opts;
    opts.timeout = DURATION_TIMEOUT;
    opts.memory_limit = PROBE_MEMORY_LIMIT;
    // Only the value is printed: nothing of the file's name or tags is in what is read.
    auto r = platform::run_process(choose_ffprobe(ffmpeg_exe),
                                   {"-v", "error", "-show_entries", "format=duration", "-of",
                                    "default=noprint_wrappers=1:nokey=1", tool_path_arg(path)},
                                   opts);
    if (!r.ok()) return std::nullopt;
    std::string text = platform::decode_text(r.out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::optional<double> seconds = number(text);
    // A negative duration counts as none, while 0 is handed on as it is.
    if (!seconds || *seconds < 0) return std::nullopt;
    return seconds;
}

// Each line is one packet, such as "codec_type=video|pts_time=9.96|duration_time=0.04". Packets
// can be listed out of display order, so the span runs from the smallest start to the largest end:
// with a first packet at 0, this one gives 10 s. Sound counts as well as picture.
PacketSpan parse_packet_listing(std::string_view out) {
    PacketSpan span;
    // Reversed infinities: with no timed packet, last stays below first and the span keeps its 0
    // seconds.
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (std::string_view line : lines_of(out)) {
        std::optional<double> pts, dts, duration;
        bool video = false;
        size_t start = 0;
        // A line ending in a bar leaves start equal to the size, which substr allows; the empty
        // field is then ignored.
        while (start <= line.size()) {
            size_t bar = line.find('|', start);
            std::string_view field =
                line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
            const size_t eq = field.find('=');
            if (eq != std::string_view::npos) {
                std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
                if (key == "codec_type") video = value == "video";
                else if (key == "pts_time") pts = number(value);
                else if (key == "dts_time") dts = number(value);
                else if (key == "duration_time") duration = number(value);
            }
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
        // The decoding time stands in where a packet has no presentation time. A packet with
        // neither is passed over and does not count as video either.
        const std::optional<double> at = pts ? pts : dts;
        if (!at) continue;
        span.has_video |= video;
        first = std::min(first, *at);
        last = std::max(last, *at + duration.value_or(0));
    }
    if (last >= first) span.seconds = last - first;
    return span;
}

std::optional<std::string> encoded_video_fault(const std::string& path, const std::string& ffmpeg_exe,
                                               std::optional<double> input_seconds) {
    platform::ProcessOptions opts;
    opts.timeout = CHECK_TIMEOUT;
    opts.memory_limit = PROBE_MEMORY_LIMIT;
    auto r = platform::run_process(choose_ffprobe(ffmpeg_exe),
                                   {"-v", "error", "-show_entries", "packet=codec_type,pts_time,dts_time,duration_time",
                                    "-of", "compact=p=0", tool_path_arg(path)},
                                   opts);
    if (!r.started) return "ffprobe cannot be started to check it: " + r.error;
    // Used in two ways: as the detail of a failed run, and as the fault itself when ffprobe ends
    // well but still complained. With "-v error" it prints nothing but errors there.
    const std::string complaint = platform::last_output_line(r.err);
    if (!r.ok()) {
        std::string why = r.exited() ? "ffprobe cannot read it" : "ffprobe " + r.error;
        return complaint.empty() ? why : why + " (" + complaint + ")";
    }
    if (!complaint.empty()) return "ffprobe reports: " + complaint;
    const PacketSpan span = parse_packet_listing(platform::decode_text(r.out));
    if (!span.has_video) return std::string("it holds no video");
    if (input_seconds && *input_seconds > 0) {
        // Up to 20 s of input the fixed second decides, beyond that the share: a 60 s video may
        // miss 3 s, so an output of 56.9 s is a fault. A longer output passes.
        const double allowed = std::max(MIN_SHORTFALL_SECONDS, *input_seconds * SHORTFALL_SHARE);
        if (span.seconds < *input_seconds - allowed)
            return "it lasts " + seconds_text(span.seconds) + " of the input's " + seconds_text(*input_seconds);
    }
    return std::nullopt;
}

}  // namespace zelvo
