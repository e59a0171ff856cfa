// The parts of a temporary output that are the same on every system.
#include "media/engine/output_file.h"

#include <random>
#include <utility>

namespace zelvo {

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
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, 35);
    std::string tag;
    for (int i = 0; i < 10; ++i) tag += ALPHABET[pick(gen)];
    return base + ".zelvo-" + tag + ".part" + suffix;
}

}  // namespace zelvo
