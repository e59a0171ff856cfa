#include "media/engine/left_out_files.h"

#include <memory>
#include <mutex>
#include <unordered_set>

namespace zelvo {

bool left_out_by_choice(const RunSettings& settings, const std::string& input_path) {
    const auto& list = settings.conflict_skipped_files;
    if (!list || list->empty()) return false;
    static std::mutex mutex;
    // The list is never changed once made: the set stays valid while the list it was read from lives.
    static std::weak_ptr<const std::vector<std::string>> read_from;
    static std::shared_ptr<const std::unordered_set<std::string>> set;
    std::shared_ptr<const std::unordered_set<std::string>> names;
    {
        std::lock_guard lock(mutex);
        if (read_from.lock() != list) {
            set = std::make_shared<const std::unordered_set<std::string>>(list->begin(), list->end());
            read_from = list;
        }
        names = set;
    }
    return names->count(input_path) > 0;
}

}  // namespace zelvo
