// The parts of a temporary output that are the same on every system.
#include "media/engine/output_file.h"

#include <filesystem>
#include <random>
#include <string_view>
#include <utility>

namespace zelvo {

namespace {
constexpr std::string_view TEMP_PREFIX = ".zelvo-";
constexpr std::string_view TEMP_MARK = ".part";
constexpr size_t TAG_LENGTH = 10;
constexpr std::string_view TAG_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

bool is_our_temporary_name(std::string_view name) {
    if (name.substr(0, TEMP_PREFIX.size()) != TEMP_PREFIX) return false;
    name.remove_prefix(TEMP_PREFIX.size());
    if (name.size() < TAG_LENGTH + TEMP_MARK.size()) return false;
    for (char c : name.substr(0, TAG_LENGTH))
        if (TAG_ALPHABET.find(c) == std::string_view::npos) return false;
    return name.substr(TAG_LENGTH, TEMP_MARK.size()) == TEMP_MARK;
}

int remove_our_temporaries(const std::string& folder) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code eec;
        if (it->is_directory(eec) || !is_our_temporary_name(it->path().filename().string())) continue;
        if (fs::remove(it->path(), eec)) ++removed;
    }
    return removed;
}

TempOutput::TempOutput(TempOutput&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempOutput& TempOutput::operator=(TempOutput&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempOutput::~TempOutput() { discard(); }

std::string TempOutput::random_path(const std::string& base, const std::string& suffix) {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, TAG_ALPHABET.size() - 1);
    std::string tag;
    for (size_t i = 0; i < TAG_LENGTH; ++i) tag += TAG_ALPHABET[pick(gen)];
    return base + std::string(TEMP_PREFIX) + tag + std::string(TEMP_MARK) + suffix;
}

}  // namespace zelvo
