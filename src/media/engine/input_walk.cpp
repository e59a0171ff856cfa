/*
 * Walks a folder tree without recursion, handing the file names of each folder it lists to a
 * visitor and odd entries to an optional issue callback. One step sorts a folder's entries into
 * files and sub-folder names; the walk then visits the files and puts the sub-folders on a stack
 * of paths. The mounts are sorted once at the start, because the listing step looks them up by
 * binary search. A folder that cannot be opened makes the walk return false only at the top;
 * deeper down it is reported and passed over.
 */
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

void report(const WalkIssueVisitor& issue, WalkIssue::Kind kind, const std::string& path, const std::error_code& ec) {
    if (issue) issue({kind, path, ec ? ec.message() : std::string()});
}

bool list_folder(const std::string& folder, const std::vector<std::string>& pseudo_mounts, Listing& out,
                 const WalkIssueVisitor& issue) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) {
        report(issue, WalkIssue::Kind::Unreadable, folder, ec);
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        const std::string path = join_path(folder, name);
        // The entry's own status, read now: a folder that may be listed but not entered gives
        // names whose status cannot be read.
        std::error_code sec;
        const fs::file_status own = fs::symlink_status(fs::path(path), sec);
        if (sec) {
            report(issue, WalkIssue::Kind::Unreadable, path, sec);
            continue;
        }
        // For a link the target decides the kind; for anything else the entry's own status already
        // does.
        fs::file_status target = own;
        if (fs::is_symlink(own)) {
            std::error_code tec;
            target = fs::status(fs::path(path), tec);
            // A dangling link is no read error: its target has the type not_found, fails both
            // tests below and is reported as NotRegular.
            if (tec && tec != std::errc::no_such_file_or_directory) {
                report(issue, WalkIssue::Kind::Unreadable, path, tec);
                continue;
            }
        }
        if (fs::is_directory(target)) {
            // Its files may lie anywhere, or be reached twice: named, never entered.
            if (fs::is_symlink(own)) {
                report(issue, WalkIssue::Kind::LinkToFolder, path, {});
                continue;
            }
            // Whole path texts are compared, so a mount matches only when the walk spells it the
            // same way; it is passed over without an issue.
            if (std::binary_search(pseudo_mounts.begin(), pseudo_mounts.end(), path)) continue;
            out.folders.push_back(std::move(name));
        } else if (fs::is_regular_file(target)) {
            out.files.push_back(std::move(name));
        } else {
            report(issue, WalkIssue::Kind::NotRegular, path, {});
        }
    }
    // An error half-way through a listing keeps what was listed before it, and is named.
    if (ec) report(issue, WalkIssue::Kind::Unreadable, folder, ec);
    return true;
}

}  // namespace

bool walk_input_folder(const std::string& top, const WalkVisitor& visit, const std::vector<std::string>& pseudo_mounts,
                       const WalkIssueVisitor& issue) {
    std::vector<std::string> sorted_mounts = pseudo_mounts;
    std::sort(sorted_mounts.begin(), sorted_mounts.end());

    Listing first;
    if (top.empty()) {
        report(issue, WalkIssue::Kind::Unreadable, top, std::make_error_code(std::errc::no_such_file_or_directory));
        return false;
    }
    if (!list_folder(top, sorted_mounts, first, issue)) return false;
    // A visitor that stops the walk is a normal end, hence true; false is kept for a top that
    // cannot be listed.
    if (!visit(top, first.files)) return true;

    // Folders still to visit, the next one at the back.
    std::vector<std::string> pending;
    // Pushed in reverse because the next folder is taken from the back: sub-folders a, b go in as
    // b, a, so a comes out first, and its own sub-folders then land above b and are visited before
    // it.
    for (auto it = first.folders.rbegin(); it != first.folders.rend(); ++it) pending.push_back(join_path(top, *it));
    while (!pending.empty()) {
        std::string folder = std::move(pending.back());
        pending.pop_back();
        Listing listing;
        if (!list_folder(folder, sorted_mounts, listing, issue)) continue;
        if (!visit(folder, listing.files)) return true;
        for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it)
            pending.push_back(join_path(folder, *it));
    }
    return true;
}

}  // namespace zelvo
