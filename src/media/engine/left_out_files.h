// The files the duplicate-name choice left out, looked up by path in constant time however many
// there are.
#pragma once

#include <string>

#include "media/engine/run_settings.h"

namespace zelvo {

// True when `settings.conflict_skipped_files` holds `input_path`. The list is read into a set once
// and kept while the list lives; every job of a run shares it.
bool left_out_by_choice(const RunSettings& settings, const std::string& input_path);

}  // namespace zelvo
