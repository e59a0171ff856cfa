/*
 * Writes dates typed by hand into their files, one after another, and returns how many writes
 * succeeded. Given an output folder, it first claims that folder and opens its records, and holds
 * both until it returns. A failed write is logged and the loop goes on; its path stays in
 * `failed`, while a success takes the path off.
 */
#include "run/manual_fixes.h"

#include <chrono>
#include <memory>
#include <optional>

#include "base/log.h"
#include "media/engine/output_layout.h"
#include "media/engine/source_records.h"
#include "media/engine/zelvo_folder.h"
#include "run/progress_texts.h"

namespace zelvo::run {

int run_manual_fixes(const std::string& output_folder,
                     const std::vector<std::pair<std::string, std::string>>& manual_data, PathList& failed,
                     const std::function<void(const ManualFixStep&)>& on_step) {
    // Held as a run's is: another run into the folder would take ExifTool's files for a killed
    // run's leftovers.
    std::unique_ptr<ZelvoFolderClaim> claim;
    // Declared after the claim, so it is destroyed first and the folder is still claimed while the
    // records close. Without an output folder it stays empty and the writes get a null pointer.
    std::optional<SourceRecords> records;
    if (!output_folder.empty()) {
        std::string refusal;
        claim = ZelvoFolderClaim::take(output_folder, &refusal);
        if (!claim) {
            log::logger().error("The dates typed were not written: " + refusal);
            return 0;
        }
        records.emplace(output_folder);
    }
    int written = 0;
    const int total = static_cast<int>(manual_data.size());
    int counter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [path, date] : manual_data) {
        ++counter;
        std::string name = last_component(path);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Called before the write, with a count from 1: at the third file, two are done and the
        // elapsed time covers just those two.
        if (on_step) on_step({counter, total, name, manual_fix_estimate(elapsed, counter, total)});
        if (inject_date_recorded(path, date, records ? &*records : nullptr).success) {
            ++written;
            log::logger().info("Fixed (Manual): " + name + " -> " + date);
            failed.remove_first(path);
        } else {
            log::logger().info("Failed (Manual): " + name);
        }
    }
    return written;
}

}  // namespace zelvo::run
