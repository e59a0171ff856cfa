// A whole run over galleries of ten thousand small files against `cp -a` of the same tree: what
// the run costs per file where the files themselves are cheap. One gallery is copied as it is, the
// other also holds screenshots that are converted.
#pragma once

#include <string>

namespace zelvo::bench {

// Builds the galleries under `root` (once), then times the run and `cp -a` in interleaved rounds
// and prints the tables and the figures small_gallery_vs_cp=, small_gallery_10k_s=,
// small_mixed_vs_cp= and small_mixed_10k_s=.
void measure_small_gallery(const std::string& root);

}  // namespace zelvo::bench
