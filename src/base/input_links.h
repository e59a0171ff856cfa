// Which links among the input folders' entries are followed: only those whose target lies inside
// one of the input folders. A received folder can hold links to the user's other files or to the
// program's own /proc entries; copied into the output folder they would leave the machine with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelvo {

class InputLinkRule {
public:
    // The input folders as the user chose them; their canonical paths (links resolved) are taken
    // once, here. An input folder that cannot be resolved holds no link target.
    explicit InputLinkRule(const std::vector<std::string>& input_folders);

    // True when `path` is a link whose target, links resolved all the way, lies in none of the
    // input folders. A link that cannot be resolved (its target gone, a loop) is not one: it
    // leads nowhere and is no regular file either. Anything that is not a link is never one.
    bool leads_outside(const std::string& path) const;

    // True when `real_path`, a path with its links already resolved, lies in one of the input
    // folders.
    bool holds(const std::string& real_path) const;

private:
    std::vector<std::filesystem::path> roots_;
};

// "Skipped (link outside the input folders): {path}"
std::string link_outside_line(const std::string& path);

}  // namespace zelvo
