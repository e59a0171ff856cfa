// The header's step indicator as data: eight entries, the product name and the current step marked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::ui {

struct NavItem {
    std::string text;
    std::string key;
};

extern const std::vector<NavItem> NAV_ITEMS;

inline constexpr std::string_view NAV_FONT_FAMILY = "Segoe UI Variable Display";
inline constexpr int NAV_FONT_SIZE = 18;

// Whether the entry with `key` is drawn bold in the text colour while `current_page` is shown.
inline bool nav_item_marked(std::string_view key, std::string_view current_page) {
    return key == "LOGO" || key == current_page;
}

}  // namespace zelvo::ui
