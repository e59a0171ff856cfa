/*
 * Turns a message into a record and carries it from the logger it was made on up through the
 * parents, each passing it to its own handlers. The level test comes first, on the starting
 * logger, so a dropped message is neither escaped nor copied. Each logger's mutex guards its level
 * and handler list and is released before a handler or the parent is called. FdHandler formats the
 * record and writes it out under a separate lock.
 */
#include "base/log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#include "base/helpers.h"
#include "platform/platform.h"

namespace zelvo::log {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warning: return "WARNING";
        case Level::Error: return "ERROR";
        case Level::Critical: return "CRITICAL";
    }
    return "INFO";
}

Logger::Logger(std::string name, Logger* parent)
    : name_(std::move(name)), parent_(parent) {
    // A logger without a parent gets a level at once, so the upward search in level() ends there
    // at the latest; any other starts with none and inherits. With the root at WARNING (30), an
    // INFO record (20) on a fresh child is dropped.
    if (!parent_) level_ = Level::Warning;
}

void Logger::set_level(Level level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

Level Logger::level() const {
    {
        std::lock_guard lock(mutex_);
        if (level_) return *level_;
    }
    return parent_ ? parent_->level() : Level::Debug;
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(mutex_);
    // Removes every entry for this handler, so one added twice is gone after a single call; an
    // unknown handler changes nothing.
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

void Logger::clear_handlers() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

void Logger::log(Level level, std::string_view message) {
    if (level < this->level()) return;
    emit_record(level, escape_controls(message));
}

void Logger::log_lines(Level level, const std::vector<std::string>& lines) {
    if (level < this->level()) return;
    // An empty list still makes a record, with an empty message.
    std::string message;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) message += '\n';
        message += escape_controls(lines[i]);
    }
    emit_record(level, std::move(message));
}

void Logger::emit_record(Level level, std::string message) {
    Record record{name_, level, std::move(message), std::chrono::system_clock::now()};
    // Like the usual logging model: the level of the logger the record was made on decides,
    // the ancestors' levels do not; their handlers' levels do.
    for (Logger* l = this; l; l = l->propagate ? l->parent_ : nullptr) l->handle(record);
}

void Logger::handle(const Record& record) {
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        // Handlers run on this copy with the mutex free, so one that logs or changes the handler
        // list does not deadlock here. The shared pointers keep a handler alive through its emit
        // even when it is removed meanwhile, which means it may still get a record just after
        // remove_handler returns.
        handlers = handlers_;
    }
    for (auto& h : handlers) {
        if (record.level < h->level) continue;
        try {
            h->emit(record);
        } catch (...) {
            // A handler that cannot write loses the record; logging never fails the caller.
        }
    }
}

Logger& root_logger() {
    static Logger root("root", nullptr);
    return root;
}

Logger& get_logger(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
    // Held over both the search and the insertion, so two threads asking for the same new name get
    // one logger. Entries are never erased, which keeps the returned references valid.
    std::lock_guard lock(mutex);
    auto it = loggers.find(name);
    if (it == loggers.end()) {
        it = loggers.emplace(std::string(name), std::make_unique<Logger>(std::string(name), &root_logger())).first;
    }
    return *it->second;
}

Logger& logger() {
    static Logger& program = [] () -> Logger& {
        Logger& l = get_logger("Zelvorant");
        // Runs on the first call alone, so a level set later is not put back to INFO.
        l.set_level(Level::Info);
        return l;
    }();
    return program;
}

std::string format_record(const Record& record) {
    using namespace std::chrono;
    auto t = system_clock::to_time_t(record.time);
    // The part of the second that strftime cannot print: 1700000000007 ms leaves 7, printed as
    // ",007".
    auto ms = duration_cast<milliseconds>(record.time.time_since_epoch()).count() % 1000;
    const std::tm tm = platform::local_time(t);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char millis[8];
    std::snprintf(millis, sizeof millis, ",%03d", static_cast<int>(ms));
    std::string line = stamp;
    line += millis;
    line += " - ";
    line += level_name(record.level);
    line += " - ";
    line += record.message;
    return line;
}

FdHandler::FdHandler(int fd, bool owned) : fd_(fd), owned_(owned) {}

FdHandler::~FdHandler() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

void FdHandler::emit(const Record& record) {
    std::string line = format_record(record);
    line += '\n';
    std::lock_guard lock(mutex_);
    size_t done = 0;
    // write may take less than it is given: of 100 bytes with 60 taken, the next turn sends the
    // last 40. An interrupted call moves nothing forward and is repeated.
    while (done < line.size()) {
        ssize_t w = ::write(fd_, line.data() + done, line.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // disk full, stream closed: this record is lost, later ones are tried
        done += static_cast<size_t>(w);
    }
}

}  // namespace zelvo::log
