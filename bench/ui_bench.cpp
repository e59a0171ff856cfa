// How long the window takes with large inputs: the duplicate-name dialog opened with 2,000
// groups (from the call until the window is drawn and idle), and a scroll of its list to the end.
// Needs a display; `make bench` runs it under Xvfb.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/constants.h"
#include "tk/interp.h"
#include "ui/selection/conflict_resolution_dialog.h"
#include "ui/widgets/windows.h"

using namespace zelvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int GROUPS = 2000;
constexpr int GROUPS_PER_FOLDER = 10;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Folders of a phone's camera roll, each with photo pairs (JPG and HEIC) and now and then a
// video pair or a group of three.
ui::ConflictMap make_map() {
    ui::ConflictMap map;
    for (int g = 0; g < GROUPS;) {
        std::string folder = "/home/user/Phone Backup/DCIM/Camera/" + std::to_string(100 + g / GROUPS_PER_FOLDER) + "APPLE";
        std::vector<ui::ConflictGroup> groups;
        for (int i = 0; i < GROUPS_PER_FOLDER && g < GROUPS; ++i, ++g) {
            std::string base = folder + "/IMG_" + std::to_string(1000 + g);
            if (g % 7 == 0) groups.push_back({"vid", {base + ".MOV", base + ".mp4"}});
            else if (g % 5 == 0) groups.push_back({"img", {base + ".JPG", base + ".HEIC", base + ".png"}});
            else groups.push_back({"img", {base + ".JPG", base + ".HEIC"}});
        }
        map.emplace_back(folder, std::move(groups));
    }
    return map;
}

}  // namespace

int main() {
    auto started = tk::Interp::create({.argv0 = "zelvo_ui_bench"});
    if (!started.interp) {
        std::cerr << "zelvo_ui_bench: no display (" << started.error << ")\n";
        return 1;
    }
    tk::Interp& in = *started.interp;
    const auto map = make_map();
    double open_s = 0, fill_s = 0, stall_s = 0, scroll_s = 0;
    {
        ui::MainWindow root(in, {.title = "Zelvorant", .width = 1000, .height = 750});
        in.update();

        // Opened: the window is drawn with its first groups and takes events.
        const auto t0 = Clock::now();
        ui::ConflictResolutionDialog dialog(root, map, WIN11_COLORS.at("light"));
        in.update_idletasks();
        open_s = seconds_since(t0);

        // The rest fills in between the window's events; a timer every 10 ms shows how long the
        // window went without handling one.
        auto last = Clock::now();
        double longest = 0;
        std::function<void()> beat = [&] {
            longest = std::max(longest, seconds_since(last));
            last = Clock::now();
            in.after(10, beat);
        };
        in.after(10, beat);
        while (!dialog.list_filled()) in.do_one_event(true);
        in.update();
        fill_s = seconds_since(t0);
        stall_s = longest;

        const auto t1 = Clock::now();
        dialog.scroll.scroll_to(1.0);
        in.update();
        scroll_s = seconds_since(t1);
        dialog.on_cancel();
        root.destroy();
    }
    started.interp.reset();

    std::printf("%-44s %12.3f\n", "duplicate-name dialog, 2000 groups: open", open_s);
    std::printf("%-44s %12.3f\n", "duplicate-name dialog: every group in place", fill_s);
    std::printf("%-44s %12.3f\n", "duplicate-name dialog: longest wait for events", stall_s);
    std::printf("%-44s %12.3f\n", "duplicate-name dialog: scroll to the end", scroll_s);
    std::printf("conflict_dialog_2000_groups_s=%.3f\n", open_s);
    return 0;
}
