#include "media/engine/input_walk.h"

#include <algorithm>
#include <filesystem>

#include "base/helpers.h"

namespace zelvo {

namespace fs = std::filesystem;

namespace {

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;  // names of the sub-folders to enter
};

bool list_folder(const std::string& folder, const std::vector<std::string>& pseudo_mounts, Listing& out) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        std::error_code dec;
        if (entry.is_directory(dec)) {
            std::error_code lec;
            if (entry.is_symlink(lec)) continue;
            if (std::binary_search(pseudo_mounts.begin(), pseudo_mounts.end(), join_path(folder, name))) continue;
            out.folders.push_back(std::move(name));
        } else {
            out.files.push_back(std::move(name));
        }
    }
    // An error half-way through a listing keeps what was listed before it.
    return true;
}

}  // namespace

bool walk_input_folder(const std::string& top, const WalkVisitor& visit, const std::vector<std::string>& pseudo_mounts) {
    std::vector<std::string> sorted_mounts = pseudo_mounts;
    std::sort(sorted_mounts.begin(), sorted_mounts.end());

    Listing first;
    if (top.empty() || !list_folder(top, sorted_mounts, first)) return false;
    if (!visit(top, first.files)) return true;

    // Folders still to visit, the next one at the back.
    std::vector<std::string> pending;
    for (auto it = first.folders.rbegin(); it != first.folders.rend(); ++it) pending.push_back(join_path(top, *it));
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        Listing listing;
        if (!list_folder(folder, sorted_mounts, listing)) continue;
        if (!visit(folder, listing.files)) return true;
        for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it)
            pending.push_back(join_path(folder, *it));
    }
    return true;
}

}  // namespace zelvo
