// The texts of the processing page's displays, as pure functions of the numbers they show.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::run {

// "Time Elapsed: HH:MM:SS" from whole seconds (hours keep all their digits past 99).
std::string elapsed_text(std::int64_t seconds);

// The bar's fraction, 0 when the total is 0.
double progress_fraction(std::int64_t cur_size, std::int64_t tot_size);

// "Processing... {pct}% ({done} / {total})\nLast file: {name shortened to 35}".
std::string status_text(const std::string& fn, std::int64_t cur_size, std::int64_t tot_size);

// "Finishing up...", the waiting text, or "Est. Time Left: ...  |  Speed: .../s"; `elap` is the
// run's seconds not spent idle.
std::string details_text(std::int64_t cur_size, std::int64_t tot_size, double elap);

// "{h}h {m}m {s}s", or "{m}m {s}s" under an hour.
std::string time_left_text(double seconds);

// The manual-fix thread's estimate: "Calculating..." at first, then "{m}m {s}s".
std::string manual_fix_estimate(double elapsed, int counter, int total);
// "Zelvorant is inserting create date data. Please wait ({counter}/{total})\nFile: {name}".
std::string manual_fix_status(int counter, int total, const std::string& name);

}  // namespace zelvo::run
