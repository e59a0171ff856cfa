// Peak memory of a whole run over four pictures of 64 x 64 whose XMP takes 120 MB each (two PNG,
// two TIFF), on four workers at once.
#pragma once

#include <string>

namespace zelvo::bench {

// Child mode: the run over `gallery` into `out`; prints seconds, its counts and the peak memory.
int run_tagged_pictures_child(const std::string& gallery, const std::string& out);

// Makes the pictures under `root` (once), runs the child and prints "tagged_pictures_peak_mb=".
void measure_tagged_pictures(const std::string& root);

}  // namespace zelvo::bench
