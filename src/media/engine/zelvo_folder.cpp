#include "media/engine/zelvo_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/engine/output_file.h"
#include "media/engine/source_records.h"
#include "platform/platform.h"

namespace zelvo {

namespace {

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Why the program cannot create and remove a file in `folder`, in the system's words.
std::optional<std::string> cannot_write(const std::string& folder) {
    std::string error;
    auto probe = TempOutput::create(folder, ".probe", &error);
    if (!probe) return "The program cannot create a file in this ZelvoFolder: " + error;
    std::error_code ec;
    std::filesystem::remove(fs_path(probe->path()), ec);
    if (ec) return "The program cannot remove a file it made in this ZelvoFolder: " + probe->path() + ": " + ec.message();
    return std::nullopt;
}

std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The nearest folder that holds `folder` (which may not be there yet) in the real tree, links
// resolved, and that a run holds.
std::optional<std::string> held_folder_around(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::weakly_canonical(fs_path(folder), ec);
    if (ec) return std::nullopt;
    while (at.has_relative_path()) {
        at = at.parent_path();
        if (held_by_a_run(utf8(at))) return utf8(at);
    }
    return std::nullopt;
}

// A folder below `folder` that a run holds. Links to folders are not followed, nor are pseudo
// file systems entered: the walk ends with the tree.
std::optional<std::string> held_folder_inside(const std::string& folder) {
    namespace fs = std::filesystem;
    const std::vector<std::string> pseudo = platform::pseudo_file_system_mounts();
    std::vector<fs::path> pending{fs_path(folder)};
    while (!pending.empty()) {
        const fs::path dir = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code eec;
            if (!it->is_directory(eec) || it->is_symlink(eec) ||
                std::binary_search(pseudo.begin(), pseudo.end(), it->path().string()))
                continue;
            if (held_by_a_run(utf8(it->path()))) return utf8(it->path());
            pending.push_back(it->path());
        }
    }
    return std::nullopt;
}

}  // namespace

bool held_by_a_run(const std::string& folder) { return platform::FolderLock::taken(folder, ZELVO_LOCK_NAME); }

std::unique_ptr<ZelvoFolderClaim> ZelvoFolderClaim::take(const std::string& folder, std::string* refusal) {
    const auto refuse = [&](std::string why) {
        if (refusal) *refusal = std::move(why);
        return nullptr;
    };
    // Nothing is made in a folder that another run holds.
    if (auto around = held_folder_around(folder)) return refuse(ZELVO_FOLDER_AROUND_BUSY + std::string(": ") + *around);
    std::error_code ec;
    const auto path = fs_path(folder);
    if (!std::filesystem::is_directory(path, ec)) {
        std::filesystem::create_directories(path, ec);
        if (ec) return refuse("The ZelvoFolder cannot be created: " + folder + ": " + ec.message());
    }
    auto lock = platform::FolderLock::take(folder, ZELVO_LOCK_NAME);
    if (lock.outcome == platform::FolderLock::Outcome::Taken) return refuse(ZELVO_FOLDER_BUSY + std::string(": ") + folder);
    if (lock.outcome == platform::FolderLock::Outcome::Failed) {
        // Most often a folder the program cannot write: said as such.
        if (auto why = cannot_write(folder)) return refuse(*why);
        return refuse("The ZelvoFolder cannot be locked for this run: " + lock.error);
    }
    // Checked once this run holds its own folder: of two runs that start together, the later
    // to look sees the other.
    if (auto around = held_folder_around(folder)) return refuse(ZELVO_FOLDER_AROUND_BUSY + std::string(": ") + *around);
    if (auto inside = held_folder_inside(folder)) return refuse(ZELVO_FOLDER_INSIDE_BUSY + std::string(": ") + *inside);
    if (auto why = cannot_write(folder)) return refuse(*why);
    if (auto why = record_file_problem(folder)) return refuse(*why);
    return std::unique_ptr<ZelvoFolderClaim>(new ZelvoFolderClaim(std::move(lock.lock)));
}

std::optional<std::string> zelvo_folder_refusal(const std::string& folder) {
    std::string why;
    if (ZelvoFolderClaim::take(folder, &why)) return std::nullopt;
    return why;
}

}  // namespace zelvo
