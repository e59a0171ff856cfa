// A disk described by names, for the rules that ask it where folders really are: the folders that
// exist, links (a path standing for another) and bind mounts (a folder shown at a second path).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "ui/selection/folder_key.h"

namespace zelvo::ui::test {

struct FakeDisk {
    std::set<std::string> folders;              // real paths of the folders that exist
    std::map<std::string, std::string> links;   // link -> its target
    std::map<std::string, std::string> binds;   // mount point -> the folder shown there

    // `path` with the first entry of `table` that it is or lies in replaced by that entry's value,
    // until none applies.
    static std::string through(std::string path, const std::map<std::string, std::string>& table) {
        for (int round = 0; round < 8; ++round) {
            bool changed = false;
            for (const auto& [from, to] : table) {
                if (path == from || path.rfind(from + "/", 0) == 0) {
                    path = to + path.substr(from.size());
                    changed = true;
                    break;
                }
            }
            if (!changed) break;
        }
        return path;
    }

    // The folder a path names on the disk, as device and inode tell it; none when it does not exist.
    std::optional<std::string> identity(const std::string& path) const {
        const std::string real = through(through(path, links), binds);
        if (!folders.count(real)) return std::nullopt;
        return real;
    }

    FolderLookup lookup() const {
        return {[this](const std::string& p) { return std::optional<std::string>(through(p, links)); },
                [this](const std::string& a, const std::string& b) {
                    auto ia = identity(a);
                    return ia && ia == identity(b);
                }};
    }
};

}  // namespace zelvo::ui::test
