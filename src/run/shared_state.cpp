/*
 * Guards an optional answer and a list of paths for use from several threads. Each method holds
 * the object's own mutex for its whole body, and the getters return copies, so no reference to
 * guarded data gets out. Two calls in a row are not one step: call get() and test its result
 * rather than has_value() and then get().
 */
#include "run/shared_state.h"

#include <algorithm>

namespace zelvo::run {

RememberedAnswer& RememberedAnswer::operator=(std::string action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
    return *this;
}
std::optional<std::string> RememberedAnswer::get() const {
    std::lock_guard lock(mutex_);
    return action_;
}
bool RememberedAnswer::has_value() const {
    std::lock_guard lock(mutex_);
    return action_.has_value();
}
void RememberedAnswer::reset() {
    std::lock_guard lock(mutex_);
    action_.reset();
}

void PathList::add(std::string path) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(path));
}
// Of equal entries only the earliest goes: removing A from A, B, A leaves B, A.
bool PathList::remove_first(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), path);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}
std::vector<std::string> PathList::snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
}
void PathList::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}
std::size_t PathList::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace zelvo::run
