#include "media/engine/folder_composition.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/constants.h"
#include "base/helpers.h"
#include "media/engine/leftovers.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "platform/platform.h"

namespace zelvo {

namespace fs = std::filesystem;

FolderComposition scan_folder_composition(const std::string& folder, const std::function<bool()>& stop) {
    FolderComposition c;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return c;

    const auto exts = current_exts();
    // /proc alone would add a file of the machine's whole address space.
    const std::vector<std::string> pseudo = platform::pseudo_file_system_mounts();
    const fs::path root(folder);
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        if (stop && stop()) break;
        fs::path dir = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(dir, ec);
        if (ec) continue;  // cannot be listed: nothing below it counts
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code eec;
            // A link to a folder is neither walked into nor counted as a file; nor is a folder that
            // another run holds, whose files are that run's.
            if (entry.is_directory(eec)) {
                if (!entry.is_symlink(eec) &&
                    !std::binary_search(pseudo.begin(), pseudo.end(), entry.path().string()) &&
                    !held_by_a_run(entry.path().string()))
                    pending.push_back(entry.path());
                continue;
            }
            // What a killed run left behind is no output of ours, nor are the record of the outputs'
            // inputs and the lock of the run that holds the folder.
            if (is_killed_run_leftover(entry.path().string())) continue;
            if (dir == root &&
                (entry.path().filename() == SOURCE_RECORDS_NAME || entry.path().filename() == ZELVO_LOCK_NAME))
                continue;
            std::error_code sec;
            auto size = fs::file_size(entry.path(), sec);
            const std::int64_t sz = sec ? 0 : static_cast<std::int64_t>(size);
            c.total_cnt += 1;
            c.total_sz += sz;
            if (has_ext(exts->VALID_EXTENSIONS, file_extension(entry.path().filename().string()))) {
                c.media_cnt += 1;
                c.media_sz += sz;
            } else {
                c.other_cnt += 1;
                c.other_sz += sz;
            }
        }
        // An error half-way through a listing ends that folder; what was counted stays.
        ec.clear();
    }
    return c;
}

bool counted_as_file(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return false;
    return !fs::is_directory(path, ec);
}

}  // namespace zelvo
