/*
 * Attaches a sink to a logger for as long as the capture lives and hands out copies of its
 * records, taken under the sink's lock, so callers can go through them while other threads keep
 * logging.
 */
#include "support/log_capture.h"

#include <algorithm>

namespace zelvo::test {

struct LogCapture::Sink : zelvo::log::Handler {
    mutable std::mutex mutex;
    std::vector<zelvo::log::Record> records;
    void emit(const zelvo::log::Record& r) override {
        std::lock_guard lock(mutex);
        records.push_back(r);
    }
};

LogCapture::LogCapture() : LogCapture(zelvo::log::logger()) {}
LogCapture::LogCapture(zelvo::log::Logger& logger) : logger_(logger), sink_(std::make_shared<Sink>()) {
    logger_.add_handler(sink_);
}
LogCapture::~LogCapture() { logger_.remove_handler(sink_); }

std::vector<zelvo::log::Record> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (auto& r : records()) out.push_back(r.message);
    return out;
}

// Compares whole messages: "disk" does not match "disk full".
bool LogCapture::contains(const std::string& message) const {
    auto m = messages();
    return std::find(m.begin(), m.end(), message) != m.end();
}

}  // namespace zelvo::test
