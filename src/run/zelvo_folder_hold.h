// The run's hold on its ZelvoFolder, taken before anything else is done there and kept to the
// run's end.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"

namespace zelvo::run {

struct HeldZelvoFolder {
    std::unique_ptr<ZelvoFolderClaim> claim;
    std::shared_ptr<SourceRecords> records;  // read once, before any job
};

// The run ends here: its ZelvoFolder cannot be used, as the log and the report say.
struct ZelvoFolderRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Claims `folder` for the run, clears what a killed run left in it (saying how much in the log)
// and reads its records. When the folder is another run's or cannot be used, the reason is logged
// as an error and put into `refusal`, and ZelvoFolderRefused is thrown.
HeldZelvoFolder hold_zelvo_folder(const std::string& folder, std::string& refusal);

}  // namespace zelvo::run
