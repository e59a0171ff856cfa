// The input page: folders picked in the tree join the list of input folders under the nesting
// rules; the list shows their total size, worked out on a thread of its own; Next Step scans them
// on another thread behind a popup, asks about duplicate names and unsupported files, and moves
// on to the output page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/selection/file_system_tree.h"
#include "ui/selection/input_scan.h"
#include "ui/selection/scanning_popup.h"
#include "ui/shell/page.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/lists.h"

namespace zelvo::ui {

// The scanning popup stays up at least this long (a second), so it never just flickers; tests
// set 0 to meet the scan's hand-over while the popup is still being mapped.
void set_minimum_scan_popup_time(std::chrono::milliseconds t);

class Step1SelectInputs : public Page {
public:
    Step1SelectInputs(const Widget& parent, ZelvorantApp& controller);
    ~Step1SelectInputs() override;

    void add_folders();
    void remove_folder();
    void clear_list();
    void refresh_list();
    // Shows a size total when `scanned_folders` is still the list on the page.
    void _update_size_label(std::uint64_t total_size_bytes, const std::vector<std::string>& scanned_folders);

    void go_next();
    void cancel_scan();
    void finalize_scan(ScanResult result);

    std::optional<FileSystemTree> tree;
    ListBox listbox;
    // The whole path of an entry the list shortens, or whose end the list's edge cuts.
    std::shared_ptr<ToolTip> list_tip;
    ScrollBar list_scrollbar;
    Label lbl_total_size;
    Button btn_add, btn_remove, btn_clear, btn_next;
    std::unique_ptr<ScanningPopup> scan_popup;
    std::chrono::steady_clock::time_point scan_start_time;

    // One per press of Next Step: a cancelled scan keeps its own flag, so that nothing it still
    // finds or posts reaches a scan started after it.
    struct ScanGeneration {
        std::atomic<bool> cancelled{false};
    };

    // What the scan thread works on; it holds nothing of the page but the way back to it.
    struct ScanJob {
        std::weak_ptr<Step1SelectInputs*> page;
        std::shared_ptr<ScanGeneration> generation;
        std::vector<std::string> folders;
        std::shared_ptr<const std::atomic<bool>> closing;
        std::chrono::steady_clock::time_point start;
        std::shared_ptr<void> work_hold;
    };
    // The body of the scan thread: never touches Tk, only posts to the GUI thread.
    static void run_scan_thread(ScanJob job);

private:
    void start_size_total();
    std::optional<TipRow> list_tip_row(int y) const;

    std::shared_ptr<ScanGeneration> current_scan_;
    // Posted calls find the page through this; it goes with the page.
    std::shared_ptr<Step1SelectInputs*> self_ = std::make_shared<Step1SelectInputs*>(this);
};

}  // namespace zelvo::ui
