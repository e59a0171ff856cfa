/*
 * Compares the file system as it stands with what the run noted earlier. Single files are judged
 * by size and modification time, and the input trees by walking them again and looking each path
 * up in the set of those already met. A new folder is reported once and then covers whatever the
 * walk finds beneath it.
 */
#include "run/end_check.h"

#include <algorithm>

#include "base/helpers.h"
#include "media/engine/input_walk.h"

namespace zelvo::run {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // Taking the character as unsigned char matters: std::tolower is undefined for the negative
    // values that non-ASCII bytes can have as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// True when `path` lies below `folder`, as the walk builds paths from it.
bool below(const std::string& path, const std::string& folder) {
    const std::string inside = join_path(folder, "");
    return path.size() > inside.size() && path.compare(0, inside.size(), inside) == 0;
}

}  // namespace

bool never_handled(std::string_view filename) {
    const std::string l = lower(filename);
    return l == "thumbs.db" || l == "desktop.ini";
}

bool changed_since(const std::string& path, const platform::FileState& read) {
    const auto now = platform::file_state(path);
    // No state means the file is gone or unreadable, which counts as unchanged here;
    // changed_since_published treats the same case as a change.
    return now && (now->size != read.size || now->mtime != read.mtime);
}

bool changed_since_published(const std::string& path, const platform::FileState& published) {
    const auto now = platform::file_state(path);
    return !now || now->size != published.size || now->mtime != published.mtime;
}

std::vector<std::string> entries_appeared(const std::vector<std::string>& tops, const MetEntries& met) {
    std::vector<std::string> found;
    std::vector<std::string> new_folders;  // each named already, and with it everything below it
    const auto named = [&](const std::string& path) {
        if (met.count(path)) return true;
        return std::any_of(new_folders.begin(), new_folders.end(),
                           [&](const std::string& folder) { return below(path, folder); });
    };
    for (const auto& top : tops) {
        walk_input_folder(
            top,
            [&](const std::string& folder, const std::vector<std::string>& files) {
                // With a new folder "a" holding "a/b", only "a" is reported: "a/b" is found to lie
                // below it. This relies on the walk visiting a folder before its sub-folders.
                // Files in a new folder are not listed one by one.
                if (!met.count(folder)) {
                    if (!named(folder)) {
                        found.push_back(folder);
                        new_folders.push_back(folder);
                    }
                    return true;
                }
                for (const auto& name : files) {
                    std::string path = join_path(folder, name);
                    if (!met.count(path) && !never_handled(name)) found.push_back(std::move(path));
                }
                return true;
            },
            {},
            [&](const WalkIssue& issue) {
                if (!named(issue.path)) found.push_back(issue.path);
            });
    }
    return found;
}

}  // namespace zelvo::run
