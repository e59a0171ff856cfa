// The window that offers a newer version: download it through the version file's link, go to the
// store page, or skip. Nobody waits for it; each button does its work and closes the window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/constants.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/windows.h"
#include "updater/update_settings.h"

namespace zelvo::updater {

// Gives a new dialog the program's icon; may be empty.
using IconFunc = std::function<void(const ui::Window& window)>;

inline constexpr const char* STORE_USER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";
inline constexpr std::chrono::seconds STORE_TIMEOUT{3};

class UpdateAvailableDialog {
public:
    // Builds and shows the dialog over `master` and returns at once. The dialog lives as long as
    // its window; the pointer is only for whoever wants to look at it.
    static std::shared_ptr<UpdateAvailableDialog> open(const ui::Widget& master, const std::string& current_version,
                                                       const std::string& latest_version,
                                                       const std::string& release_url, const Palette& colors,
                                                       const IconFunc& icon_func, const ButtonStyle& btn_style,
                                                       UpdateSettings settings = {});

    // "Download Update": logs the click, opens the link only when it is an https:// address, closes.
    void open_link(const std::string& url);
    // "Download from Microsoft Store": the store page when it answers 200, else the maker's site.
    void open_store_link();

    ui::Toplevel win;
    ui::Button btn_download, btn_store, btn_skip;

private:
    explicit UpdateAvailableDialog(UpdateSettings settings) : settings_(std::move(settings)) {}
    void build(const ui::Widget& master, const std::string& current_version, const std::string& latest_version,
               const std::string& release_url, const Palette& colors, const IconFunc& icon_func,
               const ButtonStyle& btn_style);

    UpdateSettings settings_;
};

}  // namespace zelvo::updater
