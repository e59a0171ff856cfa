// A whole run without a window over a generated phone gallery: scan, pool, results, date
// questions answered "inject", as the processing page drives it.
#pragma once

#include <string>

#include "corpus.h"

namespace zelvo::bench {

// Builds the gallery under `root` from the corpus (once), runs it into a fresh output folder and
// prints the time, throughput and the run's counters.
void measure_whole_run(const Corpus& c, const std::string& root);

}  // namespace zelvo::bench
