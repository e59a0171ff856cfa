#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace zelvo::test {

// Collects the bare messages of the program logger (or of the logger given) while it lives.
class LogCapture {
public:
    LogCapture();
    explicit LogCapture(zelvo::log::Logger& logger);
    ~LogCapture();
    std::vector<std::string> messages() const;
    std::vector<zelvo::log::Record> records() const;
    bool contains(const std::string& message) const;

private:
    struct Sink;
    zelvo::log::Logger& logger_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace zelvo::test
