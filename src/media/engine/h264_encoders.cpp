/*
 * Answers two questions about H.264 encoding: whether an FFmpeg lists all the advanced encoders,
 * and which encoder suits the graphics adapters. The first runs FFmpeg on every call and keeps
 * nothing. The second goes through a process-wide cache, guarded by its mutex, which also holds
 * the query a test may put in place. Both lower-case the text they search, because the names they
 * look for are in lower case. A failed adapter query ends in the default encoder, which then stays
 * cached like a real answer.
 */
#include "media/engine/h264_encoders.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "base/log.h"
#include "platform/process.h"

namespace zelvo {

namespace {

constexpr const char* ADVANCED_ENCODERS[] = {"h264_nvenc", "h264_amf", "h264_qsv", "libx264"};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// An empty `best` means no call has asked yet; an empty `query` means the real adapters are asked.
struct EncoderCache {
    std::mutex mutex;
    std::optional<std::string> best;  // _BEST_ENCODER_CACHE
    std::function<platform::TextResult()> query;
};

EncoderCache& cache() {
    static EncoderCache c;
    return c;
}

}  // namespace

bool check_advanced_encoders(const std::string& ffmpeg_exe, std::chrono::milliseconds timeout) {
    platform::ProcessOptions opts;
    opts.timeout = timeout;
    auto r = platform::run_process(ffmpeg_exe, {"-encoders"}, opts);
    if (!r.started || r.timed_out) {
        log::logger().info("FFmpeg encoder check failed: " + r.error);
        return false;
    }
    const std::string out = lower(platform::decode_text(r.out));
    std::string found;
    int count = 0;
    for (const char* name : ADVANCED_ENCODERS) {
        if (out.find(name) == std::string::npos) continue;
        // The count is still 0 at the first name found, so the separator goes only between names.
        if (count++) found += ", ";
        found += name;
    }
    log::logger().info("FFmpeg encoders found: " + (count ? found : std::string("None")));
    return count == static_cast<int>(std::size(ADVANCED_ENCODERS));
}

std::string choose_h264_encoder(std::string_view out) {
    auto has = [&](std::string_view w) { return out.find(w) != std::string_view::npos; };
    // The order decides for a machine with several adapters: "intel uhd" beside "nvidia geforce"
    // gives h264_nvenc, because nvidia is tested first.
    if (has("nvidia")) return "h264_nvenc";
    if (has("amd") || has("radeon")) return "h264_amf";
    if (has("intel")) return "h264_qsv";
    return std::string(DEFAULT_H264_ENCODER);
}

std::string get_best_h264_encoder() {
    EncoderCache& c = cache();
    std::function<platform::TextResult()> query;
    {
        std::lock_guard lock(c.mutex);
        if (c.best) return *c.best;
        // The default stands from now on, so a call that comes while the query below runs gets
        // it at once instead of starting a second query.
        c.best = std::string(DEFAULT_H264_ENCODER);
        // Copied under the lock so that the slow query can run without it, and a reset meanwhile
        // cannot change the function being called.
        query = c.query;
    }
    std::string chosen(DEFAULT_H264_ENCODER);
    try {
        platform::TextResult q = query ? query() : platform::graphics_adapter_names();
        if (!q.ok) throw std::runtime_error(q.error);
        const std::string out = lower(q.text);
        std::string shown = trim(out);
        std::string one_line;
        // Only the logged text is put on one line: "a\r\nb" becomes "a b", while the choice below
        // reads `out` as it came.
        for (char ch : shown) {
            if (ch == '\n') one_line += ' ';
            else if (ch != '\r') one_line += ch;
        }
        log::logger().info("PowerShell VideoController output: " + one_line);
        chosen = choose_h264_encoder(out);
    } catch (const std::exception& e) {
        log::logger().info(std::string("PowerShell VideoController check failed: ") + e.what());
    }
    {
        std::lock_guard lock(c.mutex);
        // Replaces the provisional default; a caller that came during the query has already left
        // with that default.
        c.best = chosen;
    }
    log::logger().info("Enhanced encoder selected: " + chosen);
    return chosen;
}

void reset_best_encoder_cache_for_tests(std::function<platform::TextResult()> query) {
    EncoderCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.best.reset();
    c.query = std::move(query);
}

}  // namespace zelvo
