#include "run/manual_fixes.h"

#include <chrono>
#include <optional>

#include "base/log.h"
#include "media/engine/output_layout.h"
#include "media/engine/source_records.h"
#include "run/progress_texts.h"

namespace zelvo::run {

int run_manual_fixes(const std::string& output_folder,
                     const std::vector<std::pair<std::string, std::string>>& manual_data, PathList& failed,
                     const std::function<void(const ManualFixStep&)>& on_step) {
    std::optional<SourceRecords> records;
    if (!output_folder.empty()) records.emplace(output_folder);
    int written = 0;
    const int total = static_cast<int>(manual_data.size());
    int counter = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [path, date] : manual_data) {
        ++counter;
        std::string name = last_component(path);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
