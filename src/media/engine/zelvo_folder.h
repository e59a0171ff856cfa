// Whether a ZelvoFolder can take a run now, and a run's hold on it. One run at a time writes a
// ZelvoFolder: a second one would take the first one's half-written files for the leftovers of a
// killed run and remove them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_lock.h"

namespace zelvo {

// The lock file's name in the ZelvoFolder. Never the name of an output, nor a leftover.
inline constexpr std::string_view ZELVO_LOCK_NAME = ".zelvorant_lock";
inline constexpr const char* ZELVO_FOLDER_BUSY = "Another Zelvorant run is using this ZelvoFolder";
inline constexpr const char* ZELVO_FOLDER_INSIDE_BUSY = "Another Zelvorant run is using a ZelvoFolder inside this one";
inline constexpr const char* ZELVO_FOLDER_AROUND_BUSY = "Another Zelvorant run is using a ZelvoFolder that holds this one";

// A run's hold on its ZelvoFolder, from take() until it goes away; the system lets go of it when
// the program dies.
class ZelvoFolderClaim {
public:
    // Makes `folder` when it is missing and takes its lock; then checks that no other run holds a
    // folder around it or inside it, that a file can be created and removed in it and that its
    // record file can be used. None, with `refusal` saying why in words for the user, when any of
    // that fails.
    static std::unique_ptr<ZelvoFolderClaim> take(const std::string& folder, std::string* refusal);

private:
    explicit ZelvoFolderClaim(std::unique_ptr<platform::FolderLock> lock) : lock_(std::move(lock)) {}
    std::unique_ptr<platform::FolderLock> lock_;
};

// True when a run holds `folder` as its ZelvoFolder now: for any folder below the caller's own
// ZelvoFolder, another run. Its files are that run's: no other run clears or counts them.
bool held_by_a_run(const std::string& folder);

// Why a run could not take `folder` now (ZelvoFolderClaim::take, the lock let go at once); none
// when it could.
std::optional<std::string> zelvo_folder_refusal(const std::string& folder);

}  // namespace zelvo
