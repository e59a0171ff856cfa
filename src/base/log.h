// The program's logging facility: named loggers that pass their records on to the root logger,
// each with handlers of its own. The program logger is "Zelvorant"; the diagnostic file and the
// standard-output copy hang on the root, the processing page adds its handlers to the program
// logger. Any thread may log; each handler serialises its own output.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "INFO", "WARNING", ... as the record format prints them.
std::string_view level_name(Level level);

struct Record {
    std::string logger_name;
    Level level = Level::Info;
    std::string message;
    std::chrono::system_clock::time_point time;
};

class Handler {
public:
    virtual ~Handler() = default;
    // Called from any thread; a handler that writes somewhere shared guards it itself.
    virtual void emit(const Record& record) = 0;
    Level level = Level::Debug;  // records below this are not given to the handler
};

class Logger {
public:
    explicit Logger(std::string name, Logger* parent);

    const std::string& name() const { return name_; }
    void set_level(Level level);
    // The logger's own level, or when it has none, that of the nearest ancestor that has one.
    Level level() const;
    bool propagate = true;

    void add_handler(std::shared_ptr<Handler> handler);
    void remove_handler(const std::shared_ptr<Handler>& handler);
    void clear_handlers();

    // The message is one line: its control characters are escaped (escape_controls), so that no
    // name or tool output inside it can start a line that passes for a record of its own.
    void log(Level level, std::string_view message);
    // A record of several lines of the program's own: each line escaped as above, joined by line
    // breaks.
    void log_lines(Level level, const std::vector<std::string>& lines);
    void debug(std::string_view m) { log(Level::Debug, m); }
    void info(std::string_view m) { log(Level::Info, m); }
    void warning(std::string_view m) { log(Level::Warning, m); }
    void error(std::string_view m) { log(Level::Error, m); }
    void critical(std::string_view m) { log(Level::Critical, m); }

private:
    void handle(const Record& record);
    void emit_record(Level level, std::string message);

    std::string name_;
    Logger* parent_;
    mutable std::mutex mutex_;
    std::optional<Level> level_;  // none: the nearest ancestor's level decides
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// The root of the facility; its level starts at WARNING until the diagnostic log configures it.
Logger& root_logger();
// A logger by name, made on first use; its parent is the root and it has no level of its own.
Logger& get_logger(std::string_view name);
// The program logger "Zelvorant" (level INFO, no handler of its own, passes records to the root).
Logger& logger();

// Formats "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - message" in local time. A message with line breaks
// of its own goes on over the following lines, which carry no time or level.
std::string format_record(const Record& record);

// Writes each record as a formatted line to a file descriptor, one write per line under a lock
// of its own, so lines of different threads never mix and each is on its way before emit returns.
class FdHandler : public Handler {
public:
    // Takes ownership of `fd` when `owned`.
    FdHandler(int fd, bool owned);
    ~FdHandler() override;
    FdHandler(const FdHandler&) = delete;
    FdHandler& operator=(const FdHandler&) = delete;
    void emit(const Record& record) override;

private:
    std::mutex mutex_;
    int fd_;
    bool owned_;
};

// Drops every record (the stand-in for a standard output that the process does not have).
class NullHandler : public Handler {
public:
    void emit(const Record&) override {}
};

}  // namespace zelvo::log
