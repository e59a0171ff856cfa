// What a whole run costs above its per-file work, and its peak memory: the run without a window
// against the bare per-file tasks over the same files on as many workers, each in a child
// process of its own.
#pragma once

#include <string>

#include "corpus.h"

namespace zelvo::bench {

// Child mode: `side` "run" (run_processing) or "bare" (the per-file tasks alone) over the gallery
// into `out`; prints its seconds, counters and peak memory on one line.
int run_overhead_child(const std::string& side, const std::string& gallery, const std::string& out);

// Builds the gallery under `root` from the corpus (once), measures both sides five times,
// interleaved, and prints the table and the figures run_overhead= and run_peak_rss_mb=.
void measure_run_overhead(const Corpus& c, const std::string& root);

}  // namespace zelvo::bench
