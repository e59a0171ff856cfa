// The program's one main window: it owns the state the wizard pages share for as long as the
// program runs, fits itself to the display, builds the header and the five pages once, starts the
// update check and switches pages by name.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/constants.h"
#include "media/engine/run_settings.h"
#include "platform/platform.h"
#include "run/shared_state.h"
#include "ui/shell/app_handle.h"
#include "ui/shell/background_thread.h"
#include "ui/shell/encoder_services.h"
#include "ui/shell/page.h"
#include "ui/shell/tool_check.h"
#include "ui/widgets/frames.h"
#include "ui/widgets/windows.h"

namespace zelvo::tk {
class Interp;
}

namespace zelvo::ui {

// What the window relies on from outside; the defaults are the program's own. Tests replace them.
struct AppOptions {
    // The program's entry gives the update check; a window built without one checks nothing.
    UpdateCheckFn update_check;
    ToolPaths tool_paths{EXIFTOOL_PATH(), FFMPEG_PATH(), FFPROBE_PATH()};
    ToolLookup tool_lookup = system_tool_lookup();
    EncoderServices encoders = default_encoder_services();
    // The roots of the folder trees, read once when each tree is built.
    std::function<std::vector<platform::Drive>()> list_drives = platform::list_drives;
};

using run::PathList;

class ZelvorantApp {
public:
    // On the Tk interpreter of the calling thread, with the program's own services.
    ZelvorantApp();
    explicit ZelvorantApp(AppOptions options);
    ZelvorantApp(tk::Interp& in, AppOptions options);
    ~ZelvorantApp();
    ZelvorantApp(const ZelvorantApp&) = delete;
    ZelvorantApp& operator=(const ZelvorantApp&) = delete;

    MainWindow& window() { return window_; }
    tk::Interp& interp() const { return *interp_; }
    const AppOptions& options() const { return options_; }

    // Raises the page, hides the header on the welcome page and otherwise shows it with the
    // step marked, then lets the page refresh itself.
    void show_frame(const std::string& page_name);
    void update_header_nav(const std::string& current_page);

    // Pixels of height the pages get inside the window.
    int page_area_height() const;
    // Keeps the window's minimum size at what the largest page needs to show every control
    // whole; pages whose content grows call it again.
    void keep_pages_whole();

    // True while a direct child top-level window of the main window is open (message boxes and
    // tooltips are not).
    bool popup_open() const;

    // True once the user has closed the window while work was in progress.
    bool closing() const { return closing_; }

    // Scan and run threads hold one of these while they work. Closing the window then cancels
    // the work and waits for every holder to let go before the window goes, so no half-written
    // output is left behind.
    std::shared_ptr<void> hold_work();
    int active_work() const { return work_->load(); }
    // Set once the user has asked to close the window; threads that are not cancelled by
    // cancel_requested (the size total) stop on it.
    std::shared_ptr<const std::atomic<bool>> closing_signal() const { return closing_signal_; }

    // ---- Palette
    std::string mode = "light";
    const Palette& colors;

    // ---- Shared wizard state
    std::vector<std::string> input_folders;
    std::optional<std::string> output_folder;
    std::shared_ptr<const RunSettings> settings;  // null until the first Start Processing
    std::atomic<std::uint64_t> total_input_img_size{0};
    std::atomic<std::uint64_t> total_input_vid_size{0};
    std::map<std::string, std::string> folder_ui_map;  // input folder -> path of its label
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> paused{false};
    run::RememberedAnswer missing_date_action;  // "inject", "ignore" or "skip"
    PathList failed_injection_files;
    std::string unsupported_action = "skip";          // "copy" or "skip"
    std::shared_ptr<const std::vector<std::string>> conflict_skipped_files =
        std::make_shared<const std::vector<std::string>>();
    const std::string ffmpeg_path;
    bool use_advanced_encoders = false;
    bool encoder_checked = false;

    // ---- Structure
    Frame header;
    Frame container;
    std::map<std::string, std::unique_ptr<Page>> frames;
    BackgroundThread update_thread;

private:
    void fit_to_display();
    void focus_shown_page(int tries);
    void on_close_request();
    void finish_close_when_idle();

    tk::Interp* interp_;
    AppOptions options_;
    MainWindow window_;
    std::shared_ptr<std::atomic<int>> work_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> closing_signal_ = std::make_shared<std::atomic<bool>>(false);
    bool closing_ = false;
    std::string shown_page_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::ui
