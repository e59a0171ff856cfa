// A resumed run: a second run over 10,000 small photos that are all in the output folder already,
// made from them, so every file is only checked and counted.
#pragma once

#include <string>

namespace zelvo::bench {

// Builds the photos under `root` (once), runs them into a fresh output folder, then times the
// second run over the same folder with 4 workers and prints `second_run_skip_10k_s=`; then times
// what the run's last look at its inputs costs over the same photos, five rounds, and prints the
// median as `end_check_10k_s=`.
void measure_second_run(const std::string& root);

}  // namespace zelvo::bench
