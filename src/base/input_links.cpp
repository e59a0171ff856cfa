/*
 * Resolves the input folders once into canonical roots, then tests whether a link's canonical
 * target lies under one of them. Both sides must be canonical, because the comparison is purely
 * textual and would not see through a link or "..". With no resolvable root, every link that
 * resolves counts as leading outside.
 */
#include "base/input_links.h"

#include <algorithm>

namespace zelvo {

namespace fs = std::filesystem;

namespace {

// Compares whole path parts, not characters, so "/in/ab" does not lie in "/in/a"; a root lies in
// itself.
bool lies_in(const fs::path& target, const fs::path& root) {
    auto t = target.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++t) {
        if (r->empty()) continue;  // the empty last part of a root that ends in a separator
        if (t == target.end() || *t != *r) return false;
    }
    return true;
}

}  // namespace

InputLinkRule::InputLinkRule(const std::vector<std::string>& input_folders) {
    for (const auto& folder : input_folders) {
        std::error_code ec;
        fs::path root = fs::canonical(fs::path(folder), ec);
        if (!ec) roots_.push_back(std::move(root));
    }
}

bool InputLinkRule::leads_outside(const std::string& path) const {
    const fs::path p = fs::path(path);
    std::error_code ec;
    // symlink_status looks at the link itself; status would follow it and never report a link.
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return false;
    const fs::path target = fs::canonical(p, ec);
    if (ec) return false;
    return !holds(target.string());
}

bool InputLinkRule::holds(const std::string& real_path) const {
    const fs::path target = fs::path(real_path);
    return std::any_of(roots_.begin(), roots_.end(), [&](const fs::path& root) { return lies_in(target, root); });
}

std::string link_outside_line(const std::string& path) { return "Skipped (link outside the input folders): " + path; }

}  // namespace zelvo
