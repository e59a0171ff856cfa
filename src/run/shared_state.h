// State the window and the run thread share: the remembered missing-date answer and the list of
// copies still without a capture date. Each guards itself, since the GUI thread writes what the
// run thread reads.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::run {

// The answer to the missing-date question the user chose to keep for the rest of a run.
class RememberedAnswer {
public:
    RememberedAnswer& operator=(std::string action);
    std::optional<std::string> get() const;
    bool has_value() const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::optional<std::string> action_;
};

// Output paths of copies still without a capture date.
class PathList {
public:
    void add(std::string path);
    // Removes the first entry equal to `path`; false when there is none.
    bool remove_first(const std::string& path);
    std::vector<std::string> snapshot() const;
    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
};

}  // namespace zelvo::run
