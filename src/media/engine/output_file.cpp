// The parts of a temporary output that are the same on every system.
#include "media/engine/output_file.h"

#include <filesystem>
#include <random>
#include <string_view>
#include <utility>

#include "platform/disk_events.h"

namespace zelvo {

namespace {
// random_path() builds names from these four constants and is_our_temporary_name() recognises them
// by the same ones, so a change here makes files left by earlier runs unrecognisable.
constexpr std::string_view TEMP_PREFIX = ".zelvo-";
constexpr std::string_view TEMP_MARK = ".part";
constexpr size_t TAG_LENGTH = 10;
constexpr std::string_view TAG_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

bool is_our_temporary_name(std::string_view name) {
    if (name.substr(0, TEMP_PREFIX.size()) != TEMP_PREFIX) return false;
    name.remove_prefix(TEMP_PREFIX.size());
    // Guards the substr() at the end, which throws when its start lies past the end of the name.
    // With the prefix gone, at least 10 + 5 characters must remain: "abcde12345.part.jpg" passes,
    // "abc.part" does not.
    if (name.size() < TAG_LENGTH + TEMP_MARK.size()) return false;
    for (char c : name.substr(0, TAG_LENGTH))
        if (TAG_ALPHABET.find(c) == std::string_view::npos) return false;
    return name.substr(TAG_LENGTH, TEMP_MARK.size()) == TEMP_MARK;
}

// The source is left with an empty path, so its destructor removes nothing.
TempOutput::TempOutput(TempOutput&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempOutput& TempOutput::operator=(TempOutput&& other) noexcept {
    if (this != &other) {
        // The file held so far is removed before the new one is taken over; without the self check
        // an object would delete its own file.
        discard();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempOutput::~TempOutput() { discard(); }

std::string TempOutput::random_path(const std::string& base, const std::string& suffix) {
    // One generator per thread needs no lock. A tag may still repeat, so create() relies on
    // exclusive creation and tries again.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, TAG_ALPHABET.size() - 1);
    std::string tag;
    for (size_t i = 0; i < TAG_LENGTH; ++i) tag += TAG_ALPHABET[pick(gen)];
    return base + std::string(TEMP_PREFIX) + tag + std::string(TEMP_MARK) + suffix;
}

TempOutput::Publish TempOutput::replace(const std::string& final_path, const platform::FileState& expected,
                                        std::string* error, bool durable) {
    if (path_.empty()) {
        if (error) *error = "nothing to publish";
        return Publish::Failed;
    }
    platform::note_disk_event(platform::DiskEvent::Replacing, final_path);
    if (!durable && !flush_content(error)) return Publish::Failed;
    // Looked at last thing before the move: only the file that was found unfinished is replaced.
    const auto now = platform::file_state(final_path);
    // A final name that has vanished counts as Taken as well. `path_` stays set, so the temporary
    // file is still removed with the object.
    if (!now || *now != expected) return Publish::Taken;
    if (!move_over(final_path, error)) return Publish::Failed;
    platform::note_disk_event(platform::DiskEvent::NameGiven, final_path);
    return Publish::Done;
}

}  // namespace zelvo
