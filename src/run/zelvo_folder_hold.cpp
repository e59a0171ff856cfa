#include "run/zelvo_folder_hold.h"

#include "base/log.h"
#include "media/engine/leftovers.h"

namespace zelvo::run {

HeldZelvoFolder hold_zelvo_folder(const std::string& folder, std::string& refusal) {
    auto& logger = log::logger();
    const auto refuse = [&](const std::string& why) {
        logger.error("The run was not started: " + why);
        refusal = why;
        return ZelvoFolderRefused(why);
    };
    HeldZelvoFolder held;
    std::string why;
    held.claim = ZelvoFolderClaim::take(folder, &why);
    if (!held.claim) throw refuse(why);

    // A run that was killed left its half-written files under names of ours; none is an output.
    // Only the holder of the folder may take them for that.
    if (const int removed = remove_our_temporaries(folder); removed > 0)
        logger.info("Removed " + std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files") +
                    " left in the ZelvoFolder by an earlier run that was interrupted.");

    held.records = std::make_shared<SourceRecords>(folder);
    if (!held.records->problem().empty()) throw refuse(held.records->problem());
    return held;
}

}  // namespace zelvo::run
