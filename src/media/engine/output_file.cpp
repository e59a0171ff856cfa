// The parts of a temporary output that are the same on every system.
#include "media/engine/output_file.h"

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

}  // namespace zelvo
