/*
 * Turns byte counts and seconds into display strings and the bar's fraction, keeping no state, so
 * each result rests on its arguments alone. details_text works out a speed from the bytes done and
 * hands the seconds left to time_left_text; manual_fix_estimate works in files instead of bytes
 * and has no hours part. File names pass through escape_controls before they join a text.
 */
#include "run/progress_texts.h"

#include <cmath>
#include <cstdio>

#include "base/helpers.h"

namespace zelvo::run {

// 3725 seconds give 01:02:05. A negative count, as after the clock was set back, shows as zero.
std::string elapsed_text(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Time Elapsed: %02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return buf;
}

double progress_fraction(std::int64_t cur_size, std::int64_t tot_size) {
    return tot_size > 0 ? static_cast<double>(cur_size) / static_cast<double>(tot_size) : 0.0;
}

std::string status_text(const std::string& fn, std::int64_t cur_size, std::int64_t tot_size) {
    // The cast cuts the fraction off, so 999 of 1000 bytes show 99% and not 100%. A total of 0
    // gives 0 instead of a division by zero.
    const long long pct =
        tot_size > 0 ? static_cast<long long>(static_cast<double>(cur_size) / static_cast<double>(tot_size) * 100) : 0;
    return "Processing... " + std::to_string(pct) + "% (" + format_size(static_cast<double>(cur_size)) + " / " +
           format_size(static_cast<double>(tot_size)) + ")\nLast file: " + truncate_path(escape_controls(fn), 35);
}

std::string time_left_text(double seconds) {
    const double h = std::floor(seconds / 3600);
    const double m = std::floor(std::fmod(seconds, 3600) / 60);
    const double s = std::fmod(seconds, 60);
    const long long hi = static_cast<long long>(h), mi = static_cast<long long>(m), si = static_cast<long long>(s);
    std::string out = hi > 0 ? std::to_string(hi) + "h " : "";
    return out + std::to_string(mi) + "m " + std::to_string(si) + "s";
}

std::string details_text(std::int64_t cur_size, std::int64_t tot_size, double elap) {
    const std::int64_t remaining = tot_size - cur_size;
    if (remaining == 0) return "Finishing up...";
    // Below 0.1% done or within the first two seconds a speed would rest on too little. Passing
    // the test also means that cur_size and elap are above zero, which the two divisions below
    // need. With 200 of 1000 bytes after 10 seconds the speed is 20, the 800 left take 40 seconds,
    // and the text says "0m 40s".
    const bool enough = tot_size > 0 && static_cast<double>(cur_size) / static_cast<double>(tot_size) >= 0.001 &&
                        elap > 2;
    if (!enough) return "Estimating time remaining\u2026 This may take a few minutes. Please wait. ";
    const double speed = static_cast<double>(cur_size) / elap;
    const double est = static_cast<double>(remaining) / speed;
    return "Est. Time Left: " + time_left_text(est) + "  |  Speed: " + format_size(speed) + "/s";
}

std::string manual_fix_estimate(double elapsed, int counter, int total) {
    // Both values must be above zero, or the rate would be zero or undefined. With 10 of 40 files
    // after 20 seconds the rate is 0.5, so 30 files take 60 seconds: "1m 0s".
    if (!(elapsed > 0.5 && counter > 0)) return "Calculating...";
    const double rate = counter / elapsed;
    const double remaining = (total - counter) / rate;
    const long long m = static_cast<long long>(std::floor(remaining / 60));
    const long long s = static_cast<long long>(std::floor(std::fmod(remaining, 60)));
    return std::to_string(m) + "m " + std::to_string(s) + "s";
}

std::string manual_fix_status(int counter, int total, const std::string& name) {
    return "Zelvorant is inserting create date data. Please wait (" + std::to_string(counter) + "/" +
           std::to_string(total) + ")\nFile: " + escape_controls(name);
}

}  // namespace zelvo::run
