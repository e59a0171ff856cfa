#include "media/engine/zelvo_folder.h"

#include <filesystem>
#include <system_error>

#include "media/engine/output_file.h"
#include "media/engine/source_records.h"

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

}  // namespace

std::unique_ptr<ZelvoFolderClaim> ZelvoFolderClaim::take(const std::string& folder, std::string* refusal) {
    const auto refuse = [&](std::string why) {
        if (refusal) *refusal = std::move(why);
        return nullptr;
    };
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
