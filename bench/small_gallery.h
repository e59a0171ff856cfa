// A whole run over a gallery of ten thousand small files against `cp -a` of the same tree: what
// the run costs per file where the files themselves are cheap.
#pragma once

#include <string>

namespace zelvo::bench {

// Builds the gallery under `root` (once), then times the run and `cp -a` in interleaved rounds
// and prints the table and the figures small_gallery_vs_cp= and small_gallery_10k_s=.
void measure_small_gallery(const std::string& root);

}  // namespace zelvo::bench
