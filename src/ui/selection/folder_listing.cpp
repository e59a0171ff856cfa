#include "ui/selection/folder_listing.h"

#include <algorithm>
#include <filesystem>

#include "base/constants.h"
#include "base/helpers.h"
#include "tk/text_case.h"
#include "ui/selection/folder_key.h"

namespace zelvo::ui {

namespace fs = std::filesystem;

namespace {

// Stops at the first entry that is a folder; any failure counts as none. No name is filtered
// here, so a folder whose only sub-folder is hidden still shows that it can be opened.
bool has_any_sub_folder(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code dec;
        if (it->is_directory(dec)) return true;
    }
    return false;
}

bool excluded(const std::string& folded_name) {
    return std::find(SYSTEM_EXCLUSIONS.begin(), SYSTEM_EXCLUSIONS.end(), folded_name) != SYSTEM_EXCLUSIONS.end();
}

}  // namespace

FolderListing list_sub_folders(const std::string& folder, const std::vector<std::string>& pseudo_mounts) {
    FolderListing out;
    struct Kept {
        std::string folded;
        SubFolder folder;
    };
    std::vector<Kept> kept;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) {
        out.readable = false;
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code dec;
        if (!it->is_directory(dec)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::string folded = fold_case(name);
        if (excluded(folded)) continue;
        std::string path = join_path(folder, name);
        if (std::find(pseudo_mounts.begin(), pseudo_mounts.end(), path) != pseudo_mounts.end()) continue;
        kept.push_back({std::move(folded), {std::move(name), std::move(path), false}});
    }
    if (ec) {
        // The listing broke off: what it gave cannot be trusted to be the folder's content.
        out.readable = false;
        return out;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return tk::listed_before(a.folder.name, b.folder.name); });
    for (auto& k : kept) {
        k.folder.has_sub_folders = has_any_sub_folder(k.folder.path);
        out.folders.push_back(std::move(k.folder));
    }
    return out;
}

}  // namespace zelvo::ui
